// Sound Blaster 16: the DSP as far as reset and direct-mode ADC go, and the
// SB16 mixer. The ADC hears the RX source through the microphone level and
// the AGC.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

class Sb16 final : public Device {
 public:
  // base + 0x4  mixer index (write)      base + 0x5  mixer data
  // base + 0x6  DSP reset: 1, then 0     base + 0xA  DSP read data
  // base + 0xC  DSP command/data; status bit 7 = cannot take a byte
  // base + 0xE  status bit 7 = a byte waits at base + 0xA
  Sb16(std::uint16_t base, RxSource* rx);
  std::uint8_t in(std::uint16_t port, std::uint64_t t) override;
  void out(std::uint16_t port, std::uint8_t v, std::uint64_t t) override;

  // Mixer registers, for the TX mixer and the tests.
  std::uint8_t mixer(std::uint8_t reg) const { return mixer_[reg]; }
  void set_mixer(std::uint8_t reg, std::uint8_t v);
  void reset_mixer();
  // Linear gain of a 5-bit volume register pair (bits 7..3, 62 - 2L dB below
  // full), left and right averaged.
  double level_gain(std::uint8_t left_reg) const {
    return pair_gain(mixer_[left_reg], mixer_[std::uint8_t(left_reg + 1)]);
  }
  static double pair_gain(std::uint8_t left, std::uint8_t right);
  // What the ADC delivers for a source sample at time t: level, AGC, 0..255.
  std::uint8_t adc(std::uint64_t t);

  // The AGC model: an envelope follower that holds the input near kAgcTarget
  // with at most kAgcMaxGain of boost; fast attack, slow release.
  static constexpr double kAgcTarget = 0.5;
  static constexpr double kAgcMaxGain = 10.0;          // +20 dB
  static constexpr double kAgcAttackS = 0.010;
  static constexpr double kAgcReleaseS = 0.500;
  // The reset answer comes this long after the reset line goes low.
  static constexpr std::uint64_t kResetClocks = kClockHz / 10000;   // 100 us

 private:
  void command(std::uint8_t c, std::uint64_t t);
  std::uint16_t base_;
  RxSource* rx_;
  std::array<std::uint8_t, 256> mixer_{};
  std::uint8_t index_ = 0;
  bool in_reset_ = false;
  std::uint64_t ready_at_ = 0;          // when the answer bytes may be read
  // Bytes waiting at base + 0xA, answer_[answer_head_] up to
  // answer_[answer_tail_]: a queue that keeps its storage, as one byte goes
  // in and out at every sample.
  std::vector<std::uint8_t> answer_;
  std::size_t answer_head_ = 0;
  std::size_t answer_tail_ = 0;
  bool answer_waits() const { return answer_head_ < answer_tail_; }
  void answer(std::uint8_t b) {
    if (answer_tail_ == answer_.size()) [[unlikely]]
      grow_answer();
    answer_[answer_tail_++] = b;
  }
  void grow_answer();
  void answer_clear() { answer_head_ = answer_tail_ = 0; }
  int args_left_ = 0;                   // data bytes the last command still takes
  std::uint8_t last_read_ = 0xFF;
  double agc_env_ = 0;
  std::uint64_t agc_t_ = 0;
  bool agc_started_ = false;
};

}  // namespace pc
