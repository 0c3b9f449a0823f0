#include "platform/host/rxsynth.h"

#include <cmath>
#include <cstring>

namespace host {

using pc::clocks_to_seconds;
using pc::kClockHz;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Phase in turns of an integer frequency at machine time t, exact over any
// run length.
double turns(std::uint64_t hz, std::uint64_t t) {
  return double((hz * (t % kClockHz)) % kClockHz) / double(kClockHz);
}

// 5 x 7 dots, top row first.
struct Glyph {
  char c;
  const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
};

const Glyph* glyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;   // the space
}

// A deterministic white noise sample for machine time t, in [-1, 1).
double noise(std::uint64_t t) {
  std::uint64_t x = t * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  return double(x >> 11) / double(1ull << 52) - 1.0;
}

}  // namespace

float ToneSource::at(std::uint64_t t) {
  double ph;
  if (hz_ == std::floor(hz_) && hz_ >= 0 && hz_ < 1e9) ph = turns(std::uint64_t(hz_), t);
  else ph = std::fmod(hz_ * clocks_to_seconds(t), 1.0);
  return float(amp_ * std::sin(kTwoPi * ph));
}

bool DemoSource::dot(int col, int row) {
  int len = int(std::strlen(kText));
  int ci = (col / 7) % len;
  int x = col % 7;
  if (x >= 5 || row < 0 || row > 6) return false;
  const Glyph* g = glyph(kText[ci]);
  return g && g->rows[6 - row][x] == '#';
}

namespace {

// The painted line's dots, a byte a column (bit r: the dot at row r), read
// from the font once.
struct Columns {
  int n;
  std::uint8_t dots[64 * 7];
  Columns() : n(int(std::strlen(DemoSource::kText)) * 7) {
    for (int col = 0; col < n; ++col) {
      dots[col] = 0;
      for (int row = 0; row < 7; ++row)
        if (DemoSource::dot(col, row)) dots[col] = std::uint8_t(dots[col] | (1u << row));
    }
  }
};
const Columns kColumns;

}  // namespace

float DemoSource::at(std::uint64_t t) {
  double s = 0.08 * std::sin(kTwoPi * turns(600, t)) + 0.05 * std::sin(kTwoPi * turns(1200, t)) +
             0.03 * std::sin(kTwoPi * turns(2000, t));

  // the sweep, 300 to 2400 Hz in 20 s: phase is the integral of frequency
  constexpr std::uint64_t kSweep = 20 * kClockHz;
  double tau = double(t % kSweep) / double(kClockHz);
  double f0 = 300, f1 = 2400, span = 20;
  s += 0.04 * std::sin(kTwoPi * (f0 * tau + (f1 - f0) * tau * tau / (2 * span)));

  s += 0.03 * noise(t);

  // the painted line; each dot fades in and out over 10 ms so that its
  // edges stay narrow on the waterfall
  double secs = clocks_to_seconds(t);
  int cols = kColumns.n;
  double pos = std::fmod(secs / kColumnS, double(cols));
  int col = int(pos);
  double within = (pos - col) * kColumnS;
  constexpr double kRamp = 0.010;
  unsigned here = kColumns.dots[col], before = kColumns.dots[(col + cols - 1) % cols],
           after = kColumns.dots[(col + 1) % cols];
  for (int row = 0; row < 7; ++row) {
    if (!(here >> row & 1)) continue;
    double env = 1.0;
    if (!(before >> row & 1) && within < kRamp) env = within / kRamp;
    if (!(after >> row & 1) && kColumnS - within < kRamp) env = (kColumnS - within) / kRamp;
    auto hz = std::uint64_t(kTextBaseHz + kTextStepHz * row);
    s += 0.06 * env * std::sin(kTwoPi * turns(hz, t));
  }
  return float(s);
}

}  // namespace host
