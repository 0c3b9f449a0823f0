// The host's clock for the machine's real clock: steady time since power-on
// in machine clocks, and sleeping on it. Both backends tell the time by it.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

class HostClock {
 public:
  HostClock() { restart(); }
  // Power-on: machine time 0 is now.
  void restart() { t0_ = std::chrono::steady_clock::now(); }
  std::uint64_t clocks() const;
  // Sleeps until clocks() reaches t.
  void sleep_until(std::uint64_t t) const;

 private:
  std::chrono::steady_clock::time_point t0_;
};

}  // namespace host
