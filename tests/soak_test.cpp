// Long runs: the waterfall left running on the demo signal with a picture
// saved every few minutes, and a long MT-Hell transmission into a WAV. Every
// picture and the WAV are whole, the time of day keeps to machine time and
// memory stays flat.
//
// ./test.sh runs a shortened soak (30 minutes of machine time; 6 under the
// sanitizers). The full one, 8 hours with a picture every 30 minutes and a
// 1-hour transmission, is bench/soak.sh; these set its length:
//   HELLWAVE_SOAK_MINUTES, HELLWAVE_SOAK_F10_SECONDS, HELLWAVE_SOAK_TX_SECONDS
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/audio.h"
#include "tests/helpers.h"
#include "tests/screen_text.h"

using namespace testing_hw;

namespace {

constexpr double kColumn = 512.0 * 238.0 / 1193181.0;   // one column at N 512, array factor 1
constexpr int kTxRate = 49716;

double env_or(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

long peak_rss_kb() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

const std::string kSettings = settings_file();

std::string secs(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "<WAIT %.0fms>", s * 1000.0);
  return b;
}

// The waterfall from 10:00:00 with F10 at 20 s + k * every, for k = 1..n,
// then ESC and item 8.
std::string waterfall_script(int n, double every) {
  std::string k = "2\n" + secs(20);
  for (int i = 0; i < n; ++i) k += secs(every) + "<F10>";
  return k + secs(1) + "<ESC>8\n";
}

TEST(Soak, WaterfallKeepsTimeAndEveryPictureWhole) {
  double minutes = env_or("HELLWAVE_SOAK_MINUTES", HELLWAVE_SANITIZED ? 6 : 30);
  double every = env_or("HELLWAVE_SOAK_F10_SECONDS", minutes * 60.0 / 12.0);
  int n = int(minutes * 60.0 / every);
  ASSERT_GT(n, 10) << "the soak must save more than ten pictures";

  // A one-minute run first: the memory the long run must stay near.
  ScratchDir warm;
  warm.write("DEFAULT.TXT", kSettings);
  auto w = run_hellwave(warm, {"--start-time", "10:00:00", "--keys", waterfall_script(1, 40)});
  ASSERT_EQ(w.status, 0) << w.err;
  long short_kb = peak_rss_kb();

  ScratchDir dir;
  dir.write("DEFAULT.TXT", kSettings);
  double end_s = 20 + n * every;
  auto r = run_hellwave(dir, {"--start-time", "10:00:00", "--max-seconds", std::to_string(int(end_s) + 60),
                              "--keys", waterfall_script(n, every)});
  ASSERT_EQ(r.status, 0) << r.err;
  long long_kb = peak_rss_kb();
  RecordProperty("peak_rss_kb_short", int(short_kb));
  RecordProperty("peak_rss_kb_long", int(long_kb));

  for (int p = 0; p <= 9; ++p)
    EXPECT_EQ(dir.read("FS" + std::to_string(p) + ".PIX").size(), 153600u) << "FS" << p << ".PIX";
  EXPECT_FALSE(dir.exists("FS10.PIX"));
  EXPECT_EQ(dir.read("DEFAULT.TXT"), kSettings);

  // FS9.PIX is the last picture: the minute label before it, at the column
  // that machine time gives, within one second (about ten columns).
  Screen s;
  ASSERT_TRUE(read_pix(dir.file("FS9.PIX"), s));
  int minute = int(std::floor(end_s / 60.0));
  if (end_s - minute * 60 < 1.5) --minute;   // that label may not be drawn yet
  ASSERT_LT(end_s - minute * 60, 50) << "choose the picture times so that a label is on the last picture";
  char label[8];
  int total = 10 * 60 + minute;
  std::snprintf(label, sizeof label, "%2d:%2d", total / 60 % 24, total % 60);
  long column = long(std::ceil(minute * 60.0 / kColumn));
  int want_x = int(column % 580);
  int found = -1;
  for (int x = 0; x < 580 && found < 0; ++x)
    if (read_text(s, x, 280, 5) == label) found = x;
  ASSERT_GE(found, 0) << "no label \"" << label << "\" on the last picture";
  int off = std::abs(found - want_x);
  off = std::min(off, 580 - off);
  EXPECT_LE(off * kColumn, 1.0) << "label \"" << label << "\" at column " << found << ", machine time gives "
                                << want_x;

  // the long run holds no more than the short one, give or take a few pages
  EXPECT_LE(long_kb - short_kb, HELLWAVE_SANITIZED ? 32768 : 4096)
      << "peak memory " << short_kb << " kB after one minute, " << long_kb << " kB after " << minutes;
}

TEST(Soak, LongTransmissionIsWholeInTheWav) {
  double seconds = env_or("HELLWAVE_SOAK_TX_SECONDS", HELLWAVE_SANITIZED ? 40 : 120);
  std::string keys = "5\n";
  // a line every 10 s: the type-ahead buffer never runs dry and never overflows for long
  for (double t = 0; t < seconds; t += 10) keys += "CQ CQ DE K1ABC K1ABC PSE K " + secs(10);
  ScratchDir dir;
  dir.write("DEFAULT.TXT", kSettings);
  auto r = run_hellwave(dir, {"--tx", "out.wav", "--max-seconds", std::to_string(int(seconds)), "--keys", keys});
  ASSERT_EQ(r.status, 124) << r.err;
  Audio a = read_audio(dir.file("out.wav"));
  ASSERT_EQ(a.rate, kTxRate);
  // the whole run and no more: the machine ends it at exactly its limit,
  // inside a column's wait as anywhere else
  EXPECT_NEAR(double(a.samples.size()), seconds * kTxRate, 2.0);
  // tones in every stretch of five seconds once the typing has begun
  std::size_t win = std::size_t(5 * kTxRate);
  for (std::size_t first = std::size_t(2 * kTxRate); first + win <= a.samples.size(); first += win) {
    double e = 0;
    for (std::size_t k = first; k < first + win; ++k) e += double(a.samples[k]) * a.samples[k];
    EXPECT_GT(e / double(win), 1e-5) << "silence from " << double(first) / kTxRate << " s";
  }
}

}  // namespace
