#include "platform/pc/pit.h"

namespace pc {

std::uint8_t Pit::in(std::uint16_t port, std::uint64_t) {
  if (port == 0x61) return port61_;
  return 0;   // counter read-back is not used by the system
}

void Pit::out(std::uint16_t port, std::uint8_t v, std::uint64_t t) {
  if (port == 0x61) {
    port61_ = v;
    return;
  }
  if (port == 0x43) {
    int ch = v >> 6;
    if (ch == 3) return;   // read-back command
    int access = (v >> 4) & 3;
    if (access == 0) return;   // counter latch
    latch_[ch].access = access;
    latch_[ch].high_next = false;
    return;
  }
  int ch = port - 0x40;
  if (ch < 0 || ch > 2) return;
  Latch& l = latch_[ch];
  switch (l.access) {
    case 1: load(ch, v, t); break;
    case 2: load(ch, std::uint32_t(v) << 8, t); break;
    default:
      if (!l.high_next) {
        l.low = v;
        l.high_next = true;
      } else {
        l.high_next = false;
        load(ch, l.low | (std::uint32_t(v) << 8), t);
      }
  }
}

void Pit::load(int ch, std::uint32_t count, std::uint64_t t) {
  if (count == 0) count = 65536;   // count 0 means 65536
  if (ch == 0) {
    divisor0_ = count;
    next_edge_ = t + count;   // the counter restarts with the new count
    ++loads0_;
  } else if (ch == 2) {
    divisor2_ = count;
  }
}

}  // namespace pc
