// The waterfall's keys, on an emulated PC in the test process: what each
// key does to the settings, and what reaches DEFAULT.TXT.
#include <unistd.h>

#include <cstring>

#include "hw/sb.h"
#include "platform/keys.h"
#include "platform/pc/vga.h"
#include "receive/waterfall.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/helpers.h"
#include "tests/screen_text.h"

using namespace testing_hw;

namespace {

// The settings are globals that outlive a test, so they are put back to the same built-in values
// before and after each one.
void builtin() { builtin_settings("K1ABC"); }

class WaterfallKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    builtin();
  }
  void TearDown() override {
    builtin();
  }
  // A fresh machine that runs the display with these keys (ESC appended)
  // from the settings in memory, saved first; the lines of DEFAULT.TXT
  // afterwards.
  std::vector<std::string> run(std::vector<std::uint16_t> keys) {
    // The old machine has to go first: make_unique alone would build the new one while the old
    // still existed, and destroy the old only on assignment.
    tm_.reset();
    tm_ = std::make_unique<TestMachine>();
    // The scratch directory lasts for the whole test, so this also overwrites the DEFAULT.TXT that
    // an earlier case left.
    savefoursettings();
    keys.push_back(key::Esc);
    initdsp();
    tm_->type(keys);
    int status = run_until_end(*tm_, fourier);
    // Here -1 means that fourier returned by itself after ESC; any other status means the program
    // exited from inside the display.
    EXPECT_EQ(status, -1) << "the display ended the program";
    std::vector<std::string> lines;
    std::string f = dir_.read("DEFAULT.TXT"), cur;
    for (char c : f) {
      // Only a line feed closes a line, so text after the last one would be dropped. Carriage
      // returns are left out, and tests compare bare values.
      if (c == '\n') lines.push_back(cur), cur.clear();
      else if (c != '\r') cur += c;
    }
    return lines;
  }
  // With n = 0 the list is empty and the run consists of ESC alone, which gives the "after 0
  // presses" cases.
  static std::vector<std::uint16_t> times(std::uint16_t k, int n) { return std::vector<std::uint16_t>(std::size_t(n), k); }

  // Order matters: cwd_ is built from dir_, and destruction runs backwards, so the machine goes
  // first and the directory last.
  ScratchDir dir_;
  WorkingDir cwd_{dir_};
  std::unique_ptr<TestMachine> tm_;

};

}  // namespace

TEST_F(WaterfallKeys, StepsStopOneStepPastTheirLimits) {
  struct Case {
    const char* name;
    std::uint16_t key;
    int presses;
    // Points at the live global that the display changes; line must name the same setting's place
    // in the file.
    float* value;
    float start;
    double want;
    std::size_t line;   // of DEFAULT.TXT, counted from 0
    const char* text;
  };
  const Case cases[] = {
      {"F2", key::F2, 20, &logslope, 2.8f, 10.3, 5, "10.300000"},
      {"F3", key::F3, 10, &logslope, 2.8f, -0.2, 5, "-0.200000"},
      {"F4", key::F4, 25, &logbg, 6.0f, 15.0, 6, "15.000000"},
      {"F5", key::F5, 15, &logbg, 6.0f, 0.0, 6, "0.000000"},
      {"F6", key::F6, 60, &slope, 0.0001f, 0.002, 7, "0.002000"},
      {"F8", key::F8, 30, &bg, 0.0f, 10.0, 8, "10.000000"},
      {"F9", key::F9, 3, &bg, 0.0f, 0.0, 8, "0.000000"},
  };
  for (const Case& c : cases) {
    builtin();
    *c.value = c.start;
    auto lines = run(times(c.key, c.presses));
    // Repeated single-precision steps drift a little, hence the tolerance. It is a fifth of F7's
    // 0.00005 step, so a slope one such step off still fails.
    EXPECT_NEAR(*c.value, c.want, 1e-5) << c.name;
    // This must be an ASSERT, because the next check indexes into lines.
    ASSERT_EQ(lines.size(), 13u) << c.name;
    EXPECT_EQ(lines[c.line], c.text) << c.name;
  }
}

TEST_F(WaterfallKeys, TwoPressesOfF7LeaveAlmostZeroThatTheSaveRounds) {
  // 0.0001 - 0.00005 - 0.00005 in single precision is not quite zero; the
  // leaving save writes six decimals and reads them back
  auto lines = run({key::F7, key::F7, key::F7});
  // The minus sign comes from the tiny negative remainder. If the third press still stepped, the
  // file would hold about -0.000050, so this also shows that it was ignored.
  EXPECT_EQ(lines[7], "-0.000000");
  // The text reads back as negative zero, which compares equal to 0.0f; the remainder before
  // rounding would not.
  EXPECT_EQ(slope, 0.0f);
}

TEST_F(WaterfallKeys, BandStepsByTheFrameLength) {
  struct Case {
    int nsamples;
    std::vector<int> botty;   // after 0, 1, 2, ... presses of D
  };
  // At 2048 each D adds 255: 1, 256, 511, 766, and the fourth press returns to 1. At 1024 the
  // second press already returns, and at 512 and below the band stays at 1.
  const Case cases[] = {{2048, {1, 256, 511, 766, 1}}, {1024, {1, 256, 1}}, {512, {1, 1}}, {32, {1, 1}}};
  for (const Case& c : cases)
    for (std::size_t k = 0; k < c.botty.size(); ++k) {
      // Each count of presses starts again from the built-in settings, so k is the whole number of
      // presses and not one more on top of the last run.
      builtin();
      nsamples = std::int16_t(c.nsamples);
      auto lines = run(times(key::d, int(k)));
      EXPECT_EQ(botty, c.botty[k]) << "N " << c.nsamples << " after " << k << " D";
      EXPECT_EQ(lines[9], std::to_string(c.botty[k])) << "N " << c.nsamples << " after " << k << " D";
    }
}

TEST_F(WaterfallKeys, CyclesAndToggles) {
  struct Case {
    const char* name;
    std::uint16_t key;
    std::int16_t* value;
    std::vector<int> seen;   // after 0, 1, 2, ... presses
  };
  // The upper-case rows are shorter because they only need to show that the shifted key takes the
  // same first step. G switches between 0 and -1, not 0 and 1.
  const Case cases[] = {
      {"W", key::w, &windowtype, {1, 2, 3, 1}},
      {"w upper", key::W, &windowtype, {1, 2}},
      {"A", key::a, &arrayfac, {1, 2, 3, 4, 1}},
      {"A upper", key::A, &arrayfac, {1, 2}},
      {"U", key::u, &dispupdown, {0, 1, 0}},
      {"U upper", key::U, &dispupdown, {0, 1}},
      {"L", key::l, &lg, {0, 1, 0}},
      {"L upper", key::L, &lg, {0, 1}},
      {"G", key::g, &grey, {0, -1, 0}},
      {"G upper", key::G, &grey, {0, -1}},
  };
  for (const Case& c : cases)
    for (std::size_t k = 0; k < c.seen.size(); ++k) {
      builtin();
      run(times(c.key, int(k)));
      EXPECT_EQ(*c.value, c.seen[k]) << c.name << " after " << k;
    }
}

TEST_F(WaterfallKeys, FrameLengthHalvesAndDoublesWithinItsLimits) {
  struct Case {
    const char* name;
    int start, start_botty;
    std::vector<std::uint16_t> keys;
    int want, want_botty;
  };
  // Six presses from 512 reach 32 after four (256, 128, 64, 32) and the last two change nothing;
  // eight from 32 reach 2048 after six. Shortening puts the band back to 1, while lengthening
  // leaves it alone.
  const Case cases[] = {
      {"- from 512", 512, 1, {key::Minus}, 256, 1},
      {"keypad - to the floor", 512, 1, times(key::KpMinus, 6), 32, 1},
      {"- at 32 still sets botty 1", 32, 1, {key::Minus}, 32, 1},
      {"- from 2048 at band 511", 2048, 511, {key::Minus}, 1024, 1},
      {"+ from 512", 512, 1, {key::Plus}, 1024, 1},
      {"keypad + to the ceiling", 32, 1, times(key::KpPlus, 8), 2048, 1},
      {"+ keeps the band", 1024, 256, {key::Plus}, 2048, 256},
  };
  for (const Case& c : cases) {
    builtin();
    nsamples = std::int16_t(c.start);
    botty = std::int16_t(c.start_botty);
    auto lines = run(c.keys);
    EXPECT_EQ(nsamples, c.want) << c.name;
    EXPECT_EQ(botty, c.want_botty) << c.name;
    EXPECT_EQ(lines[4], std::to_string(c.want)) << c.name;
  }
}

TEST_F(WaterfallKeys, UnknownKeysAreDropped) {
  // F1, Enter and a letter the display does not know, then G
  auto lines = run({key::F1, key::Enter, 0x1071, key::g});
  // G comes last, so -1 proves that the keys before it were consumed without blocking the queue or
  // ending the display.
  EXPECT_EQ(grey, -1);
  EXPECT_EQ(lines[3], "-1");
  EXPECT_EQ(nsamples, 512);
  EXPECT_EQ(windowtype, 1);
}
