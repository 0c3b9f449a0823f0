// 8254 timer: channel 0 drives IRQ 0, channel 2 the PC speaker through
// port 0x61. Counts are in input clocks, 1193181 a second.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

class Pit : public Device {
 public:
  // 0x43  control word: xx------ channel
  //                     --xx---- access (1 low, 2 high, 3 low then high)
  //                     ----xxx- mode
  //                     -------x BCD
  // 0x40, 0x42  count of channel 0 and 2; count 0 means 65536
  // 0x61  bit 0 gate of channel 2, bit 1 speaker data enable
  std::uint8_t in(std::uint16_t port, std::uint64_t t) override;
  void out(std::uint16_t port, std::uint8_t v, std::uint64_t t) override;

  // Next rising edge of channel 0's output, in machine time.
  std::uint64_t next_edge() const { return next_edge_; }
  // Called once the edge at next_edge() has been passed.
  void edge_done() { next_edge_ += divisor0_; }
  std::uint32_t divisor0() const { return divisor0_; }
  std::uint64_t loads0() const { return loads0_; }

  // Speaker: sounding when both bits of port 0x61 are set.
  bool speaker_on() const { return (port61_ & 3) == 3; }
  std::uint32_t divisor2() const { return divisor2_; }

 private:
  struct Latch {
    int access = 3;
    bool high_next = false;
    std::uint8_t low = 0;
  };
  std::uint32_t divisor0_ = 65536;
  std::uint64_t next_edge_ = 65536;
  std::uint64_t loads0_ = 0;
  std::uint32_t divisor2_ = 65536;
  std::uint8_t port61_ = 0;
  Latch latch_[3];
  void load(int ch, std::uint32_t count, std::uint64_t t);
};

}  // namespace pc
