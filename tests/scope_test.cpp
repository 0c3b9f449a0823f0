// The scope display on an emulated PC in the test process: keys and
// screen snapshots at chosen machine times.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "hw/sb.h"
#include "platform/keys.h"
#include "platform/pc/vga.h"
#include "receive/scope.h"
#include "settings/settings.h"
#include "tests/helpers.h"
#include "tests/png.h"
#include "tests/screen_text.h"

using namespace testing_hw;

namespace {

class Constant : public pc::RxSource {
 public:
  explicit Constant(float v) : v_(v) {}
  float at(std::uint64_t) override { return v_; }

 private:
  float v_;
};

std::uint64_t at_s(double s) { return std::uint64_t(s * double(pc::kClockHz)); }

// Things to do at machine times: type a key, look at the screen.
class Scripted : public TestMachine {
 public:
  explicit Scripted(pc::Config cfg) : TestMachine(std::move(cfg)) {}
  void at(double s, std::function<void(pc::Machine&)> f) {
    auto pos = acts_.begin();
    while (pos != acts_.end() && pos->t <= at_s(s)) ++pos;
    acts_.insert(pos, {at_s(s), std::move(f)});
  }
  void key(double s, std::uint16_t code) { type_at(at_s(s), code); }
  // The screen as it stands at that time.
  void snapshot(double s, Screen& out) {
    at(s, [&out](pc::Machine& m) {
      pc::Vga& v = *m.vga();
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) out.set(x, y, v.pixel(x, y));
    });
  }
  void poll(pc::Machine& m) override {
    TestMachine::poll(m);
    while (!acts_.empty() && m.now() >= acts_.front().t) {
      auto f = std::move(acts_.front().f);
      acts_.erase(acts_.begin());
      f(m);
    }
  }
  std::uint64_t next_event(const pc::Machine& m) const override {
    return std::min(acts_.empty() ? pc::kNever : acts_.front().t, TestMachine::next_event(m));
  }
  bool keys_exhausted() const override { return acts_.empty() && TestMachine::keys_exhausted(); }

 private:
  struct Act {
    std::uint64_t t;
    std::function<void(pc::Machine&)> f;
  };
  std::vector<Act> acts_;
};

class Scope : public ::testing::Test {
 protected:
  void SetUp() override { builtin_settings("K1ABC"); }
  Scripted& power_on(float level) {
    pc::Config cfg;
    cfg.rx = std::make_shared<Constant>(level);
    tm_.reset();   // the old machine detaches itself
    tm_ = std::make_unique<Scripted>(cfg);
    initdsp();
    return *tm_;
  }
  void scope() { ASSERT_EQ(run_until_end(*tm_, grapho), -1) << "the scope ended the program"; }

  ScratchDir dir_;
  WorkingDir cwd_{dir_};
  std::unique_ptr<Scripted> tm_;
};

std::string mic(const Screen& s) { return read_text(s, 40, 370, 30); }
std::string agc(const Screen& s) { return read_text(s, 40, 380, 30); }

}  // namespace

TEST_F(Scope, HelpStatusAxesAndTrace) {
  // a full-scale input reads 0 or 255: the top row and row 255
  struct Case {
    float level;
    int row;
  };
  for (const Case& c : {Case{0.5f, 192}, Case{-2.0f, 0}, Case{2.0f, 255}}) {
    Scripted& tm = power_on(c.level);
    Screen s;
    // the fourth sweep is about 90 % drawn by then
    tm.snapshot(0.5, s);
    tm.key(0.6, key::Esc);
    scope();
    EXPECT_EQ(read_text(s, 10, 330, 60), "Key left and right arrows to alter I/P level");
    EXPECT_EQ(read_text(s, 10, 340, 60), "Key F3 to toggle SB16 AGC on/off");
    EXPECT_EQ(read_text(s, 10, 350, 60), "ESC to exit");
    EXPECT_EQ(mic(s), "MIC    Volume   - 0dB");
    EXPECT_EQ(agc(s), "AGC is OFF");
    int drawn = 0;
    for (int x = 1; x < 640; ++x) drawn += s.at(x, c.row) == 15;
    EXPECT_GT(drawn, 500) << "level " << c.level;
    EXPECT_LT(drawn, 639) << "level " << c.level << ": the sweep is still in progress";
    for (int y = 0; y <= 255; ++y) {
      EXPECT_EQ(s.at(0, y), 15) << "left axis row " << y;
      for (int x = 1; x < 640; ++x) {
        bool line = y == 127 || (y == c.row && x <= drawn);
        ASSERT_EQ(s.at(x, y), line ? 15 : 0) << "level " << c.level << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(Scope, LevelWrapsAndAgcToggles) {
  Scripted& tm = power_on(0.1f);
  Screen a, b, c, d, e, f;
  tm.snapshot(0.30, a);
  tm.key(0.31, key::Right);   // 0 dB up wraps to -62 dB
  tm.snapshot(0.60, b);
  tm.key(0.61, key::Left);    // and down again to 0 dB
  tm.snapshot(0.90, c);
  for (int k = 0; k < 3; ++k) tm.key(0.91 + 0.0005 * k, key::Left);   // within one sweep: they add up
  tm.snapshot(1.20, d);
  tm.key(1.21, key::F3);
  tm.snapshot(1.50, e);
  tm.key(1.51, key::F3);
  tm.key(1.5105, key::F3);   // twice in one sweep: as it was
  tm.key(1.52, key::a);      // a key the scope does not know
  tm.snapshot(1.80, f);
  tm.key(1.81, key::Esc);
  scope();
  EXPECT_EQ(mic(a), "MIC    Volume   - 0dB");
  EXPECT_EQ(mic(b), "MIC    Volume   -62dB");
  EXPECT_EQ(mic(c), "MIC    Volume   - 0dB");
  EXPECT_EQ(mic(d), "MIC    Volume   - 6dB");
  EXPECT_EQ(mic(f), "MIC    Volume   - 6dB");
  EXPECT_EQ(agc(a), "AGC is OFF");
  EXPECT_EQ(agc(d), "AGC is OFF");
  EXPECT_EQ(agc(e), "AGC is ON");
  EXPECT_EQ(agc(f), "AGC is ON");
  // level 28 of 31 in bits 7..3; the AGC register with bits 7..1 written 0
  EXPECT_EQ(mixerread(0x3A), 28 << 3);
  EXPECT_EQ(mixerread(0x43), 0x00);
  EXPECT_EQ(mgain, 56);
}

// ESC ends the display when the sweep in progress is done; the next visit
// empties the ring first and shows the registers the last one left.
TEST_F(Scope, EscFinishesTheSweepAndTheNextVisitStartsEmpty) {
  Scripted& tm = power_on(0.0f);
  tm.key(0.02, key::Right);   // about the hundredth sample of the first sweep
  tm.key(0.021, key::Esc);
  scope();
  EXPECT_EQ(inbuf, 640) << "one whole sweep, from an empty ring";
  EXPECT_GE(tm.m().now(), at_s(640 / 5013.37));
  // the timer is given back: no sample arrives any more
  std::int16_t o = outbuf;
  delay(200);
  EXPECT_EQ(outbuf, o);

  // what a stale ring would hold: old samples at the top row
  std::memset(indat, 0, sizeof indat);
  outbuf = 3000;
  inbuf = 700;
  Screen s;
  double t0 = pc::clocks_to_seconds(tm.m().now());
  tm.snapshot(t0 + 0.1, s);
  tm.key(t0 + 0.3, key::Esc);   // during the third sweep
  scope();
  EXPECT_EQ(inbuf, 3 * 640);
  EXPECT_EQ(mic(s), "MIC    Volume   -62dB");
  for (int x = 1; x < 640; ++x)
    for (int y = 0; y < 120; ++y) ASSERT_EQ(s.at(x, y), 0) << "a stale sample at " << x << "," << y;
}

// Menu item 1 in the whole program: the trace of a tone swings about the
// centre line, and the menu comes back after ESC.
TEST(ScopeProgram, ToneTraceAndBackToTheMenu) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", settings_file());
  RunResult r = run_hellwave(dir, {"--rx", "tone:1000", "--keys", "1\n<WAIT 1s><SHOT s.png><ESC><WAIT 1s><TEXT m.txt>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  Png png;
  ASSERT_TRUE(read_png(dir.file("s.png"), png));
  Screen s;
  int top = 255, bottom = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (png.at(x, y) == 0xFFFFFFu) {
        s.set(x, y, 15);
        if (x > 0 && y < 256 && y != 127) top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_EQ(read_text(s, 40, 370, 30), "MIC    Volume   - 0dB");
  EXPECT_EQ(read_text(s, 10, 350, 30), "ESC to exit");
  EXPECT_LT(top, 100);
  EXPECT_GT(bottom, 156);
  EXPECT_NE(dir.read("m.txt").find("2. Spectrum Display after FFT - Waterfall"), std::string::npos);
}
