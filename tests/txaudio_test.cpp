// The card's output on the emulated devices: FM tones, the speaker and the
// mixer levels in the TX samples, sample-exact in machine time.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hw/fm.h"
#include "hw/sb.h"
#include "platform/dos.h"
#include "platform/host/audio_io.h"
#include "platform/pc/opl2.h"
#include "platform/host/rxsynth.h"
#include "platform/pc/txmix.h"
#include "tests/audio.h"
#include "tests/fm_log.h"
#include "tests/helpers.h"

extern "C" {
#include <adplug/nukedopl.h>
}

using namespace testing_hw;

namespace {

struct MemorySink : pc::AudioSink {
  std::vector<std::int16_t> s;
  bool closed = false;
  void write(const std::int16_t* p, std::size_t n) override { s.insert(s.end(), p, p + n); }
  void close() override { closed = true; }
};

// A machine whose TX goes to memory, with the card found and the chip loaded.
struct TxBench {
  std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
  std::unique_ptr<TestMachine> tm;
  explicit TxBench(pc::Config cfg = {}) {
    cfg.tx = sink;
    tm = std::make_unique<TestMachine>(cfg);
    initdsp();
    fm_setup();
  }
  pc::Machine& m() { return tm->m(); }
  Audio audio() {
    m().tx()->finish(m().now());
    Audio a;
    a.rate = pc::kTxRate;
    for (std::int16_t v : sink->s) a.samples.push_back(float(v) / 32768.0f);
    return a;
  }
};

std::size_t first_nonzero(const Audio& a, std::size_t from = 0) {
  for (std::size_t i = from; i < a.samples.size(); ++i)
    if (a.samples[i] != 0) return i;
  return a.samples.size();
}

}  // namespace

// A TX WAV of one second of 850 Hz: the chip's pitch for F-number 557 at
// block 5, from the sample of the key-on.
TEST(FmSound, ToneHasTheChipsFrequencyAndStartsOnItsSample) {
  struct Case {
    const char* what;
    std::uint8_t carrier_attack;
  };
  // the sine patch's attack rate 8 rises over a millisecond or two; an
  // instant attack shows the first sound itself
  for (Case c : {Case{"sine patch", 0x8F}, Case{"instant attack", 0xFF}}) {
    ScratchDir d;
    std::string error;
    pc::Config cfg;
    cfg.tx = host::make_tx_sink(d.file("tx.wav"), 0, error);
    ASSERT_TRUE(cfg.tx) << error;
    std::uint64_t t_on = 0;
    {
      TestMachine tm(cfg);
      initdsp();
      fm_setup();
      PATCH p = *FM_GET_PATCH_SINE();
      p.att_dec[1] = c.carrier_attack;
      FM_LOAD_PATCH(0, &p);
      tm.m().delay_ms(50);
      FmLog log(tm.m());
      ASSERT_EQ(FM_PLAY_TONE(0, 850, 63), 1);
      for (const FmWrite& w : log.writes)
        if (w.reg == 0xB0 && t_on == 0) t_on = w.t;
      tm.m().delay_ms(1000);
      FM_STOP_TONE(0);
      tm.m().delay_ms(300);
      tm.m().tx()->finish(tm.m().now());
      cfg.tx->close();
    }
    Audio a = read_audio(d.file("tx.wav"));
    ASSERT_EQ(a.rate, 49716) << c.what;
    double at = double(t_on) * pc::kTxRate / double(pc::kClockHz);
    std::size_t onset = first_nonzero(a);
    if (c.carrier_attack == 0xFF)
      EXPECT_LE(std::fabs(double(onset) - at), 1.0) << c.what << ": key-on at sample " << at << ", sound from " << onset;
    else
      EXPECT_GE(double(onset), at - 1.0) << c.what << ": nothing before the key-on";
    double want = 557.0 * 49716.0 / 32768.0;   // about 845.1 Hz
    double got = zero_crossing_hz(a, onset + 5000, 40000);
    EXPECT_NEAR(got, want, 0.05) << c.what;
    EXPECT_GT(tone_power(a, want, onset + 5000, 40000), 100 * tone_power(a, 850 + 40, onset + 5000, 40000));
    // keyed off after a second: the release dies away within the 300 ms
    std::size_t off = std::size_t(at + 49716);
    EXPECT_GT(tone_power(a, want, off - 2000, 2000), 1e-5) << c.what;
    EXPECT_LT(tone_power(a, want, a.samples.size() - 2000, 2000), 1e-8) << c.what;
  }
}

// Every register write is heard from the first sample at or after its
// machine time: a chip of our own, fed the same writes at those samples,
// gives the same output sample for sample.
TEST(FmSound, WritesTakeEffectAtTheirSample) {
  auto sink = std::make_shared<MemorySink>();
  pc::Config cfg;
  cfg.tx = sink;
  TestMachine tm(cfg);
  FmLog log(tm.m());
  const std::vector<FmWrite>& writes = log.writes;
  initdsp();
  fm_setup();
  for (std::uint8_t r : {0x30, 0x31, 0x34, 0x35}) mixerwrite(r, 0xF8);   // 0 dB: the chip as it is
  tm.m().delay_ms(7);
  FM_PLAY_TONE(0, 850, 63);
  tm.m().delay_ms(123);
  FM_PLAY_TONE(0, 1010, 50);
  tm.m().delay_ms(77);
  FM_STOP_TONE(0);
  tm.m().delay_ms(50);
  tm.m().tx()->finish(tm.m().now());

  opl3_chip chip;
  OPL3_Reset(&chip, pc::kTxRate);
  std::size_t w = 0;
  std::size_t differ = 0;
  for (std::size_t n = 0; n < sink->s.size(); ++n) {
    while (w < writes.size() && pc::TxMix::sample_time(n) >= writes[w].t) {
      if (writes[w].reg != 0x04) OPL3_WriteReg(&chip, writes[w].reg, writes[w].v);
      ++w;
    }
    std::int16_t buf[2];
    OPL3_Generate(&chip, buf);
    long want = std::lround((int(buf[0]) + int(buf[1])) / 2 * pc::TxMix::kChipGain);
    want = std::clamp(want, -32768L, 32767L);
    if (sink->s[n] != want && differ++ < 5) ADD_FAILURE() << "sample " << n << ": " << sink->s[n] << " not " << want;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(*std::max_element(sink->s.begin(), sink->s.end()), 10000) << "the tone is loud at 0 dB";
}

// The FM and master levels scale the chip by their dB values.
TEST(FmSound, MixerLevelsScaleTheTone) {
  struct Case {
    std::uint8_t fm, master;
    double db;   // below 0 dB on both
  };
  const Case cases[] = {{0xF8, 0xF8, 0}, {0xD0, 0xF8, -10}, {0xF8, 0xD0, -10}, {0xD0, 0xD0, -20}, {0xF8, 0x80, -30}};
  double full = 0;
  for (const Case& c : cases) {
    TxBench b;
    mixerwrite(0x34, c.fm);
    mixerwrite(0x35, c.fm);
    mixerwrite(0x30, c.master);
    mixerwrite(0x31, c.master);
    FM_PLAY_TONE(0, 850, 63);
    b.m().delay_ms(500);
    Audio a = b.audio();
    double p = tone_power(a, 845.07, a.samples.size() - 10000, 10000);
    if (c.db == 0) full = p;
    EXPECT_NEAR(10 * std::log10(p / full), c.db, 0.2) << "fm " << std::hex << int(c.fm) << " master " << int(c.master);
  }
}

// The menu's warning: one 500 Hz square-wave burst of 200 ms per bad choice.
TEST(SpeakerSound, EachBadChoiceBeepsOnceInTheWav) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--tx", "out.wav", "--keys", "g4abc\n9\n<WAIT 1s>0\n<WAIT 1s>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  Audio a = read_audio(d.file("out.wav"));
  ASSERT_EQ(a.rate, 49716);
  // bursts: runs of the speaker's level, gaps of silence
  struct Burst {
    std::size_t first, last;
  };
  std::vector<Burst> bursts;
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    if (std::fabs(a.samples[i]) < 0.2f) continue;
    if (!bursts.empty() && i - bursts.back().last < 200) bursts.back().last = i;
    else bursts.push_back({i, i});
  }
  ASSERT_EQ(bursts.size(), 2u);
  for (const Burst& b : bursts) {
    EXPECT_NEAR(double(b.last + 1 - b.first), 0.200 * 49716, 3.0);
    EXPECT_NEAR(zero_crossing_hz(a, b.first, b.last - b.first), 1193181.0 / 2386, 0.5);
    EXPECT_NEAR(std::fabs(a.samples[b.first + 10]), pc::TxMix::kSpeakerLevel, 0.01) << "a square wave";
  }
  EXPECT_NEAR(double(bursts[1].first - bursts[0].first) / 49716, 1.0, 0.05);
}

// The WAV holds the whole run, silence included, and is whole at every end.
TEST(TxWav, WholeAtEveryEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    double seconds_at_least;
  };
  const Case cases[] = {
      {"item 8", {"--keys", "g4abc\n<WAIT 2s>8\n"}, 0, 2.0},
      {"script used up", {"--keys", "g4abc\n<WAIT 1s>"}, 3, 1.0},
      {"time limit", {"--max-seconds", "3", "--keys", "g4abc\n4\n<WAIT 10s>8\n"}, 124, 3.0},
      {"no card", {"--card", "none", "--keys", "<WAIT 500ms>q"}, 1, 0.5},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--tx", "out.wav"});
    RunResult r = run_hellwave(d, args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    Audio a = read_audio(d.file("out.wav"));
    EXPECT_EQ(a.rate, 49716) << c.what;
    EXPECT_GE(double(a.samples.size()) / 49716, c.seconds_at_least) << c.what;
    EXPECT_LE(double(a.samples.size()) / 49716, c.seconds_at_least + 0.5) << c.what;
    EXPECT_FALSE(d.exists("out.wav.part")) << c.what;
  }
}

TEST(TxWav, SameRunSameFile) {
  ScratchDir a, b;
  std::vector<std::string> args{"--tx", "out.wav", "--keys", "g4abc\n4\n9\n8\n"};
  ASSERT_EQ(run_hellwave(a, args).status, 0);
  ASSERT_EQ(run_hellwave(b, args).status, 0);
  std::string wa = a.read("out.wav");
  EXPECT_GT(wa.size(), 44u + 2 * 49716);
  EXPECT_TRUE(wa == b.read("out.wav"));
}

TEST(TxWav, UnwritablePathIsRefused) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--tx", "no/such/dir/out.wav", "--keys", "8\n"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--tx"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no/such/dir/out.wav"), std::string::npos) << r.err;
}

// Audio files as what the card hears: any rate and channel count, mixed to
// mono and read at machine time, silence after the end.
TEST(RxSource, AudioFilesAtAnyRate) {
  ScratchDir d;
  struct Case {
    int rate, channels;
  };
  for (Case c : {Case{8000, 1}, Case{44100, 2}, Case{48000, 1}, Case{11025, 3}}) {
    std::string path = d.file("in.wav");
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // 0.5 s of a 1000 Hz sine at 0.6 in channel 0, its negative in 1 (so a
    // stereo mix cancels), the same sine in 2
    std::vector<float> frames;
    for (int i = 0; i < c.rate / 2; ++i) {
      float v = float(0.6 * std::sin(2 * M_PI * 1000.0 * i / c.rate));
      for (int ch = 0; ch < c.channels; ++ch) frames.push_back(ch == 1 ? -v : v);
    }
    sf_writef_float(f, frames.data(), c.rate / 2);
    sf_close(f);
    std::string error;
    auto src = host::make_rx_source(path, error);
    ASSERT_TRUE(src) << error;
    double want = c.channels == 1 ? 0.6 : c.channels == 2 ? 0.0 : 0.2;
    // a quarter period in: the peak
    std::uint64_t t = std::uint64_t(0.25 * 1193181 + 1193181 / 4000);
    EXPECT_NEAR(src->at(t), want, 0.01) << c.rate << " Hz, " << c.channels << " channels";
    EXPECT_EQ(src->at(1193181), 0.0f) << "silence after the end";
    EXPECT_EQ(src->at(100ull * 1193181), 0.0f);
  }
}

TEST(RxSource, NamedSourcesAndRefusals) {
  std::string error;
  auto s = host::make_rx_source("silence", error);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->at(12345), 0.0f);
  s = host::make_rx_source("tone:1000", error);
  ASSERT_TRUE(s) << error;
  EXPECT_NEAR(s->at(1193181 / 4000), 0.5, 1e-3);
  EXPECT_TRUE(host::make_rx_source("demo", error));
  struct Case {
    const char* what;
    const char* names;
  };
  for (Case c : {Case{"tone:", "tone"}, Case{"tone:abc", "abc"}, Case{"tone:-5", "-5"}, Case{"nothing.wav", "nothing.wav"}}) {
    error.clear();
    EXPECT_FALSE(host::make_rx_source(c.what, error)) << c.what;
    EXPECT_NE(error.find(c.names), std::string::npos) << c.what << ": " << error;
  }
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--rx", "missing.flac", "--keys", "8\n"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("missing.flac"), std::string::npos) << r.err;
}

// The demo's painted line: the tone of a row sounds while its dot is set.
TEST(RxSource, DemoPaintsItsTextInTones) {
  host::DemoSource demo;
  Audio a;
  a.rate = 8000;
  double secs = 14 * 7 * host::DemoSource::kColumnS;
  for (int i = 0; i < int(secs * 8000); ++i) a.samples.push_back(demo.at(std::uint64_t(i) * 1193181 / 8000));
  std::size_t col_n = std::size_t(host::DemoSource::kColumnS * 8000);
  int right = 0, total = 0;
  for (int col = 0; col < 14 * 7; ++col) {
    for (int row = 0; row < 7; ++row) {
      double hz = host::DemoSource::kTextBaseHz + host::DemoSource::kTextStepHz * row;
      // the sweep (300 to 2400 Hz in 20 s) crosses the text's tones once
      double sweep_hz = 300 + 105 * (col + 0.5) * host::DemoSource::kColumnS;
      if (std::fabs(sweep_hz - hz) < 60) continue;
      double p = tone_power(a, hz, std::size_t(col) * col_n + 160, col_n - 320);
      bool on = p > 0.0002;
      right += on == host::DemoSource::dot(col, row);
      ++total;
    }
  }
  EXPECT_EQ(right, total);
  EXPECT_TRUE(host::DemoSource::dot(0, 0) && host::DemoSource::dot(0, 6) && !host::DemoSource::dot(5, 0)) << "H's left stroke";
}

// The tones and the demo take their sines from a table and wrap the text's
// position without fmod: every sample must still be the very float of the
// plain formulas, written out here as they read without those short cuts.
namespace plain {
constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint64_t kC = 1193181;
double turns(std::uint64_t hz, std::uint64_t t) { return double((hz * (t % kC)) % kC) / double(kC); }
float tone(double hz, std::uint64_t t) {
  double ph = hz == std::floor(hz) && hz >= 0 && hz < 1e9 ? turns(std::uint64_t(hz), t)
                                                          : std::fmod(hz * (double(t) / double(kC)), 1.0);
  return float(0.5 * std::sin(kTwoPi * ph));
}
float demo(std::uint64_t t) {
  using D = host::DemoSource;
  double s = 0.08 * std::sin(kTwoPi * turns(600, t)) + 0.05 * std::sin(kTwoPi * turns(1200, t)) +
             0.03 * std::sin(kTwoPi * turns(2000, t));
  double tau = double(t % (20 * kC)) / double(kC);
  s += 0.04 * std::sin(kTwoPi * (300 * tau + 2100 * tau * tau / 40));
  std::uint64_t x = t * 0x9E3779B97F4A7C15ull;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  s += 0.03 * (double(x >> 11) / double(1ull << 52) - 1.0);
  int cols = 14 * 7;
  double pos = std::fmod(double(t) / double(kC) / D::kColumnS, double(cols));
  int col = int(pos);
  double within = (pos - col) * D::kColumnS;
  for (int row = 0; row < 7; ++row) {
    if (!D::dot(col, row)) continue;
    double env = 1.0;
    if (!D::dot((col + cols - 1) % cols, row) && within < 0.010) env = within / 0.010;
    if (!D::dot((col + 1) % cols, row) && D::kColumnS - within < 0.010) env = (D::kColumnS - within) / 0.010;
    s += 0.06 * env * std::sin(kTwoPi * turns(std::uint64_t(D::kTextBaseHz + D::kTextStepHz * row), t));
  }
  return float(s);
}
}  // namespace plain

TEST(RxSource, TonesAndDemoAreTheirFormulasBitForBit) {
  std::vector<std::uint64_t> times;
  // a receive run's reads: a timer tick and a few bus cycles apart
  for (std::uint64_t i = 0, t = 0; i < 200000; ++i, t += 238 + (i * 7919) % 5) times.push_back(t);
  // the text's columns begin at multiples of 0.15 s: either side of each
  // turn of the line and of a column start, early and after days
  for (std::uint64_t lap : {1ull, 2ull, 7ull, 1000ull, 100000ull, 10000000ull}) {
    std::uint64_t at = std::uint64_t(double(lap) * 98 * 0.150 * double(plain::kC));
    for (std::uint64_t d = 0; d < 400; ++d) times.push_back(at - 200 + d);
  }
  std::uint64_t rng = 12345;
  for (int i = 0; i < 100000; ++i) {
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    times.push_back(rng >> (i % 3 == 0 ? 10 : i % 3 == 1 ? 24 : 34));
  }
  host::DemoSource demo;
  host::ToneSource t1000(1000), t0(0), t1(1), tc(1193181), tbig(2386363), tfrac(1234.5);
  std::size_t diff = 0;
  for (std::uint64_t t : times) {
    auto same = [&](float a, float b) { diff += std::memcmp(&a, &b, sizeof a) != 0; };
    same(demo.at(t), plain::demo(t));
    same(t1000.at(t), plain::tone(1000, t));
    same(t0.at(t), plain::tone(0, t));
    same(t1.at(t), plain::tone(1, t));
    same(tc.at(t), plain::tone(1193181, t));
    same(tbig.at(t), plain::tone(2386363, t));
    same(tfrac.at(t), plain::tone(1234.5, t));
  }
  EXPECT_EQ(diff, 0u) << "of " << times.size() * 7 << " samples";
}

// A recording's position between two of its samples: the short cut by the
// reciprocal must give the float of the division for every fraction a
// plain recording can have (every remainder of 1193181), and for a sample
// of those with the exact rate of our own recordings and others.
TEST(RxSource, FileFractionIsTheDivisionsFloat) {
  auto check = [](std::uint64_t den, std::uint64_t rem, std::size_t& diff) {
    double d = double(den), inv = 1.0 / d;
    float a = host::rounded_fraction(rem, d, inv), b = float(double(rem) / d);
    diff += std::memcmp(&a, &b, sizeof a) != 0;
  };
  std::size_t diff = 0;
  for (std::uint64_t rem = 0; rem < 1193181; ++rem) check(1193181, rem, diff);
  std::uint64_t rng = 99;
  for (std::uint64_t den : {std::uint64_t{1193181} * 238, std::uint64_t{1193181} * 3, std::uint64_t{1193181} * 999999937}) {
    for (std::uint64_t rem : {std::uint64_t{0}, std::uint64_t{1}, den / 2, den / 3, den - 1}) check(den, rem, diff);
    for (int i = 0; i < 2000000; ++i) {
      rng = rng * 6364136223846793005ull + 1442695040888963407ull;
      check(den, (rng >> 11) % den, diff);
    }
    // the remainders nearest to half-way points between two floats, where
    // the product and the quotient can round apart
    for (int i = 0; i < 20000; ++i) {
      rng = rng * 6364136223846793005ull + 1442695040888963407ull;
      float f = float(double(rng >> 40) / double(1u << 24));
      double mid = (double(f) + double(std::nextafter(f, 1.0f))) / 2;
      int e;
      double m = std::frexp(mid, &e);   // mid = M / 2^(53 - e)
      auto big = (unsigned __int128)std::uint64_t(std::ldexp(m, 53)) * den;
      std::uint64_t rem = std::uint64_t((big + ((unsigned __int128)1 << (52 - e))) >> (53 - e));
      for (std::uint64_t r = rem - 2; r <= rem + 2; ++r)
        if (r < den) check(den, r, diff);
    }
  }
  EXPECT_EQ(diff, 0u);
}
