#include "platform/host/rxsynth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace host {

using pc::clocks_to_seconds;
using pc::kClockHz;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Phase of an integer frequency at machine time t, in 1193181ths of a
// turn, exact over any run length.
std::uint64_t phase(std::uint64_t hz, std::uint64_t t) { return (hz * (t % kClockHz)) % kClockHz; }

// A tone of a whole number of hertz is at one of 1193181 phases at every
// clock: the sine of each, worked out once by the very expression the
// tones use, so a sample costs a look-up and keeps its bits.
// The samples jump about the table's 9 MB: it lies in huge pages where the
// system has them, so its look-ups do not also miss the page tables.
const double* phase_sines() {
  static const double* table = [] {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    std::size_t bytes = (kClockHz * sizeof(double) + kHuge - 1) / kHuge * kHuge;
    auto* v = static_cast<double*>(std::aligned_alloc(kHuge, bytes));
    if (!v) throw std::bad_alloc();
    madvise(v, bytes, MADV_HUGEPAGE);
    for (std::uint64_t k = 0; k < kClockHz; ++k) v[k] = std::sin(kTwoPi * (double(k) / double(kClockHz)));
    return v;
  }();
  return table;
}

}  // namespace

// A run that never samples never pays for the table. The next read most
// likely comes as long after this one as this one came after the last: its
// sines are fetched from memory meanwhile.
inline void PhaseSines::read_at(std::uint64_t t) {
  if (!table_) [[unlikely]]
    table_ = phase_sines();
  next_ = t + (t - last_);
  last_ = t;
}

inline double PhaseSines::operator()(std::uint64_t hz, std::uint64_t t) const { return table_[phase(hz, t)]; }

inline void PhaseSines::fetch_ahead(std::uint64_t hz) const { __builtin_prefetch(&table_[phase(hz, next_)]); }

namespace {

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

// fmod(x, n) for x from 0 up and a whole n, with the very value fmod gives
// (which is exact) but without its long division. Below 2^52 both k x n
// and x - k x n are exact; x / n rounded up to a whole number leaves one n
// too many.
double wrap(double x, double n) {
  if (!(x < 0x1p52)) return std::fmod(x, n);
  double k = std::floor(x / n);
  double r = x - k * n;
  return r < 0 ? r + n : r;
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

ToneSource::ToneSource(double hz, double amplitude)
    : hz_(hz), amp_(amplitude), whole_(hz == std::floor(hz) && hz >= 0 && hz < 1e9) {}

float ToneSource::at(std::uint64_t t) {
  if (whole_) {
    auto hz = std::uint64_t(hz_);
    sines_.read_at(t);
    float v = float(amp_ * sines_(hz, t));
    sines_.fetch_ahead(hz);
    return v;
  }
  double ph = std::fmod(hz_ * clocks_to_seconds(t), 1.0);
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
  sines_.read_at(t);
  double s = 0.08 * sines_(600, t) + 0.05 * sines_(1200, t) + 0.03 * sines_(2000, t);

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
  double pos = wrap(secs / kColumnS, double(cols));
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
    s += 0.06 * env * sines_(hz, t);
  }
  for (std::uint64_t hz : {600, 1200, 2000}) sines_.fetch_ahead(hz);
  for (int row = 0; row < 7; ++row)
    if (here >> row & 1) sines_.fetch_ahead(std::uint64_t(kTextBaseHz + kTextStepHz * row));
  return float(s);
}

}  // namespace host
