// An emulated PC for the transmit tests: keys typed at given machine times,
// and the card's output recorded in memory as the TX WAV would hold it.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/pc/machine.h"
#include "platform/pc/txmix.h"
#include "tests/fm_trace.h"
#include "tests/helpers.h"

namespace testing_hw {

// Keys enter the BIOS buffer at their time, in ms from zero(), or as soon
// as it has room.
class TimedKeys : public TestMachine {
 public:
  explicit TimedKeys(pc::Config cfg) : TestMachine(cfg) {}
  void zero() { base_ = m().now(); }
  double ms_now() { return clocks_ms(m().now() - base_); }
  void at(double ms, std::uint16_t code) { type_at(base_ + std::uint64_t(std::llround(ms * 1193.181)), code); }
  void at(double ms, const std::string& text) {
    for (char c : text) at(ms, key::ascii(static_cast<unsigned char>(c)));
  }
  void poll(pc::Machine& m) override {
    TestMachine::poll(m);
    if (on_poll) on_poll();
  }
  std::function<void()> on_poll;

 private:
  std::uint64_t base_ = 0;
};

// The TX samples as the WAV sink gets them: mono 16-bit at the chip's rate.
struct TxRecorder : pc::AudioSink {
  std::vector<std::int16_t> s;
  void write(const std::int16_t* p, std::size_t n) override { s.insert(s.end(), p, p + n); }
  void close() override {}
};

using pc::kTxRate;

// The first sample that hears a register write at machine time t: sample n
// sits at n x 1193181 / 49716.
inline std::size_t sample_of(std::uint64_t t) {
  return std::size_t((t * kTxRate + pc::kClockHz - 1) / pc::kClockHz);
}
inline double samples_ms(double n) { return n * 1000.0 / kTxRate; }
inline double ms_samples(double ms) { return ms * kTxRate / 1000.0; }

// One tone of the tone generator costs five register writes of 43 port
// accesses each (index, six status reads, data, 35 status reads), a
// microsecond apiece on the bus: time the sender's waits do not cover.
constexpr double kToneWriteMs = 5 * 43 / 1000.0;

// A machine with its TX recorded and its sound hardware as start-up leaves
// it (the test fails on `missing` when something is not there).
struct TxBench {
  std::shared_ptr<TxRecorder> tx = std::make_shared<TxRecorder>();
  std::unique_ptr<TimedKeys> tm;
  std::string missing;
  explicit TxBench(double max_seconds = 3600) {
    pc::Config cfg;
    cfg.tx = tx;
    cfg.max_seconds = max_seconds;
    tm = std::make_unique<TimedKeys>(cfg);
    missing = start_sound();
    tm->zero();
  }
  pc::Machine& m() { return tm->m(); }
  // Closes the TX at the machine's present time: every sample up to now.
  const std::vector<std::int16_t>& samples() {
    m().tx()->finish(m().now());
    return tx->s;
  }
};

}  // namespace testing_hw
