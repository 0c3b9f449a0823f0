// One waterfall column from a known frame: the colour of each bin and the
// rows it covers. A constant frame of level v has a spectrum that is exact
// in single precision: bin 1 (zero frequency) holds N x (v - 128), every
// other bin 0. So bin 1's intensity is |v - 128| x 50000 and the others' 0,
// and the expected colours below are worked out by hand from the rules:
//   linear  int(slope x rms - bg), 0 below 0, 15 at 15 and above
//   log     rms < 1: colour 1; else int((ln rms - logbg) x logslope), 0 below 0
// with the float settings' own values (0.0001f x 50000 rounds to 5.0f).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hw/sb.h"
#include "platform/graphics.h"
#include "receive/waterfall.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

constexpr int kUntouched = 14;   // the column's colour before it is drawn
constexpr int kColumn = 123;

// Draws one column at kColumn of a frame of constant level `v`; the colour
// of every row 0..479 of that column afterwards.
std::vector<int> column_of(int v) {
  for (auto& s : indat) s = std::uint8_t(v);
  inbuf = 0;
  outbuf = 2048;   // a whole frame waiting, as the sampler leaves it
  setupgraph();
  setcolor(kUntouched);
  moveto(kColumn, 0);
  lineto(kColumn, 479);
  setviewport(0, 0, 639, 289, 1);   // as the panel leaves it
  spectrumcolumn(kColumn);
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y) rows.push_back(int(getpixel(kColumn, y)));
  closegraph();
  return rows;
}

}  // namespace

TEST(SpectrumColumn, ColoursFollowTheLinearAndLogRules) {
  struct Case {
    const char* what;
    int lg;
    float slope, bg, logslope, logbg;
    int v;              // the frame's level, 128 is zero
    int dc, others;     // colours of bin 1 and of the rest
  };
  const Case cases[] = {
      {"linear defaults, 1", 0, 0.0001f, 0.0f, 2.8f, 6.0f, 129, 5, 0},
      {"linear defaults, 2", 0, 0.0001f, 0.0f, 2.8f, 6.0f, 130, 10, 0},
      {"linear defaults, -2", 0, 0.0001f, 0.0f, 2.8f, 6.0f, 126, 10, 0},
      {"linear defaults, 3", 0, 0.0001f, 0.0f, 2.8f, 6.0f, 131, 15, 0},
      {"linear, the top", 0, 0.0001f, 0.0f, 2.8f, 6.0f, 255, 15, 0},
      {"linear 0.00007, bg 1.25", 0, 0.00007f, 1.25f, 2.8f, 6.0f, 131, 9, 0},          // 10.5 - 1.25
      {"linear, bg below 0 lifts silence", 0, 0.0001f, -2.5f, 2.8f, 6.0f, 129, 7, 2},  // 5 + 2.5; 0 + 2.5
      {"linear, bg above all", 0, 0.0001f, 20.0f, 2.8f, 6.0f, 131, 0, 0},
      {"lg 2 is linear", 2, 0.0001f, 0.0f, 2.8f, 6.0f, 129, 5, 0},
      {"log 2.8 / 6", 1, 0.0001f, 0.0f, 2.8f, 6.0f, 129, 13, 1},      // (ln 50000 - 6) x 2.8 = 13.50
      {"log 2.8 / 6, 2", 1, 0.0001f, 0.0f, 2.8f, 6.0f, 130, 15, 1},   // (ln 100000 - 6) x 2.8 = 15.44
      {"log 1 / 2", 1, 0.0001f, 0.0f, 1.0f, 2.0f, 129, 8, 1},         // ln 50000 - 2 = 8.82
      {"log, background above the signal", 1, 0.0001f, 0.0f, 1.0f, 12.0f, 129, 0, 1},
      {"log, slope 0", 1, 0.0001f, 0.0f, 0.0f, 6.0f, 129, 0, 1},
      {"log, slope below 0", 1, 0.0001f, 0.0f, -0.2f, 6.0f, 129, 0, 1},
  };
  TestMachine tm;
  for (const auto& c : cases) {
    builtin_settings("K1ABC");
    lg = std::int16_t(c.lg), slope = c.slope, bg = c.bg, logslope = c.logslope, logbg = c.logbg;
    std::vector<int> rows = column_of(c.v);
    EXPECT_EQ(rows[256], c.dc) << c.what;
    for (int y = 1; y < 256; ++y) ASSERT_EQ(rows[y], c.others) << c.what << ", row " << y;
    EXPECT_EQ(rows[0], kUntouched) << c.what;
  }
}

TEST(SpectrumColumn, BinsCoverTheirRowsAndShortFramesDrawTallBins) {
  // bin i of band botty covers step1 rows from (i - botty) x step1: upwards
  // from row 256, or downwards from row 0; the viewport clips at row 289
  struct Case {
    int nsamples, dispupdown;
    int dc_from, dc_to;           // rows of bin 1
    int others_from, others_to;   // rows of bins 2..256 that are on the screen
  };
  const Case cases[] = {
      {2048, 0, 256, 256, 1, 255},  {1024, 1, 0, 0, 1, 255},
      {512, 0, 256, 256, 1, 255},   {512, 1, 0, 0, 1, 255},
      {256, 0, 256, 257, 0, 255},   // bins 2..129 reach row 0, the rest lie above
      {256, 1, 0, 1, 2, 289},       // bins 129 on run over the time strip to the clip
      {128, 0, 256, 259, 0, 255},   {128, 1, 0, 3, 4, 289},
      {64, 0, 256, 263, 0, 255},    {64, 1, 0, 7, 8, 289},
      {32, 0, 256, 271, 0, 255},    // bin 1 reaches into the time strip
      {32, 1, 0, 15, 16, 289},
  };
  TestMachine tm;
  for (const auto& c : cases) {
    const std::string what = "N " + std::to_string(c.nsamples) + " dispupdown " + std::to_string(c.dispupdown);
    builtin_settings("K1ABC");
    nsamples = std::int16_t(c.nsamples), dispupdown = std::int16_t(c.dispupdown);
    lg = 1;   // bin 1 of level 129 in colour 13, the others in 1
    std::vector<int> rows = column_of(129);
    for (int y = 0; y < 480; ++y) {
      int want = y >= c.dc_from && y <= c.dc_to             ? 13
                 : y >= c.others_from && y <= c.others_to ? 1
                                                          : kUntouched;
      ASSERT_EQ(rows[y], want) << what << ", row " << y;
    }
  }
}

// The colour found from where each colour starts is the rule's own for
// every square: around every start, at random and at the edges, for
// settings the keys reach (falling slopes too) and hand-edited ones.
TEST(SpectrumColumn, ColourStartsGiveTheRulesColours) {
  auto rule = [](float sq) {
    float r = float(std::sqrt(double(sq)) * 50000.0);
    if (lg == 1) {
      if (r < 1.0f) {
        r = 1.0f;
      } else {
        r = float((std::log(double(r)) - logbg) * logslope);
        if (r < 0) r = 0;
      }
    } else {
      r = slope * r - bg;
    }
    if (r < 0) r = 0;
    return r >= 15.0f ? 15 : int(r);
  };
  auto bits = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  auto of = [](std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  };
  struct Setting {
    int lg;
    float logslope, logbg, slope, bg;
  };
  const Setting settings[] = {
      {1, 2.8f, 6.0f, 0.0001f, 0.0f},  {1, 10.3f, 15.0f, 0.0001f, 0.0f}, {1, 0.5f, 0.0f, 0.0001f, 0.0f},
      {1, 0.0f, 6.0f, 0.0001f, 0.0f},  {1, -0.2f, 6.0f, 0.0001f, 0.0f},  {1, 3.3f, 2.5f, 0.0001f, 0.0f},
      {0, 2.8f, 6.0f, 0.0001f, 0.0f},  {0, 2.8f, 6.0f, 0.002f, 10.0f},   {0, 2.8f, 6.0f, 0.00005f, 0.5f},
      {0, 2.8f, 6.0f, 0.0f, 0.0f},     {0, 2.8f, 6.0f, -0.00005f, 0.0f}, {0, 2.8f, 6.0f, 0.0001f, -3.0f},
      {2, 2.8f, 6.0f, 0.0001f, 0.0f},  {1, 2.8f, -1e30f, 0.0001f, 0.0f},
  };
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (const Setting& s : settings) {
    lg = std::int16_t(s.lg);
    logslope = s.logslope, logbg = s.logbg, slope = s.slope, bg = s.bg;
    std::vector<std::uint32_t> probes = {0, 1, bits(1e-10f), bits(3.4028235e38f), 0x7F800000};
    // every square next to a change of colour along the squares
    std::uint32_t prev = 0;
    for (std::uint32_t u = 0x10000; u <= 0x7F800000; u += 0x10000) {
      if (rule(of(u)) != rule(of(prev))) {
        std::uint32_t lo = prev, hi = u;   // the rule differs at the two ends
        while (hi - lo > 1) {
          std::uint32_t mid = lo + (hi - lo) / 2;
          (rule(of(mid)) == rule(of(lo)) ? lo : hi) = mid;
        }
        for (std::uint32_t v = lo - std::min(lo, 64u); v <= hi + 64 && v <= 0x7F800000; ++v) probes.push_back(v);
      }
      prev = u;
    }
    for (int k = 0; k < 20000; ++k) probes.push_back(next() % 0x7F800001u);
    int wrong = 0;
    for (std::uint32_t u : probes)
      if (bincolour(of(u)) != rule(of(u)) && ++wrong < 5)
        ADD_FAILURE() << "lg " << s.lg << " logslope " << s.logslope << " logbg " << s.logbg << " slope " << s.slope
                      << " bg " << s.bg << ": square " << of(u) << " gives " << bincolour(of(u)) << ", the rule "
                      << rule(of(u));
    EXPECT_EQ(wrong, 0);
  }
  builtin_settings();
}
