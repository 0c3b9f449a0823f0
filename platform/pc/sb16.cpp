#include "platform/pc/sb16.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

// SB16 mixer (CT1745) registers.
constexpr std::uint8_t kMic = 0x3A;
constexpr std::uint8_t kAgc = 0x43;      // bit 0: 1 = AGC off

// Gain of each 5-bit level L: 62 - 2L dB below full. Worked out at start-up
// by the same pow as ever (never folded by the compiler), so every sample
// is scaled by the very same double.
std::array<double, 32> level_gains() {
  volatile double ten = 10.0;
  std::array<double, 32> g{};
  for (int level = 0; level < 32; ++level) g[std::size_t(level)] = std::pow(ten, -(62.0 - 2.0 * level) / 20.0);
  return g;
}
const std::array<double, 32> kLevelGain = level_gains();

}  // namespace

Sb16::Sb16(std::uint16_t base, RxSource* rx) : base_(base), rx_(rx) { reset_mixer(); }

// Power-on values of the SB16 mixer, except that the microphone starts at
// 0 dB with the AGC off, as a station's mixer set-up leaves them.
void Sb16::reset_mixer() {
  mixer_.fill(0);
  mixer_[0x30] = mixer_[0x31] = 0xC0;   // master -14 dB
  mixer_[0x32] = mixer_[0x33] = 0xC0;   // voice
  mixer_[0x34] = mixer_[0x35] = 0xC0;   // FM
  mixer_[kMic] = 0xF8;                  // 0 dB
  mixer_[0x3C] = 0x1F;                  // output switches
  mixer_[0x3D] = 0x15;                  // input switches, left
  mixer_[0x3E] = 0x0B;                  // input switches, right
  mixer_[kAgc] = 0x01;                  // AGC off
  mixer_[0x44] = mixer_[0x45] = 0x80;   // treble
  mixer_[0x46] = mixer_[0x47] = 0x80;   // bass
  mixer_[0x80] = 0x02;                  // IRQ 5
  mixer_[0x81] = 0x22;                  // DMA 1 and 5
}

void Sb16::set_mixer(std::uint8_t reg, std::uint8_t v) {
  if (reg == 0x00) {
    reset_mixer();
    return;
  }
  mixer_[reg] = v;
}

double Sb16::pair_gain(std::uint8_t left, std::uint8_t right) {
  auto gain = [](std::uint8_t r) {
    int level = r >> 3;   // bits 7..3
    return std::pow(10.0, -(62.0 - 2.0 * level) / 20.0);
  };
  return 0.5 * (gain(left) + gain(right));
}

std::uint8_t Sb16::adc(std::uint64_t t) {
  double x = rx_ ? double(rx_->at(t)) : 0.0;
  // a sample that is no number is silence, and the AGC does not hear it
  if (std::isnan(x)) return 128;
  x = std::max(-1e6, std::min(x, 1e6));   // far beyond full scale, and finite for the AGC
  x *= kLevelGain[mixer_[kMic] >> 3];
  if (!(mixer_[kAgc] & 1)) {
    // envelope follower, advanced by the time since the last sample
    double dt = agc_started_ && t > agc_t_ ? clocks_to_seconds(t - agc_t_) : 0.0;
    agc_t_ = t;
    agc_started_ = true;
    double a = std::fabs(x);
    double tc = a > agc_env_ ? kAgcAttackS : kAgcReleaseS;
    agc_env_ += (a - agc_env_) * (1.0 - std::exp(-dt / tc));
    double g = agc_env_ > kAgcTarget / kAgcMaxGain ? kAgcTarget / agc_env_ : kAgcMaxGain;
    x *= g;
  } else {
    agc_started_ = false;
    agc_env_ = 0;
  }
  // clamped before rounding: a sample far beyond full scale (or infinite)
  // is still full scale
  double v = std::max(0.0, std::min(128.0 + 127.0 * x, 255.0));
  // lround of a value from 0 up: the integer part, one more from a half up
  // (no branch: which way a sample rounds is anybody's guess)
  long r = long(v);
  r += long(v - double(r) >= 0.5);
  return std::uint8_t(r);
}

std::uint8_t Sb16::in(std::uint16_t port, std::uint64_t t) {
  // the sampler's three reads first, in the order it makes them (a chain
  // of tests, whose pattern the CPU learns where a jump table's target
  // would be guessed afresh each time)
  unsigned r = unsigned(port - base_);
  if (r == 0xC) return 0x7F;   // always ready for a byte
  if (r == 0xE) return answer_waits() && t >= ready_at_ ? 0xFF : 0x7F;
  if (r == 0xA) {
    if (answer_waits() && t >= ready_at_) {
      last_read_ = answer_[answer_head_++];
      if (!answer_waits()) {
        answer_clear();
      } else if (answer_head_ >= 4096) {   // read on, never emptied: drop what was read
        std::copy(answer_.begin() + std::ptrdiff_t(answer_head_), answer_.begin() + std::ptrdiff_t(answer_tail_),
                  answer_.begin());
        answer_tail_ -= answer_head_;
        answer_head_ = 0;
      }
    }
    return last_read_;
  }
  if (r == 0x0) return 0x00;   // left FM status: timers idle
  if (r == 0x5) return mixer_[index_];
  return 0xFF;
}

void Sb16::out(std::uint16_t port, std::uint8_t v, std::uint64_t t) {
  switch (port - base_) {
    case 0x4:
      index_ = v;
      break;
    case 0x5:
      set_mixer(index_, v);
      break;
    case 0x6:
      if (v & 1) {
        in_reset_ = true;
      } else if (in_reset_) {
        in_reset_ = false;
        answer_clear();
        args_left_ = 0;
        answer(0xAA);
        ready_at_ = t + kResetClocks;
      }
      break;
    case 0xC:
      if (in_reset_) break;
      if (args_left_ > 0) {
        --args_left_;   // data of a command this card does not act on
        break;
      }
      command(v, t);
      break;
    default:
      break;
  }
}

[[gnu::noinline]] void Sb16::grow_answer() { answer_.resize(std::max<std::size_t>(16, 2 * answer_.size())); }

void Sb16::command(std::uint8_t c, std::uint64_t t) {
  switch (c) {
    case 0x20:   // direct-mode 8-bit ADC: one sample, now
      answer(adc(t));
      ready_at_ = t;
      break;
    case 0xE1:   // DSP version 4.05
      answer(4);
      answer(5);
      ready_at_ = t;
      break;
    case 0x10:   // direct-mode DAC byte
    case 0x40:   // time constant
    case 0xE0:   // identification
      args_left_ = 1;
      break;
    case 0x41:   // output / input sample rate
    case 0x42:
      args_left_ = 2;
      break;
    default:
      break;   // speaker on/off and the rest: nothing to do here
  }
}

}  // namespace pc
