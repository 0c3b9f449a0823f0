// The Sound Blaster module on the emulated SB16: the card search, the DSP's
// direct ADC, the mixer and the sample ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/pc/pit.h"
#include "platform/pc/sb16.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

// Everything but the base and the source stays at the Config defaults. With rx left null the test
// supplies no input of its own.
pc::Config card_at(std::uint16_t base, std::shared_ptr<pc::RxSource> rx = nullptr) {
  pc::Config c;
  c.sb_base = base;
  c.rx = std::move(rx);
  return c;
}

// Something at a base that is not a DSP: port 0 answers, and the DSP's
// read status says a byte waits only at the attempt `ready_at` (0: never),
// with 0xAA then.
struct NotADsp : pc::Device {
  std::uint16_t base;
  long ready_at;
  long attempts = 0, resets = 0;
  NotADsp(std::uint16_t b, long r) : base(b), ready_at(r) {}
  std::uint8_t in(std::uint16_t port, std::uint64_t) override {
    // The counter goes up before the comparison, so attempts count from 1 and a ready_at of 0
    // never matches. The ready bit shows at that one read only, and a poll after it sees 0x00
    // again.
    if (port == base + 0xE) return ++attempts == ready_at ? 0x80 : 0x00;
    if (port == base + 0xA) return 0xAA;
    return 0x00;
  }
  void out(std::uint16_t port, std::uint8_t v, std::uint64_t) override {
    // Only the 1 that starts a reset pulse is counted, so a pulse of 1 then 0 is one reset.
    if (port == base + 0x6 && v == 1) ++resets;
  }
};

// A source that hands out a given sequence of ADC bytes, one per read.
struct Sequence : pc::RxSource {
  std::vector<int> bytes;
  std::size_t next = 0;
  float at(std::uint64_t) override {
    // A sequence that has run out, or was never filled, reads as 128, which is silence.
    int v = next < bytes.size() ? bytes[next++] : 128;
    // This inverts the ADC's 128 + 127x, so a listed byte comes back unchanged: 20 becomes
    // -108/127 and reads as 20 again. Byte 0 needs a level slightly below -1.
    return float((v - 128) / 127.0);
  }
};

// A constant level.
struct Level : pc::RxSource {
  float x = 0;
  float at(std::uint64_t) override { return x; }
};


}  // namespace

// An empty base reads 0xFF at its port 0, and the search must pass it by without writing there.
// The two writes to 0x246 are the reset pulse at the base where the card is.
TEST(CardSearch, CardAt0x240AndNothingAt0x220) {
  TestMachine tm(card_at(0x240));
  std::vector<std::uint16_t> written;
  tm.m().on_port_write = [&](std::uint16_t port, std::uint8_t, std::uint64_t) { written.push_back(port); };
  EXPECT_EQ(portin8(0x220), 0xFF);
  initdsp();
  EXPECT_EQ(iobase, 0x240);
  for (std::uint16_t p : written) EXPECT_TRUE(p < 0x220 || p > 0x22F) << "port " << std::hex << p << " touched";
  EXPECT_EQ(written, (std::vector<std::uint16_t>{0x246, 0x246}));
}

// The fake answers port 0 with 0x00 instead of 0xFF, so the search takes the base for occupied,
// resets it once and polls it to the limit before it goes on to the real card at 0x260.
TEST(CardSearch, SomethingThatNeverAnswersIsGivenUpAfter65000Attempts) {
  TestMachine tm(card_at(0x260));
  NotADsp other(0x220, 0);
  tm.m().map(0x220, 0x22F, &other);
  initdsp();
  EXPECT_EQ(iobase, 0x260);
  EXPECT_EQ(other.resets, 1);
  EXPECT_EQ(other.attempts, 65000);
}

TEST(CardSearch, TheAnswerAtTheLastAttemptStillCounts) {
  struct Case {
    long ready_at;
    std::uint16_t want;
  };
  // The real card sits at 0x280 in each case. An answer at attempt 65000 still makes the search
  // stop at 0x220; one at 65001 comes a read too late and the search ends at 0x280.
  for (Case c : {Case{65000, 0x220}, Case{65001, 0x280}, Case{1, 0x220}}) {
    TestMachine tm(card_at(0x280));
    NotADsp late(0x220, c.ready_at);
    tm.m().map(0x220, 0x22F, &late);
    initdsp();
    EXPECT_EQ(iobase, c.want) << "0xAA at attempt " << c.ready_at;
  }
}

TEST(CardSearch, TheDspAnswersAfterItsResetPulse) {
  TestMachine tm(card_at(0x220));
  EXPECT_FALSE(portin8(0x22E) & 0x80) << "nothing waits before the reset";
  portout8(0x226, 1);
  portout8(0x226, 0);
  // The wait is timed from after the write of 0, the end of the pulse, because the answer is due
  // kResetClocks after that. The poll limit below keeps a silent DSP from hanging the test.
  std::uint64_t low = tm.m().now();
  int polls = 0;
  while (!(portin8(0x22E) & 0x80)) ASSERT_LT(++polls, 1000);
  EXPECT_GE(tm.m().now() - low, pc::Sb16::kResetClocks);
  EXPECT_EQ(portin8(0x22A), 0xAA);
  EXPECT_FALSE(portin8(0x22E) & 0x80) << "one answer only";
}

TEST(CardSearch, NoCardEndsTheProgram) {
  pc::Config c;
  c.card = false;
  TestMachine tm(c);
  // The key has to be queued first, since the search waits for one before it ends the program with
  // status 1.
  tm.type({key::Enter});
  EXPECT_EQ(run_until_end(tm, [] { initdsp(); }), 1);
  EXPECT_TRUE(tm.m().keyboard().empty()) << "the key was taken";
}

TEST(CardStartUp, WithoutACardTheMessagesThenStatus1) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--card", "none", "--keys", "q"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Sound Blaster not detected\nHit any key to exit");
  EXPECT_TRUE(d.exists("DEFAULT.TXT")) << "the settings were made before the search";
}

// The directory starts without a settings file, so the first keys answer the call sign prompt and
// the 8 then leaves the menu.
TEST(CardStartUp, ACardAtAnotherBaseIsFound) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--sb-base", "0x240", "--keys", "g4abc\\n8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("not detected"), std::string::npos);
  EXPECT_NE(r.out.find("8. Exit Program."), std::string::npos);
}

TEST(Adc, FullScaleSamplesReadAs128Plus127X) {
  auto level = std::make_shared<Level>();
  TestMachine tm(card_at(0x220, level));
  initdsp();
  struct Case {
    float x;
    int want;
  };
  // The offset is added before rounding, and halves go up: 0.5 gives 191.5 and reads 192, -0.5
  // gives 64.5 and reads 65. Values outside 0 to 255 are clamped, as -2.0 shows with -126 read as
  // 0.
  const Case cases[] = {{0.0f, 128},   {0.5f, 192},  {-0.5f, 65},   {-1.0f, 1},   {0.999f, 255},
                        {0.25f, 160},  {1.5f, 255},  {-2.0f, 0},    {0.004f, 129}, {-0.004f, 127}};
  for (const Case& c : cases) {
    level->x = c.x;
    dspwrite(0x20);
    EXPECT_EQ(dspread(), c.want) << "x = " << c.x;
  }
}

TEST(Adc, MicrophoneLevelScalesTheInput) {
  auto level = std::make_shared<Level>();
  level->x = 0.5f;
  TestMachine tm(card_at(0x220, level));
  initdsp();
  EXPECT_EQ(mixerread(0x3A), 0xF8) << "0 dB at power-on";
  EXPECT_EQ(mixerread(0x43), 0x01) << "AGC off at power-on";
  struct Case {
    std::uint8_t reg;
    int want;
  };
  // 62 - 2L dB below full: 0xE8 is -4 dB, 0xC8 -12 dB, 0x00 -62 dB
  const Case cases[] = {{0xF8, 192}, {0xE8, 168}, {0xC8, 144}, {0x00, 128}};
  // The level L is in bits 7 to 3. For 0xE8 it is 29, so 4 dB down: 63.5 * 0.631 is about 40, and
  // 128 + 40 reads 168.
  for (const Case& c : cases) {
    mixerwrite(0x3A, c.reg);
    dspwrite(0x20);
    EXPECT_EQ(dspread(), c.want) << "mic " << std::hex << int(c.reg);
  }
}

TEST(Adc, AgcBringsQuietAndLoudInputsTowardsHalfScale) {
  struct Case {
    double amplitude;
    double low, high;   // the peak after two seconds, as a fraction of full scale
  };
  // The gain stops at +20 dB, a factor of 10, so 0.03 only reaches about 0.3. The other two have
  // gain to spare and settle near one half, 0.2 by going up and 0.9 by coming down.
  for (Case c : {Case{0.03, 0.28, 0.32}, Case{0.2, 0.45, 0.55}, Case{0.9, 0.45, 0.6}}) {
    pc::Config cfg = card_at(0x220);
    struct Sine : pc::RxSource {
      double a;
      float at(std::uint64_t t) override { return float(a * std::sin(2 * M_PI * 1000.0 * double(t) / 1193181.0)); }
    };
    auto s = std::make_shared<Sine>();
    s->a = c.amplitude;
    cfg.rx = s;
    TestMachine tm(cfg);
    initdsp();
    mixerwrite(0x43, 0x00);   // AGC on
    int peak = 0;
    for (int i = 0; i < 2 * 5000; ++i) {
      tm.m().delay_ms(0);
      tm.m().cost_us(199);
      dspwrite(0x20);
      int v = dspread();
      // Only the last 999 of the 10000 samples count, when the gain has had nearly two seconds to
      // settle.
      if (i > 9000) peak = std::max(peak, std::abs(v - 128));
    }
    EXPECT_GE(peak / 127.0, c.low) << "amplitude " << c.amplitude;
    EXPECT_LE(peak / 127.0, c.high) << "amplitude " << c.amplitude;
  }
}

// Samples no file should hold: beyond any scale they are full scale (clamped
// before rounding), and a NaN is silence.
TEST(Adc, InfiniteHugeAndNanSamples) {
  auto level = std::make_shared<Level>();
  TestMachine tm(card_at(0x220, level));
  initdsp();
  struct Case {
    float x;
    int want;
  };
  const Case cases[] = {{INFINITY, 255}, {1e30f, 255}, {3e9f, 255}, {-INFINITY, 0},
                        {-1e30f, 0},     {NAN, 128},   {-NAN, 128}};
  // The cases share one machine, so with the AGC on an infinite sample must not spoil the gain for
  // the samples that follow it.
  for (bool agc : {false, true}) {
    mixerwrite(0x43, agc ? 0x00 : 0x01);
    for (const Case& c : cases) {
      level->x = c.x;
      dspwrite(0x20);
      EXPECT_EQ(dspread(), c.want) << "x = " << c.x << (agc ? " with the AGC" : "");
    }
  }
}

// A NaN sample is not heard by the AGC: its gain goes on following the
// signal instead of sticking at +20 dB.
TEST(Adc, AgcIgnoresNanSamples) {
  struct Sine : pc::RxSource {
    // These defaults make an empty window: no time is both at or after nan_from and before nan_to,
    // so the source is a plain sine until the test sets them.
    std::uint64_t nan_from = ~0ull, nan_to = 0;
    float at(std::uint64_t t) override {
      if (t >= nan_from && t < nan_to) return NAN;
      return float(0.9 * std::sin(2 * M_PI * 1000.0 * double(t) / 1193181.0));
    }
  };
  auto s = std::make_shared<Sine>();
  TestMachine tm(card_at(0x220, s));
  initdsp();
  mixerwrite(0x43, 0x00);   // AGC on
  auto peak_over = [&](int samples) {
    int peak = 0;
    for (int i = 0; i < samples; ++i) {
      tm.m().cost_us(199);
      dspwrite(0x20);
      int v = dspread();
      // The first half of the samples is left out so that the gain can settle before the peak is
      // taken.
      if (i > samples / 2) peak = std::max(peak, std::abs(v - 128));
    }
    return peak;
  };
  int before = peak_over(10000);
  s->nan_from = tm.m().now();
  s->nan_to = s->nan_from + 1193181 / 10;   // 100 ms of NaN
  // 400 samples take about 80 ms and stay inside the 100 ms window. The rest of the NaNs falls in
  // the first half of the next run, which the peak leaves out.
  int during = peak_over(400);
  int after = peak_over(5000);
  EXPECT_EQ(during, 0) << "NaN reads as 128";
  EXPECT_NEAR(after, before, 8) << "the gain is where the signal left it";
  // At +20 dB the 0.9 sine would clip and peak at 127 or more.
  EXPECT_LT(after, 100) << "not stuck at +20 dB";
}

TEST(Mixer, RegistersReadBackAndPowerOnValues) {
  TestMachine tm(card_at(0x220));
  initdsp();
  struct Case {
    int reg, power_on;
  };
  const Case power_on[] = {{0x30, 0xC0}, {0x31, 0xC0}, {0x34, 0xC0}, {0x35, 0xC0}, {0x3A, 0xF8}, {0x3B, 0x00},
                           {0x3C, 0x1F}, {0x3D, 0x15}, {0x3E, 0x0B}, {0x43, 0x01}, {0x44, 0x80}, {0x47, 0x80}};
  for (const Case& c : power_on) EXPECT_EQ(mixerread(std::uint8_t(c.reg)), c.power_on) << std::hex << c.reg;
  // The pattern gives each of the 24 registers a different byte, so a write that lands in a
  // neighbour shows. It also differs from the power-on values, so the check after the reset proves
  // that they were restored.
  for (int r = 0x30; r <= 0x47; ++r) mixerwrite(std::uint8_t(r), std::uint8_t(r * 7 + 1));
  for (int r = 0x30; r <= 0x47; ++r) EXPECT_EQ(mixerread(std::uint8_t(r)), std::uint8_t(r * 7 + 1)) << std::hex << r;
  mixerwrite(0x00, 0x00);   // mixer reset
  for (const Case& c : power_on) EXPECT_EQ(mixerread(std::uint8_t(c.reg)), c.power_on) << "after reset " << std::hex << c.reg;
}

class Ring : public ::testing::Test {
 protected:
  Ring() : seq(std::make_shared<Sequence>()), tm(card_at(0x220, seq)) {
    initdsp();
    // The ring indices are globals and outlive a test, so each test sets them back to an empty
    // ring.
    inbuf = 0;
    outbuf = 0;
  }
  // seq must stay declared before tm: members are initialised in this order, and the machine's
  // configuration takes seq.
  std::shared_ptr<Sequence> seq;
  TestMachine tm;
};

// outbuf is where sampler() stores and inbuf is where getdat() reads. Both use the slot first and
// step afterwards, so slot 4095 is filled before the index goes to 0.
TEST_F(Ring, IndicesWrapAt4095) {
  seq->bytes = {10, 20, 30};
  inbuf = 4095;
  outbuf = 4095;
  sampler();
  EXPECT_EQ(outbuf, 0);
  EXPECT_EQ(indat[4095], 10);
  sampler();
  EXPECT_EQ(outbuf, 1);
  EXPECT_EQ(getdat(), 10);
  EXPECT_EQ(inbuf, 0);
  EXPECT_EQ(getdat(), 20);
  EXPECT_EQ(inbuf, 1);
}

TEST_F(Ring, SamplesComeOutOnceInOrderAsBytes) {
  // The step of 37 is odd, so the values run through all 256 bytes. Those above 127, such as 148
  // for sample 4, would come out negative if they were read as signed.
  for (int i = 0; i < 600; ++i) seq->bytes.push_back((i * 37) % 256);
  for (int i = 0; i < 600; ++i) sampler();
  for (int i = 0; i < 600; ++i) ASSERT_EQ(getdat(), (i * 37) % 256) << "sample " << i;
  EXPECT_EQ(inbuf, outbuf);
}

// 4096 unread samples make the ring look empty: getdat waits for the next
// interrupt's sample, and the 4096 are lost.
TEST_F(Ring, AFullTurnLooksEmpty) {
  // The old samples stay below 200, so 222 can only be the one the interrupt brings.
  for (int i = 0; i < 4096; ++i) seq->bytes.push_back(i % 200);
  seq->bytes.push_back(222);
  for (int i = 0; i < 4096; ++i) sampler();
  EXPECT_EQ(outbuf, inbuf);
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, sampler);
  // The edge has to be read before getdat(), which moves the machine's time past it.
  std::uint64_t edge = tm.m().pit().next_edge();
  std::uint64_t t0 = tm.m().now();
  EXPECT_EQ(getdat(), 222);
  EXPECT_GE(tm.m().now(), edge) << "the wait lasted until the interrupt";
  // 1193181 / 5000 gives a period of about 238 clocks; the limit leaves a little room for the
  // interrupt itself.
  EXPECT_LT(tm.m().now() - t0, 250u) << "one interrupt period at most";
  RESETTIMER();
}

TEST_F(Ring, TheWaitSleepsUntilTheNextInterrupt) {
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, sampler);
  std::uint64_t accesses = tm.m().port_accesses();
  // Nothing is stored beforehand, so the samples have to come from the timer interrupt. A wait
  // that polled a port would soon exceed the 25100 accesses allowed.
  for (int i = 0; i < 5000; ++i) getdat();
  RESETTIMER();
  // four DSP accesses and the end-of-interrupt per sample, a few more for
  // the BIOS ticks and the timer set-up: the wait itself reads no port
  EXPECT_LT(tm.m().port_accesses() - accesses, 5000u * 5 + 100);
}
