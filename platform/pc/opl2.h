// OPL2 (YM3812) at ports 0x388 and 0x389: status with the two timers, and
// the sound of Nuked OPL3 (libadplug) in its OPL2 mode at the chip's rate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pc/machine.h"

struct _opl3_chip;

namespace pc {

class Opl2 : public Device {
 public:
  // Timer 1 counts every 80 us, timer 2 every 320 us, from their preset up
  // to 256.
  static constexpr double kTimer1Us = 80.0;
  static constexpr double kTimer2Us = 320.0;

  Opl2();
  ~Opl2() override;
  // 0x388  write: register index; read: status
  //        x------- interrupt request   -x------ timer 1   --x----- timer 2
  // 0x389  write: register data
  std::uint8_t in(std::uint16_t port, std::uint64_t t) override;
  void out(std::uint16_t port, std::uint8_t v, std::uint64_t t) override;

  // From now on the sound generator runs behind the program: register
  // writes wait for it with their machine times (the TX mixer renders).
  void render_behind() { behind_ = true; }
  // Sample n of the chip's output (mono), at machine time n x 1193181 /
  // 49716: it hears every register write made at or before that time.
  // Samples are generated in order.
  std::int16_t generate(std::uint64_t n);
  std::size_t writes_waiting() const { return waiting_.size() - next_; }
  std::uint8_t reg(std::uint8_t r) const { return regs_[r]; }
  // Told after every register write, with its machine time (the TX mixer
  // watches what the chip sounds).
  std::function<void(std::uint64_t t)> on_write;

 private:
  struct Timer {
    bool running = false;
    std::uint64_t start = 0;     // machine time of the start
    std::uint64_t period = 0;    // clocks until it overflows
  };
  struct Write {
    std::uint64_t t;
    std::uint8_t reg, value;
  };
  void write(std::uint8_t r, std::uint8_t v, std::uint64_t t);
  void update_flags(std::uint64_t t);
  std::unique_ptr<_opl3_chip> chip_;
  std::uint8_t regs_[256] = {};
  std::uint8_t index_ = 0;
  std::uint8_t flags_ = 0;       // bits 6 and 5 of the status
  Timer timer_[2];
  bool behind_ = false;
  std::vector<Write> waiting_;   // for the sound generator, in time order
  std::size_t next_ = 0;         // the first not yet heard
};

}  // namespace pc
