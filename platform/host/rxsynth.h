// The built-in RX sources of --rx: silence, a steady tone, and the demo
// signal; signals for the sound card to hear, not devices.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pc/machine.h"

namespace host {

class SilenceSource : public pc::RxSource {
 public:
  float at(std::uint64_t) override { return 0.0f; }
};

// The sines of whole-hertz tones at machine time t, from one table of the
// 1193181 phases such a tone can be at, made at the first read; each read
// fetches ahead what the likely next one will look up.
class PhaseSines {
 public:
  void read_at(std::uint64_t t);                        // once a read, first
  double operator()(std::uint64_t hz, std::uint64_t t) const;
  void fetch_ahead(std::uint64_t hz) const;             // for the next read

 private:
  const double* table_ = nullptr;
  std::uint64_t last_ = 0, next_ = 0;                   // the last read's time, the next's guessed
};

// A sine of `hz` at half of full scale.
class ToneSource : public pc::RxSource {
 public:
  explicit ToneSource(double hz, double amplitude = 0.5);
  float at(std::uint64_t t) override;

 private:
  double hz_, amp_;
  bool whole_;                      // a whole number of hertz: its sines from the table
  PhaseSines sines_;
};

// A signal to look at on the waterfall: steady tones at 600, 1200 and
// 2000 Hz, a sweep from 300 to 2400 Hz every 20 s, a little white noise, and
// the line "HELLWAVE DEMO" painted in seven tones from 1400 Hz up in 40 Hz
// steps (bottom row lowest), 150 ms a column, over and over.
class DemoSource : public pc::RxSource {
 public:
  float at(std::uint64_t t) override;

  static constexpr double kTextBaseHz = 1400;
  static constexpr double kTextStepHz = 40;
  static constexpr double kColumnS = 0.150;
  static constexpr const char* kText = "HELLWAVE DEMO ";
  // Whether the dot of text column `col` (counted from the start of the
  // line, 7 columns a character) at `row` (0 at the bottom) is set.
  static bool dot(int col, int row);

 private:
  PhaseSines sines_;
};

}  // namespace host
