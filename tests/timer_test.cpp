// The timer interrupt multiplexer on the emulated 8254 and 8259: rates,
// channel periods, the chained BIOS tick and the time of day.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

// What the callbacks saw: the machine time and BIOS tick count at each call.
struct Call {
  std::uint64_t t;
  std::uint64_t bios;
};
// Global because a timer handler is a plain function without arguments. They outlive a test, so
// the fixture empties them, and a test that measures a fresh stretch clears them again.
std::vector<Call> calls0, calls1;
void record0() { calls0.push_back({pc::machine().now(), pc::machine().bios_tick_calls()}); }
void record1() { calls1.push_back({pc::machine().now(), pc::machine().bios_tick_calls()}); }

// Each test gets its own emulated machine. `tm` is built before the constructor body runs, so
// `bios` holds that machine's vector 8 as it stands before any grab, the value a reset has to
// bring back.
class Timer : public ::testing::Test {
 protected:
  Timer() {
    calls0.clear();
    calls1.clear();
    // Save08 is a global too: a routine saved by an earlier test would otherwise still be in it.
    Save08 = nullptr;
    bios = _dos_getvect(8);
  }
  pc::Machine& m() { return tm.m(); }
  std::uint32_t divisor() { return m().pit().divisor0(); }
  TestMachine tm;
  isr_t bios = nullptr;
};

}  // namespace

TEST(TimerDelay, ComputeDelay) {
  struct Case {
    unsigned tps, want;
  };
  // The result is 1193181 / tps with the remainder dropped: 5000 gives 238.6, so 238. At 18 the
  // quotient is 66287, too large for 16 bits, and the answer is 0, as it is for a rate of 0. 19 is
  // the lowest whole rate that fits.
  const Case cases[] = {{0, 0}, {18, 0}, {19, 62799}, {100, 11931}, {5000, 238}, {65535, 18}};
  for (const Case& c : cases) EXPECT_EQ(COMPUTEDELAY(tmux::uint(c.tps)), c.want) << c.tps << " a second";
}

TEST_F(Timer, GrabInstallsTheRoutineAndResetGivesTheVectorBack) {
  GRABTIMER();
  EXPECT_EQ(_dos_getvect(8), &internalHandler);
  EXPECT_EQ(Save08, bios);
  EXPECT_EQ(m().pit().loads0(), 0u) << "the divisor is not touched";
  m().delay_ms(200);
  // 200 ms is about 238636 clocks, or 3.6 periods of 65536, so at least three interrupts fall
  // inside it.
  EXPECT_GE(m().bios_tick_calls(), 3u) << "every interrupt chains to the BIOS while grabbed";
  RESETTIMER();
  EXPECT_EQ(_dos_getvect(8), bios);
  EXPECT_EQ(divisor(), 65536u);
  RESETTIMER();   // again: the same state
  EXPECT_EQ(_dos_getvect(8), bios);
}

TEST_F(Timer, AGrabWithoutResetKeepsTheBiosRoutineChained) {
  GRABTIMER();
  GRABTIMER();
  // Had the second grab saved the vector it found, Save08 would point at internalHandler itself.
  EXPECT_EQ(Save08, bios) << "the chain would call itself";
  std::uint64_t before = m().bios_tick_calls();
  m().delay_ms(1000);
  EXPECT_NEAR(double(m().bios_tick_calls() - before), 18.2, 1.0);
  RESETTIMER();
  EXPECT_EQ(_dos_getvect(8), bios);
}

TEST_F(Timer, BadChannelChangesNothing) {
  GRABTIMER();
  ASSERT_EQ(SETTIMERHANDLER(0, 5000, record0), 0);
  std::uint64_t loads = m().pit().loads0();
  TChannel before[5];
  for (int i = 0; i < 5; ++i) before[i] = Channels[i];
  // The channels are 0 to 4, so 5 is the first number out of range.
  EXPECT_EQ(SETTIMERHANDLER(5, 100, record1), -1);
  EXPECT_EQ(SETTIMERHANDLER(65535, 100, record1), -1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Channels[i].cHandler, before[i].cHandler) << "channel " << i;
    EXPECT_EQ(Channels[i].cRate, before[i].cRate) << "channel " << i;
  }
  EXPECT_EQ(m().pit().loads0(), loads);
  EXPECT_EQ(TicksPerClk, 238);
  RESETTIMER();
}

TEST_F(Timer, TwoChannelsInBothOrders) {
  struct Case {
    const char* what;
    bool fast_first;
  };
  // Fast first, the divisor is 238 from the start and the slow channel must not raise it. Slow
  // first, it begins at 11931 and must drop to 238 when the fast channel arrives.
  for (Case c : {Case{"5000 then 100", true}, Case{"100 then 5000", false}}) {
    calls0.clear();
    calls1.clear();
    GRABTIMER();
    if (c.fast_first) {
      SETTIMERHANDLER(0, 5000, record0);
      EXPECT_EQ(divisor(), 238u) << c.what;
      SETTIMERHANDLER(1, 100, record1);
    } else {
      SETTIMERHANDLER(1, 100, record1);
      EXPECT_EQ(divisor(), 11931u) << c.what;
      SETTIMERHANDLER(0, 5000, record0);
    }
    EXPECT_EQ(divisor(), 238u) << c.what;
    EXPECT_EQ(TicksPerClk, 238) << c.what;
    m().delay_ms(3000);
    RESETTIMER();

    // channel 1 is called every 50 or 51 interrupts, on average once per
    // 11931 clocks
    ASSERT_GT(calls1.size(), 250u) << c.what;
    // Counting starts at channel 1's second call, which leaves out its first period, the one that
    // began during set-up.
    std::size_t start = 0;
    while (calls0[start].t < calls1[1].t) ++start;
    std::size_t k = start;
    for (std::size_t i = 2; i < calls1.size(); ++i) {
      std::size_t n = 0;
      while (k < calls0.size() && calls0[k].t <= calls1[i].t) ++k, ++n;
      // 50 interrupts make 11900 clocks, 31 short of 11931. The shortfall adds up, so about one
      // call in eight needs a 51st interrupt.
      EXPECT_TRUE(n == 50 || n == 51) << c.what << ": " << n << " interrupts before call " << i;
    }
    // From call 1 to the last call there are size - 2 periods.
    double mean = double(calls1.back().t - calls1[1].t) / double(calls1.size() - 2);
    EXPECT_NEAR(mean, 11931.0, 2.0) << c.what;
  }
}

TEST_F(Timer, DisablingTheFastestChannelKeepsTheRate) {
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, record0);
  SETTIMERHANDLER(1, 100, record1);
  DISABLEHANDLER(0);
  // Channel 1's period is counted in interrupts of 238 clocks, and it still gets its 100 calls a
  // second with the fast channel gone.
  EXPECT_EQ(divisor(), 238u);
  std::size_t n = calls0.size();
  m().delay_ms(1000);
  EXPECT_EQ(calls0.size(), n);
  EXPECT_NEAR(double(calls1.size()), 100.0, 1.0);
  RESETTIMER();
}

TEST_F(Timer, BiosTicksInEveryThousandInterrupts) {
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, record0);
  std::uint32_t tod0 = m().bios_ticks();
  m().delay_ms(10000);
  std::uint32_t tod1 = m().bios_ticks();
  RESETTIMER();
  ASSERT_GT(calls0.size(), 50000u);
  // the BIOS call count seen at each interrupt, before its own chain
  for (std::size_t i = 0; i + 1000 < calls0.size(); i += 37) {
    // 1000 interrupts are 238000 clocks, 3.63 BIOS periods of 65536, so any such window holds
    // three or four ticks.
    std::uint64_t n = calls0[i + 1000].bios - calls0[i].bios;
    ASSERT_TRUE(n == 3 || n == 4) << n << " BIOS calls in interrupts " << i << ".." << i + 999;
  }
  // 18.2065 ticks a second of machine time, within the tick lost at the
  // speed change
  EXPECT_NEAR(double(tod1 - tod0), 182.065, 1.0);
}

TEST_F(Timer, SlowedBackHandlersRunOnceATick) {
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, record0);
  m().delay_ms(100);
  NORMTIMERSPEED();
  EXPECT_EQ(divisor(), 65536u);
  calls0.clear();
  // Taken with no machine time passing since the clear, so both counts cover the same interrupts
  // and can be compared exactly.
  std::uint64_t b0 = m().bios_tick_calls();
  m().delay_ms(2000);
  EXPECT_EQ(calls0.size(), m().bios_tick_calls() - b0);
  EXPECT_NEAR(double(calls0.size()), 36.4, 1.0);
  // The pointer difference is the call's index: call i must see exactly i more BIOS ticks than
  // call 0. This fails if a tick is skipped or doubled between two calls.
  for (const Call& c : calls0) EXPECT_EQ(c.bios, calls0[0].bios + (&c - &calls0[0])) << "just before the BIOS";
  RESETTIMER();
}

TEST_F(Timer, ALowRateIsAClockTickChannel) {
  GRABTIMER();
  SETTIMERHANDLER(2, 10, record0);
  // Ten a second would need a divisor of 119318, beyond 16 bits. A cRate of 0 marks a channel that
  // is called at every BIOS tick instead, hence 18.2 calls and not 10.
  EXPECT_EQ(Channels[2].cRate, 0);
  EXPECT_EQ(divisor(), 65536u);
  m().delay_ms(1000);
  EXPECT_NEAR(double(calls0.size()), 18.2, 1.0);
  RESETTIMER();
}

TEST_F(Timer, ChangeRateKeepsTheHandler) {
  GRABTIMER();
  CHANGERATE(3, 1000);   // no handler: nothing
  EXPECT_EQ(Channels[3].cHandler, nullptr);
  SETTIMERHANDLER(3, 1000, record0);
  CHANGERATE(3, 2000);
  EXPECT_EQ(Channels[3].cHandler, &record0);
  // 1193181 / 2000 is 596.6, cut to 596.
  EXPECT_EQ(Channels[3].cRate, 596);
  EXPECT_EQ(divisor(), 596u);
  RESETTIMER();
}

TEST_F(Timer, EveryGrabRegistersTheResetAsAnExitRoutine) {
  for (int i = 0; i < 3; ++i) {
    GRABTIMER();
    SETTIMERHANDLER(0, 5000, record0);
    m().delay_ms(10);
    RESETTIMER();
  }
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, record0);
  // Read after SETTIMERHANDLER, so that its own divisor load is not counted. Three grabs in the
  // loop and this last one make the four registrations whose resets run at exit.
  std::uint64_t loads = m().pit().loads0();
  EXPECT_EQ(run_until_end(tm, [] { dos::exit(0); }), 0);
  EXPECT_EQ(m().pit().loads0() - loads, 4u) << "one standard divisor per registration";
  EXPECT_EQ(_dos_getvect(8), bios);
  EXPECT_EQ(divisor(), 65536u);
}

TEST_F(Timer, SpeakerTone) {
  PLAYSOUND(500);
  EXPECT_TRUE(m().pit().speaker_on());
  EXPECT_EQ(m().pit().divisor2(), 2386u);
  PLAYSOUND(1000);   // already on: only the divisor
  EXPECT_EQ(m().pit().divisor2(), 1193u);
  NOSOUND();
  EXPECT_FALSE(m().pit().speaker_on());
  // 1193181 / 18 does not fit the 16-bit divisor, so the speaker, just switched off, has to stay
  // off.
  PLAYSOUND(18);
  EXPECT_FALSE(m().pit().speaker_on());
}

namespace {
std::uint64_t sampled = 0;
// Stands in for the sampler as the channel's handler, so that interrupts are counted while the
// real sampling work is still done in each.
void counting_sampler() {
  ++sampled;
  sampler();
}
}  // namespace

// A minute of receiving on the virtual clock: every interrupt samples, and
// the time of day keeps time.
TEST_F(Timer, AMinuteAtDivisor238) {
  initdsp();
  sampled = 0;
  GRABTIMER();
  std::uint32_t tod0 = m().bios_ticks();
  std::uint64_t t0 = m().now();
  SETTIMERHANDLER(0, 5000, counting_sampler);
  m().delay_ms(60000);
  std::uint64_t t1 = m().now();
  RESETTIMER();
  // 71590860 clocks at 238 apiece come to about 300802 interrupts; a single lost one is within the
  // tolerance, a steady loss is not.
  EXPECT_NEAR(double(sampled), 1193181.0 * 60 / 238, 1.0);
  // The expected ticks come from the measured clocks, about 1092 for the minute, so time spent
  // beyond the delay itself does not count as an error.
  EXPECT_NEAR(double(m().bios_ticks() - tod0), double(t1 - t0) / 65536.0, 1.0);
  EXPECT_EQ(m().pic().in_service(0), false) << "every interrupt ended";
}
