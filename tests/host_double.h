// What every stand-in for a host shares, in the tests, the fuzzers and the
// benchmarks: its machine attached for the platform services while it
// lives, and keys typed into the BIOS buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace testing_hw {

// The machine the platform services reach while this lives.
class Attached {
 public:
  explicit Attached(pc::Machine& m) { pc::attach(&m); }
  ~Attached() { pc::attach(nullptr); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
};

// Keys typed in order, each at its machine time or later: a key enters the
// BIOS buffer once its time has come and the buffer has room, so none is
// lost and none overtakes another.
class KeyFeed {
 public:
  void add(std::uint16_t code, std::uint64_t at = 0) { keys_.push_back({at, code}); }
  void feed(pc::Machine& m) {
    while (next_ < keys_.size() && keys_[next_].t <= m.now() && m.keyboard().push(keys_[next_].code)) ++next_;
  }
  // When the next key falls due, if it has not yet: the host's next event.
  std::uint64_t next_due(const pc::Machine& m) const {
    return next_ < keys_.size() && keys_[next_].t > m.now() ? keys_[next_].t : pc::kNever;
  }
  bool done() const { return next_ >= keys_.size(); }

 private:
  struct Key {
    std::uint64_t t;
    std::uint16_t code;
  };
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

}  // namespace testing_hw
