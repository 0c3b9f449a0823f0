// The TX audio of the ident and of MT-Hell as a receiving station records
// it: the card's output on an emulated PC, sample by sample, read against the
// machine times of the tone generator's register writes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hw/fm.h"
#include "hw/sb.h"
#include "platform/keys.h"
#include "settings/settings.h"
#include "tests/audio.h"
#include "tests/fm_trace.h"
#include "tests/tx_bench.h"
#include "transmit/cwid.h"
#include "transmit/hell.h"
#include "transmit/mthell.h"

using namespace testing_hw;

namespace {

Audio audio_of(const std::vector<std::int16_t>& s) {
  Audio a;
  a.rate = kTxRate;
  a.samples.reserve(s.size());
  for (std::int16_t v : s) a.samples.push_back(float(v) / 32768.0f);
  return a;
}

// The greatest |sample| in [from, from + n).
float peak(const Audio& a, std::size_t from, std::size_t n) {
  float p = 0;
  for (std::size_t i = from; i < from + n && i < a.samples.size(); ++i) p = std::max(p, std::fabs(a.samples[i]));
  return p;
}

// One period of the lowest tone: a peak over it sees the tone's amplitude.
const std::size_t kPeriod = std::size_t(std::ceil(kTxRate / chip_hz(block_fnum(850))));

// How much of the energy in [from, from + n) is one sine of `hz`: 1 for a
// pure tone, 0.5 for two tones of equal strength.
double purity(const Audio& a, double hz, std::size_t from, std::size_t n) {
  double sq = 0;
  for (std::size_t i = from; i < from + n; ++i) sq += double(a.samples[i]) * a.samples[i];
  return tone_power(a, hz, from, n) / (sq / double(n) / 2);
}

double row_hz(int row, int speed) { return chip_hz(block_fnum(850 + row * step_hz(speed))); }

// ---- a receiving station's reader of MT-Hell ---------------------------
//
// The level tells dots from rests: a dot is the full tone, a rest 47 dB
// down, and the chip steps between them on one sample. So every stretch at
// full level starts and ends on a column boundary; inside it the reader
// walks column by column. A column of e dots is e equal slots, lowest row
// first; for each e it asks the five row detectors which row sounds in the
// middle of each slot and keeps the e whose slots are all clearly one row,
// rising. A faint stretch is as many blank columns as its length makes.
struct Dot {
  int row;
  std::size_t from, n;   // the middle of its slot
};

struct Reading {
  float full = 0;                  // the full level's amplitude
  std::size_t first = 0;           // the first sound
  std::vector<std::pair<std::size_t, std::size_t>> loud;   // full-level stretches
  std::vector<int> cols;           // row masks; -1 where no reading fits
  std::vector<Dot> dots;
  std::vector<double> loud_error_ms;    // a stretch's length less its columns'
  std::vector<double> faint_error_ms;   // a rest's length less its blank columns'
};

Reading read_mthell(const Audio& a, int speed) {
  Reading r;
  const auto& s = a.samples;
  for (float v : s) r.full = std::max(r.full, std::fabs(v));
  while (r.first < s.size() && s[r.first] == 0) ++r.first;
  const float big = r.full / 8;
  for (std::size_t n = r.first; n < s.size(); ++n) {
    if (std::fabs(s[n]) <= big) continue;
    // a full tone is below an eighth of its peak only near its zero crossings
    if (!r.loud.empty() && n - r.loud.back().second <= 12) r.loud.back().second = n + 1;
    else r.loud.push_back({n, n + 1});
  }

  const int dello = column_ms(speed);
  const double blank = ms_samples(dello + kToneWriteMs);
  const double pfull = double(r.full) * r.full / 4;   // tone_power of the full tone
  auto rest = [&](std::size_t from, std::size_t to, bool measured) {
    long k = std::lround(double(to - from) / blank);
    for (long i = 0; i < k; ++i) r.cols.push_back(0);
    if (measured) r.faint_error_ms.push_back(samples_ms(double(to - from) - double(k) * blank));
  };
  std::size_t at = r.first;
  for (std::size_t i = 0; i < r.loud.size(); ++i) {
    auto [b, e] = r.loud[i];
    rest(at, b, i > 0);   // the first rest starts with the chip's attack
    double pos = double(b);
    while (double(e) - pos > ms_samples(dello / 2.0)) {
      int best_e = 0, best_mask = 0;
      double best_score = 0;
      std::vector<Dot> best_dots;
      for (int k = 1; k <= 5; ++k) {
        double slot = ms_samples(dello / k + kToneWriteMs);
        std::vector<Dot> dots;
        double score = 1e9;
        int mask = 0, prev = -1;
        for (int q = 0; q < k; ++q) {
          std::size_t from = std::size_t(pos + q * slot + 0.15 * slot), n = std::size_t(0.7 * slot);
          int row = 0;
          double p = 0;
          for (int j = 0; j < 5; ++j) {
            double pj = tone_power(a, row_hz(j, speed), from, n);
            if (pj > p) p = pj, row = j;
          }
          if (row <= prev) score = -1;
          prev = row;
          mask |= 1 << row;
          score = std::min(score, p / pfull);
          dots.push_back({row, from, n});
        }
        if (score > best_score) best_score = score, best_e = k, best_mask = mask, best_dots = dots;
      }
      if (best_score < 0.5) {
        r.cols.push_back(-1);
        pos += ms_samples(dello);
        continue;
      }
      r.cols.push_back(best_mask);
      r.dots.insert(r.dots.end(), best_dots.begin(), best_dots.end());
      pos += best_e * ms_samples(dello / best_e + kToneWriteMs);
    }
    r.loud_error_ms.push_back(samples_ms(double(e) - pos));
    at = e;
  }
  rest(at, s.size(), false);
  return r;
}

std::vector<std::string> pictures(const std::string& text) {
  std::vector<std::string> out;
  for (char c : text) out.push_back(picture_of_char(c));
  return out;
}

}  // namespace

// Key-on and key-off are register writes at known machine times; the chip
// answers a key-off with a release and a key-on with an attack of several
// milliseconds (attack and release rates 8 of the sine patch), so no level
// threshold in the WAV can place an edge to one sample. The edges are
// therefore taken from the writes' machine times, mapped to the samples that
// first hear them, and the WAV is checked around each: the tone steady at
// full level up to its key-off and falling after it, absent before its
// key-on (no sample at all when it starts from silence) and full soon after.
TEST(TxIdent, ElementsAndGapsStandOnTheSamplesOfTheirKeying) {
  TxBench b;
  ASSERT_EQ(b.missing, "");
  std::strcpy(callsign, "X");
  FmTrace trace{b.m()};
  b.m().delay_ms(100);
  // a microsecond a port access, but none for the BIOS tick's end of
  // interrupt inside a wait
  auto accesses = [&] { return b.m().port_accesses() - b.m().bios_tick_calls(); };
  std::uint64_t t0 = b.m().now(), a0 = accesses();
  cwid();
  std::uint64_t t1 = b.m().now();
  double bus_ms = double(accesses() - a0) / 1000.0;
  b.m().delay_ms(300);
  Audio a = audio_of(b.samples());

  // D E space X: dash dot dot, dot, dash dot dot dash; between them the
  // element gap, the character gap (267) and the word gap (667)
  const double on_ms[8] = {200, 67, 67, 67, 200, 67, 67, 200};
  const double gap_ms[8] = {67, 67, 267, 667, 67, 67, 67, 267};
  ASSERT_EQ(trace.events.size(), 16u);
  std::vector<std::size_t> on, off;
  for (const FmEvent& e : trace.events) (e.keyon ? on : off).push_back(sample_of(e.t));
  ASSERT_EQ(on.size(), 8u);
  ASSERT_EQ(off.size(), 8u);
  // the writes after the wait of an element (key-off) and before the next
  // key-on take 43 and 215 microseconds of bus time; the first key-on comes
  // 180 microseconds into the ident
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(double(off[i] - on[i]), ms_samples(on_ms[i] + 0.043), 1.0) << "element " << i;
    if (i < 7) {
      EXPECT_NEAR(double(on[i + 1] - off[i]), ms_samples(gap_ms[i] + 0.215), 1.0) << "gap " << i;
    }
  }
  // 2471 ms of keying and gaps, the register writes on top
  EXPECT_NEAR(double(sample_of(t1) - sample_of(t0)), ms_samples(2471 + bus_ms), 1.0);
  EXPECT_NEAR(double(sample_of(t1) - on[0]), ms_samples(2471 + bus_ms - 0.180), 1.0);

  const float full = peak(a, 0, a.samples.size());
  ASSERT_GT(full, 0.01f);
  const double f0 = chip_hz(block_fnum(850));
  EXPECT_NEAR(f0, 845.1, 0.05);   // F-number 557 in block 5: 557 x 49716 / 2^15
  for (int i = 0; i < 8; ++i) {
    // absent before the key-on; from silence not one sample early
    EXPECT_LT(peak(a, on[i] - kPeriod, kPeriod), 0.1f * full) << "element " << i;
    if (peak(a, on[i] - std::size_t(ms_samples(10)), std::size_t(ms_samples(10))) == 0) {
      EXPECT_EQ(peak(a, on[i] - 1, 1), 0.0f) << "element " << i;
      EXPECT_GT(peak(a, on[i], std::size_t(ms_samples(2))), 0.0f) << "element " << i;
    }
    // full and steady from the end of the attack to the key-off, no gap
    std::size_t steady = on[i] + std::size_t(ms_samples(20));
    for (std::size_t n = steady; n + kPeriod <= off[i]; n += kPeriod)
      ASSERT_GE(peak(a, n, kPeriod), 0.99f * full) << "element " << i << " at sample " << n;
    EXPECT_GE(peak(a, off[i] - kPeriod, kPeriod), 0.99f * full) << "element " << i;
    // the release starts at the key-off
    EXPECT_LT(peak(a, off[i] + kPeriod, kPeriod), 0.97f * full) << "element " << i;
    EXPECT_LT(peak(a, off[i] + std::size_t(ms_samples(60)), kPeriod), 0.1f * full) << "element " << i;
    // the chip's pitch for 850 Hz
    EXPECT_NEAR(zero_crossing_hz(a, steady, off[i] - steady - kPeriod), f0, 0.2) << "element " << i;
  }
}

TEST(TxHell, AlphabetReadsBackFromTheWavAtEachSpeed) {
  const std::string text(vocab, 43);
  std::vector<int> speeds = {1, 2, 3};
  if (HELLWAVE_SANITIZED) speeds = {1};
  for (int speed : speeds) {
    TxBench b;
    ASSERT_EQ(b.missing, "");
    FmTrace trace{b.m()};
    b.tm->at(0, text);
    b.tm->at(43 * 7 * column_ms(speed) + 3 * column_ms(speed), key::Esc);
    EXPECT_EQ(run_until_end(*b.tm, [&] { mthell(speed); }), -1);
    b.m().delay_ms(100);
    Audio a = audio_of(b.samples());
    Reading r = read_mthell(a, speed);

    EXPECT_EQ(cells_of(r.cols), pictures(text)) << "speed " << speed;
    // every column took its time: each full-level stretch is as long as its
    // columns, each rest as its blank columns
    double le = 0, fe = 0;
    for (double e : r.loud_error_ms) le = std::max(le, std::fabs(e));
    for (double e : r.faint_error_ms) fe = std::max(fe, std::fabs(e));
    EXPECT_LT(le, 0.15) << "speed " << speed;
    EXPECT_LT(fe, 0.5) << "speed " << speed;
    // each dot one tone, the chip's for its row
    for (const Dot& d : r.dots) {
      double hz = row_hz(d.row, speed);
      ASSERT_NEAR(zero_crossing_hz(a, d.from, d.n), hz, 0.5) << "speed " << speed << " row " << d.row << " at " << d.from;
      ASSERT_GT(purity(a, hz, d.from, d.n), 0.9) << "speed " << speed << " row " << d.row << " at " << d.from;
    }
    EXPECT_NEAR(row_hz(4, 1), 661 * 49716.0 / 32768, 1e-9);   // 1010 Hz: F-number 661, block 5
    // the rests: the faint 850 Hz tone, never silence, up to the end (from
    // the first rest's attack on, which rises from silence)
    std::size_t zeros = 0, longest = 0, where = 0;
    for (std::size_t n = r.first + std::size_t(ms_samples(10)); n < a.samples.size(); ++n) {
      if (a.samples[n] == 0 && zeros + 1 > longest) where = n;
      zeros = a.samples[n] == 0 ? zeros + 1 : 0;
      longest = std::max(longest, zeros);
    }
    EXPECT_LT(longest, 5u) << "speed " << speed << " at " << where << " first " << r.first;
    ASSERT_GE(r.loud.size(), 2u);
    std::size_t from = r.loud.back().second + kPeriod, n = a.samples.size() - from;
    double level = 10 * std::log10(4 * tone_power(a, row_hz(0, speed), from, n) / (double(r.full) * r.full));
    EXPECT_NEAR(level, -47.25, 1.5) << "speed " << speed;   // total level 63: 63 x 0.75 dB
    EXPECT_NEAR(zero_crossing_hz(a, from, n), row_hz(0, speed), 1.0) << "speed " << speed;
    for (const FmEvent& e : trace.events) ASSERT_TRUE(e.keyon) << "speed " << speed;
  }
}

// The tones a receiving station tunes to, as the README gives them: worked
// out by hand from the tone generator's rule (F-number 850 x 2^20 / 50000
// halved into ten bits, the remainder dropped) and the chip's own rate,
// F x 2^block x 49716 / 2^20, so 1.5172 Hz an F-number step in block 5.
TEST(TxHell, RowsSoundAtTheChipsTones) {
  struct Case {
    int speed;
    double hz[5];   // bottom row first
  };
  const Case cases[] = {
      {1, {845.087, 884.535, 923.982, 963.430, 1002.877}},   // 850 + 40 a row: F 557 + 26 a row
      {2, {845.087, 864.811, 884.535, 904.258, 923.982}},    // 850 + 20 a row: F 557 + 13 a row
      {3, {845.087, 854.190, 864.811, 873.914, 884.535}},    // 850 + 10 a row: F 557, 563, 570, 576, 583
  };
  // T: the top row for two columns, all five rows lowest first, the top row
  // for two more
  const int rows[] = {4, 4, 0, 1, 2, 3, 4, 4, 4};
  for (const auto& c : cases) {
    TxBench b;
    ASSERT_EQ(b.missing, "");
    FmTrace trace{b.m()};
    b.tm->at(0, "T");
    b.tm->at(10 * column_ms(c.speed), key::Esc);
    EXPECT_EQ(run_until_end(*b.tm, [&] { mthell(c.speed); }), -1);
    Audio a = audio_of(b.samples());
    std::vector<double> heard;
    for (std::size_t i = 0; i + 1 < trace.events.size(); ++i) {
      if (trace.events[i].vol != 63) continue;
      std::size_t from = sample_of(trace.events[i].t), n = sample_of(trace.events[i + 1].t) - from;
      heard.push_back(zero_crossing_hz(a, from + n / 5, 3 * n / 5));
    }
    ASSERT_EQ(heard.size(), std::size(rows)) << "speed " << c.speed;
    // a few periods of each tone measure it to a tenth of a hertz: well
    // inside one F-number step, and apart from the 50 kHz chip's 849.9 Hz
    for (std::size_t k = 0; k < heard.size(); ++k)
      EXPECT_NEAR(heard[k], c.hz[rows[k]], 0.1) << "speed " << c.speed << " tone " << k;
  }
}

// Tune-up at the bottom of the master level: a steady full tone, one step
// down wraps to the top (62 dB louder), one up wraps back, one more is 2 dB.
TEST(TxTuneUp, LevelStepsAndTheirWrapAreHeard) {
  TxBench b;
  ASSERT_EQ(b.missing, "");
  // FM at 0 dB, so that -62 dB of master still leaves the tone well above
  // the last bit of the 16-bit samples
  mixerwrite(0x34, 0xF8);
  mixerwrite(0x35, 0xF8);
  mixerwrite(0x30, 0x00);
  mixerwrite(0x31, 0x00);
  FmTrace trace{b.m()};
  b.tm->at(0, key::F3);
  b.tm->at(300, key::Left);
  b.tm->at(600, key::Right);
  b.tm->at(900, key::Right);
  b.tm->at(1200, key::Esc);
  b.tm->at(1400, key::Esc);
  EXPECT_EQ(run_until_end(*b.tm, [&] { mthell(1); }), -1);
  EXPECT_EQ(mixerread(0x30), 0x08);
  EXPECT_EQ(mixerread(0x31), 0x08);
  Audio a = audio_of(b.samples());
  ASSERT_GE(trace.events.size(), 2u);
  EXPECT_EQ(trace.events[0].vol, 63);
  EXPECT_EQ(trace.events[0].bf, block_fnum(850));
  std::size_t on = sample_of(trace.events[0].t);
  const double f0 = chip_hz(block_fnum(850));
  auto level_db = [&](double from_ms, double to_ms) {
    std::size_t from = on + std::size_t(ms_samples(from_ms)), n = std::size_t(ms_samples(to_ms - from_ms));
    return 10 * std::log10(4 * tone_power(a, f0, from, n));   // dB below a full-scale sine
  };
  double bottom = level_db(50, 280);
  struct Step {
    double from, to, db;
  };
  const Step steps[] = {{350, 580, 62}, {650, 880, 0}, {950, 1180, 2}};
  for (const auto& s : steps) EXPECT_NEAR(level_db(s.from, s.to) - bottom, s.db, 0.2) << "from " << s.from << " ms";
  // full level at 0 dB master and FM: the chip's one channel at half scale
  EXPECT_NEAR(level_db(350, 580), 20 * std::log10(0.5), 0.5);
  // steady: every period of the top level alike, at the chip's pitch
  std::size_t from = on + std::size_t(ms_samples(350)), to = on + std::size_t(ms_samples(580));
  float top = peak(a, from, kPeriod);
  for (std::size_t n = from; n + kPeriod <= to; n += kPeriod) ASSERT_NEAR(peak(a, n, kPeriod), top, 0.01f * top) << n;
  EXPECT_NEAR(zero_crossing_hz(a, from, to - from), f0, 0.2);
  // ESC goes back to the rest tone, 47 dB down (here below the last bit)
  EXPECT_EQ(trace.events[1].vol, 0);
  EXPECT_TRUE(trace.events[1].keyon);
  EXPECT_LT(level_db(1250, 1380) - (bottom + 2), -40);
}

// Ten minutes of typed text at the fast speed (one under the sanitizers),
// checked at every tone change against the machine time of its register
// write: the audio neither drifts from the machine clock nor clicks nor
// falls silent.
TEST(TxHell, LongTransmissionStaysOnTheMachineClock) {
  const int minutes = HELLWAVE_SANITIZED ? 1 : 10;
  TxBench b(minutes * 60 + 60);
  ASSERT_EQ(b.missing, "");
  FmTrace trace{b.m()};
  const std::string line = "CQ CQ DE K1ABC K1ABC PSE K 0123456789 ./?+-=";   // 45 characters
  const double line_ms = 45 * 560;
  int lines = 0;
  for (double t = 0; t < minutes * 60000.0; t += line_ms + 200, ++lines) b.tm->at(t, line);
  b.tm->at(minutes * 60000.0, key::Esc);
  std::uint64_t t0 = b.m().now();
  EXPECT_EQ(run_until_end(*b.tm, [&] { mthell(1); }), -1);
  const std::vector<std::int16_t>& s = b.samples();
  // one sample every 1193181 / 49716 clocks, none lost or gained
  EXPECT_EQ(s.size(), b.m().now() * kTxRate / pc::kClockHz + 1);
  EXPECT_GT(clocks_ms(b.m().now() - t0), minutes * 60000.0);

  int full = 0;
  for (std::int16_t v : s) full = std::max(full, std::abs(int(v)));
  ASSERT_GT(full, 1000);
  auto peak16 = [&](std::size_t from, std::size_t n) {
    int p = 0;
    for (std::size_t i = from; i < from + n && i < s.size(); ++i) p = std::max(p, std::abs(int(s[i])));
    return p;
  };
  auto jump = [&](std::size_t from, std::size_t to) {
    int j = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < s.size(); ++i)
      j = std::max(j, std::abs(int(s[i]) - int(s[i - 1])));
    return j;
  };

  // The tones one by one: level (0x43), F-number (0xA0) and key (0xB0)
  // writes. Each tone's level step must sit on the sample its write maps to.
  struct Tone {
    std::size_t level, freq, end;   // samples of its 0x43 and 0xA0 writes, and of the next tone
    bool loud;
    std::uint16_t bf;
  };
  std::vector<Tone> tones;
  for (std::size_t i = 0; i + 2 < trace.log.size(); ++i) {
    const auto& w = trace.log[i];
    if (w.reg != 0x43) continue;
    ASSERT_EQ(trace.log[i + 1].reg, 0xA0);
    ASSERT_EQ(trace.log[i + 2].reg, 0xB0);
    ASSERT_TRUE(trace.log[i + 2].v & 0x20) << "keyed off at " << clocks_ms(w.t) << " ms";
    if (!tones.empty()) tones.back().end = sample_of(w.t);
    tones.push_back({sample_of(w.t), sample_of(trace.log[i + 1].t), s.size(), (w.v & 0x3F) == 0,
                     std::uint16_t((trace.log[i + 2].v & 0x1F) << 8 | trace.log[i + 1].v)});
  }
  ASSERT_GT(tones.size(), std::size_t(minutes) * 1000);

  // the sample-to-sample steps of the steady tones: the chip's own
  int steady = 0;
  for (const Tone& t : tones)
    if (t.loud) steady = std::max(steady, jump(t.freq + 10, t.end - 10));
  EXPECT_LT(steady, full * 2 * M_PI * 1010 / kTxRate * 1.05);

  int edges = 0, on_sample = 0, bad_edges = 0, bad_tones = 0, clicks = 0, gaps = 0;
  for (std::size_t i = 1; i < tones.size(); ++i) {
    const Tone &p = tones[i - 1], &t = tones[i];
    std::size_t n = t.level;
    if (p.loud != t.loud && n > kPeriod) {
      ++edges;
      // from faint to full (or back) on the write's own sample
      int before = peak16(n - kPeriod, kPeriod), after = peak16(n + 1, kPeriod);
      bool ok = t.loud ? before < full / 50 && after > full * 97 / 100 : before > full * 97 / 100 && after < full / 50;
      // The chip takes a new level half on the write's sample and whole on
      // the next, so the sample before a rise and the one after a fall are
      // still faint, and the write's own sample mostly shows the step (not
      // where the sine is near zero).
      ok = ok && std::abs(int(s[t.loud ? n - 1 : n + 1])) < full / 50;
      if (std::abs(int(s[n])) > full / 50) ++on_sample;
      if (!ok && ++bad_edges <= 5) ADD_FAILURE() << "level step of the tone at sample " << n << ": " << before << " then " << after;
      // the step itself is the chip's total-level change, one sample long
      if (jump(n - 3, n + 4) > full + steady && ++clicks <= 5) ADD_FAILURE() << "click at sample " << n;
    } else if (p.loud && t.loud && jump(t.freq - 3, t.freq + 4) > steady + 1 && ++clicks <= 5) {
      // a change of pitch keeps the phase: no step beyond a steady tone's
      ADD_FAILURE() << "click at the pitch change at sample " << t.freq;
    }
    if (!t.loud || t.end - t.freq < 100) continue;
    // the pitch inside each dot is its own; full level throughout
    std::size_t len = t.end - t.freq, from = t.freq + len / 7;
    Audio dot;
    dot.rate = kTxRate;
    for (std::size_t k = from; k < t.end - len / 7; ++k) dot.samples.push_back(float(s[k]) / 32768.0f);
    double hz = zero_crossing_hz(dot, 0, dot.samples.size());
    if (std::fabs(hz - chip_hz(t.bf)) > 0.5 && ++bad_tones <= 5)
      ADD_FAILURE() << "tone at sample " << t.freq << " sounds " << hz << " Hz for " << chip_hz(t.bf);
    for (std::size_t k = t.level + 2; k + kPeriod <= t.end - 1; k += kPeriod)
      if (peak16(k, kPeriod) < full * 97 / 100 && ++gaps <= 5) ADD_FAILURE() << "dip in the dot at sample " << k;
  }
  EXPECT_GT(edges, minutes * 120);
  EXPECT_GT(on_sample, edges * 9 / 10);
  EXPECT_EQ(bad_edges + bad_tones + clicks + gaps, 0);
  // never silent once the first rest tone has risen
  std::size_t first = sample_of(trace.log.front().t) + std::size_t(ms_samples(10)), zeros = 0, longest = 0;
  for (std::size_t k = first; k < s.size(); ++k) {
    zeros = s[k] == 0 ? zeros + 1 : 0;
    longest = std::max(longest, zeros);
  }
  EXPECT_LT(longest, 5u);
  EXPECT_GT(lines, 0);
}
