// The FM chip's register writes as they leave the bus: an index written to
// port 0x388 selects a register, the data byte written to 0x389 goes into
// it. One log for every test that reads what the tone generator wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"

namespace testing_hw {

struct FmWrite {
  std::uint64_t t;   // machine time of the data write
  std::uint8_t reg, v;
};

// Logs the writes of an attached machine while it lives; a port hook that
// was there before still sees every port write, and is given back at the end.
class FmLog {
 public:
  explicit FmLog(pc::Machine& m) : m_(m), before_(m.on_port_write) {
    m.on_port_write = [this](std::uint16_t port, std::uint8_t v, std::uint64_t t) {
      if (before_) before_(port, v, t);
      if (port == 0x388) index_ = v;
      if (port != 0x389) return;
      writes.push_back({t, index_, v});
      regs_[index_] = v;
      if (on_write) on_write(writes.back());
    };
  }
  ~FmLog() { m_.on_port_write = before_; }
  FmLog(const FmLog&) = delete;
  FmLog& operator=(const FmLog&) = delete;

  // The writes since the last take, as register and value.
  std::vector<std::pair<int, int>> take() {
    std::vector<std::pair<int, int>> out;
    for (const FmWrite& w : writes) out.push_back({w.reg, w.v});
    writes.clear();
    return out;
  }
  // The value last written to a register (0 before any write).
  std::uint8_t reg(std::uint8_t r) const { return regs_[r]; }

  std::vector<FmWrite> writes;
  std::function<void(const FmWrite&)> on_write;

 private:
  pc::Machine& m_;
  std::function<void(std::uint16_t, std::uint8_t, std::uint64_t)> before_;
  std::uint8_t index_ = 0;
  std::uint8_t regs_[256] = {};
};

}  // namespace testing_hw
