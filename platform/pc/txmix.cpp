#include "platform/pc/txmix.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/opl2.h"
#include "platform/pc/pit.h"
#include "platform/pc/sb16.h"

namespace pc {

namespace {
constexpr std::size_t kChunk = 512;   // about 10 ms at the chip's rate
// A program that writes ports for long without ever waiting has its sound
// made at once past this many stretches or chip writes: memory stays small.
constexpr std::size_t kMaxNoted = 1 << 14;
// SB16 mixer registers: master and FM volume, left then right.
constexpr std::uint8_t kMaster = 0x30, kFm = 0x34;
}  // namespace

TxMix::TxMix(Pit& pit, Opl2* fm, Sb16* card, AudioSink* sink)
    : pit_(pit), fm_(fm), card_(card), sink_(sink) {
  buf_.reserve(kChunk);
  if (fm_ && sink_) fm_->render_behind();
}

// Samples whose time lies before t: n x 1193181 < t x 49716.
void TxMix::advance(std::uint64_t t) {
  if (finished_) return;
  note(first_sample_at(t));
}

void TxMix::render(std::uint64_t t) {
  advance(t);
  make();
}

void TxMix::finish(std::uint64_t t) {
  if (finished_) return;
  note(t * kTxRate / kClockHz + 1);
  make();
  flush();
  finished_ = true;
}

// The levels and the speaker change only at port writes, which note the
// stretch before them first. Without a card the mixer is at 0 dB; without a
// sink nothing is made.
void TxMix::note(std::uint64_t count) {
  if (count <= noted_end_) return;
  if (!sink_) {
    noted_end_ = n_ = count;
    return;
  }
  Stretch s{count, 0xF8, 0xF8, 0xF8, 0xF8, pit_.speaker_on(), pit_.divisor2()};
  if (card_) {
    s.fm_l = card_->mixer(kFm), s.fm_r = card_->mixer(kFm + 1);
    s.master_l = card_->mixer(kMaster), s.master_r = card_->mixer(kMaster + 1);
  }
  if (!noted_.empty() && noted_.back().same_state(s)) noted_.back().end = count;
  else noted_.push_back(s);
  noted_end_ = count;
  if (noted_.size() > kMaxNoted || (fm_ && fm_->writes_waiting() > kMaxNoted)) make();
}

void TxMix::make() {
  double spk = kSpeakerLevel * 32767.0;
  for (const Stretch& st : noted_) {
    // The speaker is the PC's own and does not pass through the card's mixer.
    double fm_gain = kChipGain, master = 1.0;
    if (card_) {
      fm_gain *= Sb16::pair_gain(st.fm_l, st.fm_r);
      master = Sb16::pair_gain(st.master_l, st.master_r);
    }
    std::uint64_t period = st.period;
    for (; n_ < st.end; ++n_) {
      double s = 0;
      if (fm_) s = fm_->generate(n_) * fm_gain * master;
      if (st.speaker) {
        // channel 2 in mode 3: high for the first half of each count
        std::uint64_t phase = sample_time(n_) % period;
        s += phase < (period + 1) / 2 ? spk : -spk;
      }
      buf_.push_back(std::int16_t(std::clamp(std::lround(s), -32768L, 32767L)));
      if (buf_.size() >= kChunk) flush();
    }
  }
  noted_.clear();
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
  if (on_full) on_full(full, t, first_sample_at(t));
}

void TxMix::flush() {
  if (!buf_.empty() && sink_) sink_->write(buf_.data(), buf_.size());
  buf_.clear();
}

}  // namespace pc
