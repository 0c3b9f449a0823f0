// The card's output: the FM chip and the PC speaker, scaled by the SB16
// mixer's FM and master levels, as mono 16-bit samples at the chip's rate.
// Sample n sits at machine time n x 1193181 / 49716, so a register write is
// heard from the first sample at or after its time.
//
// The sound is rendered behind the program: at each port write the mixer
// only notes how far the present state holds; the samples are made at the
// machine's waits, where their cost to the host falls inside the wait.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

class TxMix {
 public:
  // The speaker's square wave in the mix, as a fraction of full scale.
  static constexpr double kSpeakerLevel = 0.25;
  // The chip's output before the mixer: one channel at full level gives
  // about half of full scale.
  static constexpr double kChipGain = 4.0;

  // Any of fm and card may be null (no chip, no mixer: 0 dB); with no sink
  // nothing is rendered, only the keying watched.
  TxMix(Pit& pit, Opl2* fm, Sb16* card, AudioSink* sink);
  // Before every port write at t: the sound before t is that of the
  // present state of the chip, the mixer and the speaker.
  void advance(std::uint64_t t);
  // Makes and sends the samples before t.
  void render(std::uint64_t t);
  // The last sample at or before t closes the run.
  void finish(std::uint64_t t);
  // After each write to the FM chip: whether a channel now sounds above the
  // rest tone (keyed on with a level above volume 0); a change is told to
  // on_full with its machine time and the first sample that carries it.
  void fm_written(std::uint64_t t);
  static bool full_level(const Opl2& fm);
  std::function<void(bool full, std::uint64_t t, std::uint64_t sample)> on_full;
  // Machine time of sample n.
  static std::uint64_t sample_time(std::uint64_t n) { return (n * kClockHz + kTxRate - 1) / kTxRate; }
  // The first sample at or after machine time t: the one a write at t is
  // heard from.
  static std::uint64_t first_sample_at(std::uint64_t t) { return (t * kTxRate + kClockHz - 1) / kClockHz; }

 private:
  // What the samples up to `end` are made of besides the chip's registers:
  // the mixer's FM and master registers and the speaker.
  struct Stretch {
    std::uint64_t end;
    std::uint8_t fm_l, fm_r, master_l, master_r;
    bool speaker;
    std::uint32_t period;
    bool same_state(const Stretch& o) const {
      return fm_l == o.fm_l && fm_r == o.fm_r && master_l == o.master_l && master_r == o.master_r &&
             speaker == o.speaker && period == o.period;
    }
  };
  void note(std::uint64_t count);
  void make();
  void flush();
  Pit& pit_;
  Opl2* fm_;
  Sb16* card_;
  AudioSink* sink_;
  std::vector<Stretch> noted_;   // not yet made, in order
  std::uint64_t noted_end_ = 0;  // samples noted
  std::uint64_t n_ = 0;          // samples made
  std::vector<std::int16_t> buf_;
  bool finished_ = false;
  bool full_ = false;
};

}  // namespace pc
