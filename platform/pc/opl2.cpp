#include "platform/pc/opl2.h"

#include <algorithm>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace pc {

Opl2::Opl2() : chip_(std::make_unique<opl3_chip>()) { OPL3_Reset(chip_.get(), kTxRate); }

Opl2::~Opl2() = default;

// A timer that has overflowed raises its flag, unless register 4 masks it;
// the flag stays until register 4 is written with bit 7.
void Opl2::update_flags(std::uint64_t t) {
  for (int i = 0; i < 2; ++i) {
    const Timer& tm = timer_[i];
    std::uint8_t mask = i == 0 ? 0x40 : 0x20;
    if (tm.running && !(regs_[4] & mask) && t >= tm.start + tm.period) flags_ |= mask;
  }
}

std::uint8_t Opl2::in(std::uint16_t port, std::uint64_t t) {
  if (port != 0x388) return 0xFF;
  update_flags(t);
  std::uint8_t s = flags_;
  if (s) s |= 0x80;
  return std::uint8_t(s | 0x06);   // the YM3812 reads bits 2 and 1 as set
}

void Opl2::out(std::uint16_t port, std::uint8_t v, std::uint64_t t) {
  if (port == 0x388) {
    index_ = v;
    return;
  }
  write(index_, v, t);
  if (on_write) on_write(t);
}

// 0x02 timer 1 preset   0x03 timer 2 preset
// 0x04 x------- reset the flags (the other bits are not taken)
//      -x------ mask timer 1   --x----- mask timer 2
//      ------x- start timer 2  -------x start timer 1
void Opl2::write(std::uint8_t r, std::uint8_t v, std::uint64_t t) {
  if (r == 0x04) {
    update_flags(t);
    if (v & 0x80) {
      flags_ = 0;
      return;
    }
    regs_[4] = v;
    for (int i = 0; i < 2; ++i) {
      bool start = v & (1 << i);
      Timer& tm = timer_[i];
      if (start && !tm.running) {
        double us = (256 - regs_[2 + i]) * (i == 0 ? kTimer1Us : kTimer2Us);
        tm.start = t;
        tm.period = std::uint64_t(us * double(kClockHz) / 1e6 + 0.5);
      }
      tm.running = start;
    }
    flags_ &= std::uint8_t(~(v & 0x60));   // a masked timer holds no flag
    return;
  }
  regs_[r] = v;
  if (behind_) waiting_.push_back({t, r, v});
  else OPL3_WriteReg(chip_.get(), r, v);
}

// A write at t is heard from sample n when n x 1193181 >= t x 49716.
std::int16_t Opl2::generate(std::uint64_t n) {
  for (; next_ < waiting_.size() && waiting_[next_].t * kTxRate <= n * kClockHz; ++next_)
    OPL3_WriteReg(chip_.get(), waiting_[next_].reg, waiting_[next_].value);
  if (next_ == waiting_.size()) {
    waiting_.clear();
    next_ = 0;
  }
  std::int16_t buf[2];
  OPL3_Generate(chip_.get(), buf);
  return std::int16_t((int(buf[0]) + int(buf[1])) / 2);
}

}  // namespace pc
