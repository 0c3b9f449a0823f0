// The FM tone generator's register writes and the OPL2 behind ports 0x388
// and 0x389.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hw/fm.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "tests/fm_log.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

using Writes = std::vector<std::pair<int, int>>;   // register, value

// Records the register writes that reach the chip's ports.
class FmPorts : public ::testing::Test {
 protected:
  // The shadow arrays are globals that outlive one test's machine, so channels 0 to 7 are zeroed
  // here; otherwise a tone from an earlier test would show up in the next key-off. The reset's own
  // writes are dropped last, so that the first take() of a test returns just what that test
  // caused.
  explicit FmPorts(pc::Config cfg = {}) : tm(cfg) {
    FM_RESET();
    for (int ch = 0; ch < 8; ++ch) fm_rB0[ch] = fm_mod_chars[ch] = fm_car_chars[ch] = fm_car_ksl[ch] = 0;
    log.writes.clear();
  }
  Writes take() { return log.take(); }
  TestMachine tm;
  // Must stay declared after tm: it hooks into that machine when built, and being destroyed first
  // it gives the port hook back while the machine still exists.
  FmLog log{tm.m()};
};

std::string show(const Writes& w) {
  std::string s;
  char buf[32];
  for (auto [r, v] : w) {
    std::snprintf(buf, sizeof buf, " %02X=%02X", r, v);
    s += buf;
  }
  return s;
}

}  // namespace

// Operator registers come in pairs, modulator then carrier three higher. Channel 3 starts the
// second group of operators at offset 8, hence 0x28 and 0x2B, while the 0xC0 register is numbered
// by channel alone, hence 0xC3.
TEST_F(FmPorts, PatchLoadOnChannelsZeroAndThree) {
  FM_LOAD_PATCH(0, FM_GET_PATCH_SINE());
  EXPECT_EQ(take(), (Writes{{0x20, 0x00}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0x00}, {0x63, 0x8F},
                            {0x80, 0x00}, {0x83, 0x08}, {0xE0, 0x00}, {0xE3, 0x00}, {0xC0, 0x00}}));
  FM_LOAD_PATCH(3, FM_GET_PATCH_SINE());
  EXPECT_EQ(take(), (Writes{{0x28, 0x00}, {0x2B, 0x21}, {0x48, 0x3F}, {0x4B, 0x00}, {0x68, 0x00}, {0x6B, 0x8F},
                            {0x88, 0x00}, {0x8B, 0x08}, {0xE8, 0x00}, {0xEB, 0x00}, {0xC3, 0x00}}));
  EXPECT_EQ(fm_car_ksl[3], 0x00);
  EXPECT_EQ(fm_mod_chars[3], 0x00);
  EXPECT_EQ(fm_car_chars[3], 0x21);
  EXPECT_EQ(fm_rB0[3], 0x00) << "the patch load leaves the key register's shadow alone";
}

// 850 Hz is block 5, F-number 557 (0x22D): 0xA0 takes the low byte 0x2D and 0xB0 takes 0x20 | 5 <<
// 2 | 2 = 0x36. The level register holds attenuation, so volume 63 writes 0 and volume 0 writes
// 0x3F. Key off clears bit 0x20 of the shadow, 0x36 to 0x16.
TEST_F(FmPorts, TonesAndKeyOff) {
  FM_LOAD_PATCH(0, FM_GET_PATCH_SINE());
  take();
  EXPECT_EQ(FM_PLAY_TONE(0, 850, 63), 1);
  EXPECT_EQ(take(), (Writes{{0x20, 0x00}, {0x23, 0x21}, {0x43, 0x00}, {0xA0, 0x2D}, {0xB0, 0x36}}));
  EXPECT_EQ(FM_PLAY_TONE(0, 850, 0), 1);
  EXPECT_EQ(take(), (Writes{{0x20, 0x00}, {0x23, 0x21}, {0x43, 0x3F}, {0xA0, 0x2D}, {0xB0, 0x36}}));
  FM_STOP_TONE(0);
  EXPECT_EQ(take(), (Writes{{0xB0, 0x16}})) << "key off at the same block and F-number";
  FM_STOP_TONE(5);
  EXPECT_EQ(take(), (Writes{{0xB5, 0x00}})) << "a channel never played";
}

// Above 6249 Hz the carrier's multiplier rises and the chip is given the divided frequency: 6250
// Hz is sent as 3125 Hz times 2, 32767 Hz as about 4095 Hz times 8.
TEST_F(FmPorts, MultipliersForHighTones) {
  struct Case {
    int hz;
    int r23, rA0, rB0;
  };
  // block/F-number as written: rB0 = 0x20 | block << 2 | F >> 8
  const Case cases[] = {
      {1010, 0x21, 661 & 0xFF, 0x20 | 5 << 2 | 661 >> 8},
      {6249, 0x21, 1023 & 0xFF, 0x20 | 7 << 2 | 1023 >> 8},
      {6250, 0x22, 512 & 0xFF, 0x20 | 7 << 2 | 512 >> 8},
      {32767, 0x28, 670 & 0xFF, 0x20 | 7 << 2 | 670 >> 8},
      {0, 0x21, 0x00, 0x20},
  };
  FM_LOAD_PATCH(2, FM_GET_PATCH_SINE());
  for (const Case& c : cases) {
    take();
    EXPECT_EQ(FM_PLAY_TONE(2, std::int16_t(c.hz), 40), 1) << c.hz << " Hz";
    EXPECT_EQ(take(), (Writes{{0x22, 0x00}, {0x25, c.r23}, {0x45, 63 - 40}, {0xA2, c.rA0}, {0xB2, c.rB0}}))
        << c.hz << " Hz";
    EXPECT_EQ(fm_rB0[2], c.rB0) << c.hz << " Hz";
  }
}

// The result packs block * 1024 + F-number, with 0xFFFF where no pair fits. The values agree with
// F = hz * 2^(20 - block) / 50000 rounded down, at the lowest block that keeps F below 1024: 49 Hz
// gives 1027 in block 0, so it becomes 513 in block 1, and 6250 Hz gives 1024 even in block 7.
TEST_F(FmPorts, BlockAndFNumberTable) {
  struct Case {
    int hz;
    unsigned want;
  };
  const Case cases[] = {{850, 5 * 1024 + 557}, {1010, 5 * 1024 + 661}, {6249, 7 * 1024 + 1023}, {6250, 0xFFFF},
                        {0, 0},                {15, 314},             {48, 1006}, {49, 1 * 1024 + 513},    {-1, 0xFFFF}};
  for (const Case& c : cases) EXPECT_EQ(fm_get_block_fnum(std::int16_t(c.hz)), c.want) << c.hz << " Hz";
}

TEST_F(FmPorts, RefusedTonesWriteNothing) {
  FM_LOAD_PATCH(0, FM_GET_PATCH_SINE());
  EXPECT_EQ(FM_PLAY_TONE(0, 850, 63), 1);
  take();
  struct Case {
    const char* what;
    int ch, hz, vol;
  };
  const Case cases[] = {{"negative frequency", 0, -100, 63}, {"frequency -1", 0, -1, 63}, {"channel 8", 8, 850, 63},
                        {"channel -1", -1, 850, 63},         {"volume 64", 0, 850, 64},   {"volume -1", 0, 850, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(FM_PLAY_TONE(std::int16_t(c.ch), std::int16_t(c.hz), std::int16_t(c.vol)), 0) << c.what;
    EXPECT_TRUE(take().empty()) << c.what;
  }
  EXPECT_EQ(fm_rB0[0], 0x36) << "the channel keeps its tone";
  // a patch whose multiplier nibble is 2 cannot take multiplier 8
  PATCH wide = *FM_GET_PATCH_SINE();
  // 30000 Hz needs multiplier 8, and 2 * 8 = 16 no longer fits the four-bit field.
  wide.chars[1] = 0x22;
  FM_LOAD_PATCH(1, &wide);
  take();
  EXPECT_EQ(FM_PLAY_TONE(1, 30000, 63), 0);
  EXPECT_TRUE(take().empty());
  FM_STOP_TONE(9);
  EXPECT_TRUE(take().empty()) << "channel 9 has no shadow";
}

// The offset is 8 * (channel / 3) + channel % 3 + 3 * op: channel 7, op 1 gives 16 + 1 + 3 = 0x14,
// so register 0x34.
TEST_F(FmPorts, OperatorSlots) {
  struct Case {
    int ch, op, reg;
  };
  const Case cases[] = {{0, 0, 0x20}, {2, 1, 0x25}, {3, 0, 0x28}, {4, 0, 0x29},
                        {4, 1, 0x2C}, {6, 0, 0x30}, {7, 0, 0x31}, {7, 1, 0x34}};
  for (const Case& c : cases) {
    fm_set_op_reg(0x20, std::int16_t(c.ch), std::int16_t(c.op), 0x11);
    EXPECT_EQ(take(), (Writes{{c.reg, 0x11}})) << "channel " << c.ch << " op " << c.op;
  }
}

TEST_F(FmPorts, RegisterWriteReadsTheStatusAsItsDelays) {
  int reads = 0;
  std::uint64_t before = tm.m().port_accesses();
  fm_set_reg(0x40, 0x12);
  // The two accesses taken off are the index and data writes; the rest are status reads, 6 after
  // the index and 35 after the data.
  reads = int(tm.m().port_accesses() - before) - 2;
  EXPECT_EQ(reads, 6 + 35);
  EXPECT_EQ(take(), (Writes{{0x40, 0x12}}));
}

TEST_F(FmPorts, ResetWritesEveryRegisterThenEnablesWaveforms) {
  FM_RESET();
  Writes w = take();
  // 245 registers from 0x01 to 0xF5 plus the final waveform enable. This has to be an ASSERT, as
  // the loop below indexes up to element 244.
  ASSERT_EQ(w.size(), 246u);
  for (int r = 0x01; r <= 0xF5; ++r) EXPECT_EQ(w[std::size_t(r - 1)], (std::pair<int, int>{r, 0}));
  EXPECT_EQ(w.back(), (std::pair<int, int>{0x01, 0x20}));
}

TEST_F(FmPorts, DetectionByTheChipsTimer) {
  EXPECT_EQ(FM_DETECT(), 1);
  // Mask both timers, clear the flags, load timer 1 one count short of overflow, start it, then
  // mask and clear again.
  EXPECT_EQ(show(take()), " 04=60 04=80 02=FF 04=21 04=60 04=80");
  // the status after the test: flags reset
  EXPECT_EQ(portin8(0x388) & 0xE0, 0);
}

// The chip's status port: timer 1 counts 80 us, timer 2 320 us.
TEST_F(FmPorts, TimersExpireAfterTheirPeriods) {
  // Timers count up from the loaded value to overflow, so 0xF0 means 256 - 240 = 16 counts. The
  // flag byte is the common bit 0x80 plus 0x40 for timer 1 or 0x20 for timer 2.
  struct Case {
    const char* what;
    int reg, count, start;
    std::uint8_t flag;
    double us;
  };
  const Case cases[] = {{"timer 1, one count", 2, 0xFF, 0x21, 0xC0, 80},
                        {"timer 1, 16 counts", 2, 0xF0, 0x21, 0xC0, 16 * 80},
                        {"timer 2, one count", 3, 0xFF, 0x42, 0xA0, 320},
                        {"timer 2, 4 counts", 3, 0xFC, 0x42, 0xA0, 4 * 320}};
  for (const Case& c : cases) {
    // Clears the flag left by the previous case, which would otherwise end the polling loop at
    // once.
    fm_set_reg(0x04, 0x60);
    fm_set_reg(0x04, 0x80);
    fm_set_reg(std::int16_t(c.reg), std::uint8_t(c.count));
    // the start takes effect at the data write, then 35 status reads follow
    std::uint64_t start = tm.m().now() + 1 + 6 + 1;
    fm_set_reg(0x04, std::uint8_t(c.start));
    // Microseconds to machine ticks, rounded: 80 us is 95 ticks, longer than the 35 delay reads,
    // so even the shortest case expires during the polling.
    std::uint64_t due = start + std::uint64_t(c.us * 1193181.0 / 1e6 + 0.5);
    std::uint8_t s = 0;
    while ((s = portin8(0x388)) == 0x06) ASSERT_LT(tm.m().now(), due + 100) << c.what;
    EXPECT_EQ(s & 0xE0, c.flag) << c.what;
    // Each poll itself takes bus time, so the flag may be seen slightly after it is due.
    EXPECT_NEAR(double(tm.m().now()), double(due), 2.0) << c.what;
  }
  fm_set_reg(0x04, 0x60);
  fm_set_reg(0x04, 0x80);
  EXPECT_EQ(portin8(0x388) & 0xE0, 0);
}

class NoFm : public FmPorts {
 protected:
  // Static because it runs before the base class is constructed.
  static pc::Config without_fm() {
    pc::Config c;
    c.fm = false;
    return c;
  }
  NoFm() : FmPorts(without_fm()) {}
};

TEST_F(NoFm, EveryOperationRunsAndReturns) {
  EXPECT_EQ(portin8(0x388), 0xFF);
  EXPECT_EQ(FM_DETECT(), 0);
  FM_RESET();
  FM_LOAD_PATCH(0, FM_GET_PATCH_SINE());
  EXPECT_EQ(FM_PLAY_TONE(0, 850, 63), 1);
  FM_STOP_TONE(0);
  // Queued before the call, since fm_setup waits for a key once it finds no chip.
  tm.type({key::Enter});
  fm_setup();
  EXPECT_TRUE(tm.m().keyboard().empty()) << "the key was taken";
}

TEST(FmStartUp, WithoutTheChipTheMessageThenTheMenu) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--fm", "none", "--keys", "qg4abc\\n8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind from position 0 matches at the very start alone, so nothing may be printed before the
  // message.
  EXPECT_EQ(r.out.rfind("ERROR: FM not detected \nPress any key to return", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("8. Exit Program."), std::string::npos) << r.out;
}

// With the real clock the host may run the status reads far faster than a
// bus cycle; the chip still counts each as one, so detection works.
TEST(FmRealClock, DetectionDoesNotDependOnTheHostsSpeed) {
  pc::Config c;
  c.clock = pc::ClockMode::Real;
  TestMachine tm(c);
  // Repeated because real-time runs vary; one success would prove little.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(FM_DETECT(), 1) << "attempt " << i;
}
