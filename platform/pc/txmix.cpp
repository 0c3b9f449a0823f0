#include "platform/pc/txmix.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/opl2.h"
#include "platform/pc/pit.h"
#include "platform/pc/sb16.h"

namespace pc {

namespace {
constexpr std::size_t kChunk = 512;   // about 10 ms at the chip's rate
}

TxMix::TxMix(Pit& pit, Opl2* fm, Sb16* card, AudioSink* sink)
    : pit_(pit), fm_(fm), card_(card), sink_(sink) {
  buf_.reserve(kChunk);
}

// Samples whose time lies before t: n x 1193181 < t x 49716.
void TxMix::advance(std::uint64_t t) {
  if (finished_) return;
  render_to((t * kRate + kClockHz - 1) / kClockHz);
}

// The last sample at or before t closes the run.
void TxMix::finish(std::uint64_t t) {
  if (finished_) return;
  render_to(t * kRate / kClockHz + 1);
  flush();
  finished_ = true;
}

void TxMix::render_to(std::uint64_t count) {
  if (count <= n_) return;
  if (!sink_) {
    n_ = count;
    return;
  }
  // The levels and the speaker change only at port writes, which come here
  // first, so they hold for the whole stretch. The speaker is the PC's own
  // and does not pass through the card's mixer.
  double fm_gain = kChipGain, master = 1.0;
  if (card_) {
    fm_gain *= card_->level_gain(0x34);
    master = card_->level_gain(0x30);
  }
  bool speaker = pit_.speaker_on();
  std::uint64_t period = pit_.divisor2();
  double spk = kSpeakerLevel * 32767.0;
  for (; n_ < count; ++n_) {
    double s = 0;
    if (fm_) s = fm_->generate() * fm_gain * master;
    if (speaker) {
      // channel 2 in mode 3: high for the first half of each count
      std::uint64_t phase = sample_time(n_) % period;
      s += phase < (period + 1) / 2 ? spk : -spk;
    }
    buf_.push_back(std::int16_t(std::clamp(std::lround(s), -32768L, 32767L)));
    if (buf_.size() >= kChunk) flush();
  }
}

// 0xB0+ch  --x----- key on
// 0x40+op  --xxxxxx total level, 0.75 dB a step of attenuation (63: volume 0)
// 0xC0+ch  -------x connection: 1 = both operators heard
bool TxMix::full_level(const Opl2& fm) {
  for (int ch = 0; ch < 9; ++ch) {
    if (!(fm.reg(std::uint8_t(0xB0 + ch)) & 0x20)) continue;
    int mod = ch + (ch > 2 ? 5 : 0) + (ch > 5 ? 5 : 0);
    int car = mod + 3;
    bool car_heard = (fm.reg(std::uint8_t(0x40 + car)) & 0x3F) < 63;
    bool mod_heard = (fm.reg(std::uint8_t(0xC0 + ch)) & 1) && (fm.reg(std::uint8_t(0x40 + mod)) & 0x3F) < 63;
    if (car_heard || mod_heard) return true;
  }
  return false;
}

void TxMix::fm_written(std::uint64_t t) {
  if (!fm_) return;
  bool full = full_level(*fm_);
  if (full == full_) return;
  full_ = full;
  // the write is heard from the first sample at or after its time
  if (on_full) on_full(full, t, (t * kRate + kClockHz - 1) / kClockHz);
}

void TxMix::flush() {
  if (!buf_.empty() && sink_) sink_->write(buf_.data(), buf_.size());
  buf_.clear();
}

}  // namespace pc
