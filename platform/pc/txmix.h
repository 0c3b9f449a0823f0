// The card's output: the FM chip and the PC speaker, scaled by the SB16
// mixer's FM and master levels, as mono 16-bit samples at the chip's rate.
// Sample n sits at machine time n x 1193181 / 49716, so a register write is
// heard from the first sample at or after its time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

class Opl2;
class Pit;
class Sb16;

class TxMix : public AudioOut {
 public:
  static constexpr int kRate = 49716;
  // The speaker's square wave in the mix, as a fraction of full scale.
  static constexpr double kSpeakerLevel = 0.25;
  // The chip's output before the mixer: one channel at full level gives
  // about half of full scale.
  static constexpr double kChipGain = 4.0;

  // Any of fm and card may be null (no chip, no mixer: 0 dB); with no sink
  // nothing is rendered, only the keying watched.
  TxMix(Pit& pit, Opl2* fm, Sb16* card, AudioSink* sink);
  void advance(std::uint64_t t) override;
  void finish(std::uint64_t t) override;
  std::uint64_t samples() const { return n_; }
  // After each write to the FM chip: whether a channel now sounds above the
  // rest tone (keyed on with a level above volume 0); a change is told to
  // on_full with its machine time and the first sample that carries it.
  void fm_written(std::uint64_t t);
  static bool full_level(const Opl2& fm);
  std::function<void(bool full, std::uint64_t t, std::uint64_t sample)> on_full;
  // Machine time of sample n.
  static std::uint64_t sample_time(std::uint64_t n) { return (n * kClockHz + kRate - 1) / kRate; }

 private:
  void render_to(std::uint64_t count);
  void flush();
  Pit& pit_;
  Opl2* fm_;
  Sb16* card_;
  AudioSink* sink_;
  std::uint64_t n_ = 0;   // samples rendered
  std::vector<std::int16_t> buf_;
  bool finished_ = false;
  bool full_ = false;
};

}  // namespace pc
