// 8259 interrupt controller, as far as IRQ 0 needs it: a request is held
// until it is acknowledged, and no new one is delivered before the
// end-of-interrupt command.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

class Pic : public Device {
 public:
  // 0x20  write 0x20: non-specific end of interrupt
  // 0x21  interrupt mask register
  std::uint8_t in(std::uint16_t port, std::uint64_t) override {
    return port == 0x21 ? imr_ : isr_;
  }
  void out(std::uint16_t port, std::uint8_t v, std::uint64_t) override {
    if (port == 0x21) {
      imr_ = v;
    } else if ((v & 0xE0) == 0x20) {
      // clear the highest-priority bit in service
      for (int i = 0; i < 8; ++i)
        if (isr_ & (1u << i)) {
          isr_ = std::uint8_t(isr_ & ~(1u << i));
          break;
        }
    }
  }
  void raise(int irq) { irr_ = std::uint8_t(irr_ | (1u << irq)); }
  // The lowest pending IRQ that may be delivered now, or -1.
  int deliverable() const {
    unsigned req = irr_ & ~imr_ & 0xFFu;
    // the lowest bit of either decides: a higher or equal one in service
    // holds every request back
    unsigned any = req | isr_;
    if (any == 0) return -1;
    int i = std::countr_zero(any);
    return isr_ & (1u << i) ? -1 : i;
  }
  void acknowledge(int irq) {
    irr_ = std::uint8_t(irr_ & ~(1u << irq));
    isr_ = std::uint8_t(isr_ | (1u << irq));
  }
  bool in_service(int irq) const { return isr_ & (1u << irq); }

 private:
  std::uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
};

}  // namespace pc
