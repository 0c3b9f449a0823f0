// The transmitted audio as a receiving station records it: the TX WAV of
// whole runs, and of the sender on an in-process machine.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "hw/fm.h"
#include "tests/audio.h"
#include "tests/fm_trace.h"
#include "tests/helpers.h"
#include "transmit/hell.h"

using namespace testing_hw;

namespace {

constexpr double kChipRate = 49716.0;

// The chip's own pitch for a frequency asked of the tone generator.
double chip_pitch(int hz) { return chip_hz(block_fnum(hz)); }


// Amplitude of a tone of `hz` around every sample: the signal mixed down
// and averaged over one period, centred, so a step in level shows its
// midpoint at the step.
std::vector<double> amplitude(const Audio& a, double hz) {
  std::size_t n = a.samples.size();
  std::vector<double> ci(n + 1, 0), cq(n + 1, 0);
  for (std::size_t k = 0; k < n; ++k) {
    double ph = 2 * M_PI * hz * double(k) / a.rate;
    ci[k + 1] = ci[k] + a.samples[k] * std::cos(ph);
    cq[k + 1] = cq[k] + a.samples[k] * std::sin(ph);
  }
  std::size_t len = std::size_t(std::lround(a.rate / hz)), h = len / 2;
  std::vector<double> amp(n, 0);
  for (std::size_t k = h; k + len - h <= n; ++k) {
    double i = ci[k + len - h] - ci[k - h], q = cq[k + len - h] - cq[k - h];
    amp[k] = 2 * std::sqrt(i * i + q * q) / double(len);
  }
  return amp;
}

// Key-on and key-off instants of a keyed tone, in samples: key-on where
// the level rises through an eighth of the full level, key-off where it
// first falls 2 % below its steady level.
struct Keying {
  std::vector<double> on, off;
};

Keying keying_of(const std::vector<double>& amp) {
  Keying k;
  double full = *std::max_element(amp.begin(), amp.end());
  bool up = false;
  double steady = 0;
  for (std::size_t n = 1; n < amp.size(); ++n) {
    if (!up && amp[n - 1] < full / 8 && amp[n] >= full / 8) {
      k.on.push_back(double(n - 1) + (full / 8 - amp[n - 1]) / (amp[n] - amp[n - 1]));
      up = true;
      steady = 0;
    } else if (up) {
      steady = std::max(steady, amp[n]);
      if (amp[n] < 0.98 * steady && n > std::size_t(k.on.back()) + 200) {
        k.off.push_back(double(n));
        up = false;
      }
    }
  }
  return k;
}

}  // namespace

TEST(TxAudio, IdentOfXKeysItsElementsAtTheChipsPitch) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file("X"));
  RunResult r = run_hellwave(d, {"--tx", d.file("tx.wav"), "--keys", "x\\n4\\n8\\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  Audio a = read_audio(d.file("tx.wav"));
  ASSERT_EQ(a.rate, 49716);
  double f0 = chip_pitch(850);
  EXPECT_NEAR(f0, 845.1, 0.05);
  Keying k = keying_of(amplitude(a, f0));
  ASSERT_EQ(k.on.size(), 8u);
  ASSERT_EQ(k.off.size(), 8u);
  // D E space X: dash dot dot, dot, dash dot dot dash
  const double elem[8] = {200, 67, 67, 67, 200, 67, 67, 200};
  const double gap[7] = {67, 67, 267, 667, 67, 67, 67};
  auto ms = [](double samples) { return samples * 1000.0 / kChipRate; };
  // Key-on to key-on and key-off to key-off: element and gap, plus the tone
  // generator's register writes (a quarter of a millisecond). A note that
  // starts from silence reaches its level a few milliseconds later than one
  // that starts while the last release still sounds: that much the chip's
  // attack adds.
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(ms(k.on[i + 1] - k.on[i]), elem[i] + gap[i] + 0.26, 5.0) << "element " << i;
    EXPECT_NEAR(ms(k.off[i + 1] - k.off[i]), gap[i] + elem[i + 1] + 0.26, 1.0) << "element " << i + 1;
  }
  std::string code;
  for (int i = 0; i < 8; ++i) code += ms(k.off[i] - k.on[i]) < 133 ? '.' : '-';
  EXPECT_EQ(code, "-..." "-..-");
  EXPECT_NEAR(ms(k.off[7] - k.on[0]), 2471.0 - 267.0 + 8 * 0.26, 6.0);
  // the pitch inside every element
  for (int i = 0; i < 8; ++i) {
    std::size_t from = std::size_t(k.on[i]) + 200, n = std::size_t(k.off[i] - k.on[i]) - 400;
    EXPECT_NEAR(zero_crossing_hz(a, from, n), f0, 0.5) << "element " << i;
  }
}

TEST(TxAudio, TuneUpLevelStepsAreHeardAndTheRestToneIsFaint) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file("K1ABC"));
  RunResult r = run_hellwave(d, {"--tx", d.file("tx.wav"), "--keys",
                                 "5\\n<WAIT 200ms><F3><WAIT 500ms><LEFT><WAIT 500ms><LEFT><WAIT 500ms>"
                                 "<RIGHT><WAIT 500ms><ESC><WAIT 500ms><ESC><WAIT 200ms>8\\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  Audio a = read_audio(d.file("tx.wav"));
  double f0 = chip_pitch(850);
  std::vector<double> amp = amplitude(a, f0);
  double full = *std::max_element(amp.begin(), amp.end());
  ASSERT_GT(full, 0.01);
  std::size_t onset = 0;
  while (onset < amp.size() && amp[onset] < full / 2) ++onset;
  ASSERT_LT(onset, amp.size());
  // the keys are read within one idle column of their typing
  auto level_db = [&](double from_ms, double to_ms) {
    std::size_t from = onset + std::size_t(from_ms * kChipRate / 1000), n = std::size_t((to_ms - from_ms) * kChipRate / 1000);
    double sum = 0;
    for (std::size_t k = from; k < from + n; ++k) sum += double(a.samples[k]) * a.samples[k];
    return 10 * std::log10(sum / double(n));
  };
  double l0 = level_db(100, 380);
  const double want[] = {-2, -4, -2};
  for (int k = 1; k <= 3; ++k)
    EXPECT_NEAR(level_db(500 * k + 100, 500 * k + 380) - l0, want[k - 1], 0.3) << "step " << k;
  EXPECT_NEAR(zero_crossing_hz(a, onset + 1000, 10000), f0, 0.5);
  // after tune-up: the rest tone, about 47 dB below the full level
  double rest = level_db(2100, 2380) - (l0 - 2);
  EXPECT_LT(rest, -40);
  EXPECT_GT(rest, -55);
  std::size_t rest_from = onset + std::size_t(2100 * kChipRate / 1000);
  EXPECT_NEAR(zero_crossing_hz(a, rest_from, 10000), f0, 1.0);
}
