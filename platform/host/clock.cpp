#include "platform/host/clock.h"

#include <algorithm>
#include <thread>

#include "platform/pc/machine.h"

namespace host {

std::uint64_t HostClock::clocks() const {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0_).count();
  if (ns < 0) ns = 0;
  return std::uint64_t((unsigned __int128)ns * pc::kClockHz / 1000000000);
}

// In short steps, so that the end a signal asks for is not kept waiting.
void HostClock::sleep_until(std::uint64_t t) const {
  for (std::uint64_t h = clocks(); t > h && !pc::end_requested(); h = clocks())
    std::this_thread::sleep_for(std::min(std::chrono::microseconds((t - h) * 1000000 / pc::kClockHz),
                                         std::chrono::microseconds(20000)));
}

}  // namespace host
