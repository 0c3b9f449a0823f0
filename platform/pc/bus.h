// The port bus: every access takes 1 us of machine time. Included by
// whoever reads or writes ports, so that the sampler's five accesses a
// sample (25,000 a second) take the fast path inside their own code.
#pragma once

#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "platform/pc/sb16.h"

namespace pc {

// The common case of an access on the virtual clock, with nothing due
// before the microsecond is over and nobody watching: the clock moves on
// and the chip is called straight away. Every other access goes the whole
// way (bus_cycle) out of line.
[[gnu::always_inline]] inline bool Machine::quiet_cycle() {
  std::uint64_t frac, target = cycle_end(frac);
  if (!(target < horizon_) || !quiet_ || g_end_request) return false;
  ++port_accesses_;
  now_ = target;
  frac_ = frac;
  return true;
}

[[gnu::always_inline]] inline std::uint8_t Machine::in8(std::uint16_t port) {
  Sb16* c = card_.get();
  if (c && port < ports_.size() && ports_[port] == c && quiet_cycle()) return c->in(port, now_);
  return in8_whole(port);
}

// A write to the timer may move its next edge: that one goes the whole way.
[[gnu::always_inline]] inline void Machine::out8(std::uint16_t port, std::uint8_t v) {
  Device* d = port < ports_.size() ? ports_[port] : nullptr;
  if (d && d != pit_.get() && !on_port_write && quiet_cycle()) {
    if (d == card_.get()) return card_->out(port, v, now_);
    return d->out(port, v, now_);
  }
  out8_whole(port, v);
}

}  // namespace pc
