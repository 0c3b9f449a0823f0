// The MT-Hell keyboard transmitter on an emulated PC: keys typed at given
// machine times, the FM channel read back as glyphs, the text window watched.
#include <cmath>
#include <cstring>

#include "hw/fm.h"
#include "hw/sb.h"
#include "platform/keys.h"
#include "tests/fm_trace.h"
#include "tests/helpers.h"
#include "tests/tx_bench.h"
#include "transmit/hell.h"
#include "transmit/mthell.h"

using namespace testing_hw;

namespace {

pc::Config bench_config() {
  pc::Config cfg;
  cfg.max_seconds = 900;   // a test that loses its ESC still ends
  return cfg;
}

// Screen row `row` (1-based), columns `from` to `to`, trailing blanks cut.
std::string row_text(pc::Machine& m, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += char(m.console().cell(c - 1, row - 1).ch);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class Transmitter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(missing, ""); }
  Transmitter() {
    missing = start_sound();
    trace.clear();
    // the buffer's window as it stands at every tone and every key poll
    trace.on_tone = [this](const FmEvent&) { window_at_tone.push_back(row_text(tm.m(), 20, 2, 79)); };
    tm.on_poll = [this] {
      std::string w = row_text(tm.m(), 20, 2, 79);
      if (window_seen.empty() || window_seen.back() != w) window_seen.push_back(w);
    };
    tm.zero();
  }

  // Runs the transmitter to its end; the machine time it took.
  double run(int speed) {
    std::uint64_t t0 = tm.m().now();
    EXPECT_EQ(run_until_end(tm, [&] { mthell(speed); }), -1) << "the transmitter did not return";
    end = tm.m().now();
    return clocks_ms(end - t0);
  }

  // The glyphs sent, read from the channel from its first tone on.
  std::vector<std::string> sent(int speed) const { return cells_of(columns_of(trace.events, end, speed)); }

  static std::vector<std::string> pictures(const std::string& text) {
    std::vector<std::string> out;
    for (char c : text) out.push_back(picture_of_char(c));
    return out;
  }

  // Consecutive equal entries made one.
  static std::vector<std::string> changes(const std::vector<std::string>& v) {
    std::vector<std::string> out;
    for (const auto& s : v)
      if (out.empty() || out.back() != s) out.push_back(s);
    return out;
  }

  TimedKeys tm{bench_config()};
  FmTrace trace{tm.m()};
  std::string missing;
  std::vector<std::string> window_at_tone, window_seen;
  std::uint64_t end = 0;
};

}  // namespace

TEST_F(Transmitter, TypedAheadLettersAreSentUpperCaseAndLeaveTheWindow) {
  tm.at(0, "abc");
  tm.at(2500, key::Esc);
  run(1);
  EXPECT_EQ(sent(1), pictures("ABC"));
  EXPECT_EQ(changes(window_at_tone), (std::vector<std::string>{"abc", "bc", "c"}));
  EXPECT_EQ(window_seen, (std::vector<std::string>{"", "a", "ab", "abc", "bc", "c", ""}));
  // the transmission never keys the channel off and ends on the rest tone
  for (const FmEvent& e : trace.events) EXPECT_TRUE(e.keyon);
  ASSERT_FALSE(trace.events.empty());
  EXPECT_EQ(trace.events.back().vol, 0);
  EXPECT_EQ(trace.events.back().bf, block_fnum(850));
  EXPECT_EQ(row_text(tm.m(), 1), "Screen returned to normal");
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(row_text(tm.m(), r), "") << "row " << r;
  EXPECT_EQ(tm.m().console().attr(), 0x07);
}

TEST_F(Transmitter, BufferHoldsSeventyEightCharacters) {
  std::string line;
  for (int i = 0; i < 79; ++i) line += vocab[i % 43];   // the whole alphabet, and again
  tm.at(0, line);
  tm.at(80000, key::Esc);
  run(1);
  EXPECT_EQ(sent(1), pictures(line.substr(0, 78)));
  ASSERT_FALSE(window_at_tone.empty());
  EXPECT_EQ(window_at_tone.front(), line.substr(0, 78));   // the whole window, nothing scrolled away
}

TEST_F(Transmitter, WindowColours) {
  tm.at(0, "hello");
  tm.at(300, key::Esc);
  std::vector<std::uint8_t> attrs;
  trace.on_tone = [&](const FmEvent&) {
    if (!attrs.empty()) return;
    for (int c = 1; c <= 80; ++c) attrs.push_back(tm.m().console().cell(c - 1, 19).attr);
  };
  run(1);
  ASSERT_EQ(attrs.size(), 80u);
  EXPECT_EQ(attrs[0], 0x07);
  EXPECT_EQ(attrs[79], 0x07);
  for (int c = 2; c <= 79; ++c) EXPECT_EQ(attrs[c - 1], 0x3F) << c;
}

TEST_F(Transmitter, BackspaceEndsTheKeyReadingForThatPass) {
  tm.at(0, "ab");
  tm.at(0, key::Backspace);
  tm.at(0, "cd");
  tm.at(3000, key::Esc);
  run(1);
  EXPECT_EQ(sent(1), pictures("ACD"));
  // "cd" is read only after A has gone
  EXPECT_EQ(changes(window_at_tone), (std::vector<std::string>{"a", "cd", "d"}));
  EXPECT_EQ(window_seen, (std::vector<std::string>{"", "a", "ab", "", "c", "cd", "d", ""}));
}

TEST_F(Transmitter, BackspaceOnAnEmptyBufferCostsAnIdleColumn) {
  tm.at(0, key::Backspace);
  tm.at(0, "x");
  tm.at(3000, key::Esc);
  std::uint64_t t0 = tm.m().now();
  run(2);
  EXPECT_EQ(sent(2), pictures("X"));
  ASSERT_FALSE(trace.events.empty());
  EXPECT_NEAR(clocks_ms(trace.events.front().t - t0), 200.0, 1.0);
}

TEST_F(Transmitter, EscDiscardsWhatIsStillBuffered) {
  tm.at(0, "ab");
  tm.at(100, key::Esc);
  double took = run(1);
  EXPECT_EQ(sent(1), pictures("A"));
  EXPECT_NEAR(took, 560.0, 6.0);
}

TEST_F(Transmitter, EscWithNothingBufferedWaitsOneIdleColumn) {
  for (int speed = 1; speed <= 3; ++speed) {
    trace.clear();
    tm.at(tm.ms_now(), key::Esc);
    double took = run(speed);
    EXPECT_EQ(trace.writes, 0) << speed;
    EXPECT_NEAR(took, column_ms(speed), 1.0) << speed;
  }
}

TEST_F(Transmitter, KeysThatAreNotTextAreIgnored) {
  // Tab, Enter, cursor keys and F-keys other than F3 add nothing; Delete's
  // 127 is no text either; "!" is buffered but has no glyph
  for (std::uint16_t k : {key::Tab, key::Enter, key::Up, key::F2, std::uint16_t(0x537F)}) tm.at(0, k);
  tm.at(0, "!e");
  tm.at(1500, key::Esc);
  run(1);
  EXPECT_EQ(sent(1), pictures("E"));
  EXPECT_EQ(changes(window_at_tone), (std::vector<std::string>{"e"}));
  EXPECT_EQ(window_seen, (std::vector<std::string>{"", "!", "!e", "e", ""}));
}

TEST_F(Transmitter, TuneUpStepsTheMasterLevelAndWraps) {
  struct Case {
    std::uint8_t start;        // mixer register 0x30 on entry
    std::vector<std::uint16_t> keys;
    std::vector<std::uint8_t> written;   // to 0x30, each also to 0x31
    const char* entry;         // the main screen's gain line on entry
    const char* shown;         // the tune-up screen's last gain line
    const char* after;         // the main screen's gain line after tune-up
  };
  const Case cases[] = {
      {0xD0, {key::Left}, {0xC8}, "Master Gain = -10dB", "Master Gain = -12dB", "Master Gain = -12dB"},
      {0xD0, {key::Right, key::Right}, {0xD8, 0xE0}, "Master Gain = -10dB", "Master Gain = -6dB", "Master Gain = -6dB"},
      {0x00, {key::Left}, {0xF8}, "Master Gain = -62dB", "Master Gain = -0dB", "Master Gain = -0dB"},
      {0xF8, {key::Right}, {0x00}, "Master Gain = -0dB", "Master Gain = -62dB", "Master Gain = -62dB"},
      {0xD0, {key::a, key::Up, key::F3}, {}, "Master Gain = -10dB", "Master Gain = -10dB", "Master Gain = -10dB"},
  };
  for (const auto& c : cases) {
    trace.clear();
    mixerwrite(0x30, c.start);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> mixer;
    std::uint8_t index = 0;
    auto fm = tm.m().on_port_write;
    tm.m().on_port_write = [&](std::uint16_t port, std::uint8_t v, std::uint64_t t) {
      fm(port, v, t);
      if (port == 0x224) index = v;
      if (port == 0x225) mixer.push_back({index, v});
    };
    std::string entry_gain, tune_gain, after_gain;
    tm.on_poll = [&] {
      std::string gain = row_text(tm.m(), 10);
      if (row_text(tm.m(), 1) == "                   Tune Up Routine") tune_gain = gain;
      else if (!tune_gain.empty()) after_gain = gain;
      else entry_gain = gain;
    };
    double t = tm.ms_now();
    tm.at(t, key::F3);
    for (std::size_t k = 0; k < c.keys.size(); ++k) tm.at(t + 100 + 100 * double(k), c.keys[k]);
    tm.at(t + 1000, key::Esc);
    tm.at(t + 1100, key::Esc);
    run(1);
    tm.m().on_port_write = fm;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> want;
    for (auto v : c.written) {
      want.push_back({0x30, v});
      want.push_back({0x31, v});
    }
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    for (auto& w : mixer)
      if (w.first == 0x30 || w.first == 0x31) writes.push_back(w);
    EXPECT_EQ(writes, want) << c.shown;
    EXPECT_EQ(entry_gain, c.entry);
    EXPECT_EQ(tune_gain, c.shown);
    EXPECT_EQ(after_gain, c.after);
    EXPECT_EQ(mixerread(0x30), c.written.empty() ? c.start : c.written.back()) << c.shown;
    // the steady full tone for as long as tune-up lasts, then the rest tone
    ASSERT_EQ(trace.events.size(), 2u) << c.shown;
    EXPECT_EQ(trace.events[0].bf, block_fnum(850));
    EXPECT_EQ(trace.events[0].vol, 63);
    EXPECT_EQ(trace.events[1].vol, 0);
    EXPECT_NEAR(clocks_ms(trace.events[1].t - trace.events[0].t), 1000.0, 1.0);
  }
}

TEST_F(Transmitter, TuneUpWhileTextIsBufferedThenSendsAtOnce) {
  tm.at(0, "ab");
  tm.at(0, key::F3);
  tm.at(700, key::Esc);
  tm.at(3000, key::Esc);
  run(1);
  ASSERT_GE(trace.events.size(), 2u);
  EXPECT_EQ(trace.events[0].vol, 63);   // tune-up
  EXPECT_EQ(trace.events[1].vol, 0);
  EXPECT_NEAR(clocks_ms(trace.events[1].t - trace.events[0].t), 700.0, 1.0);
  std::vector<FmEvent> rest(trace.events.begin() + 1, trace.events.end());
  EXPECT_EQ(cells_of(columns_of(rest, end, 1)), pictures("AB"));
  // the main screen comes back with an empty window; A goes at once
  EXPECT_EQ(changes(std::vector<std::string>(window_at_tone.begin() + 1, window_at_tone.end())),
            (std::vector<std::string>{"", "b"}));
  EXPECT_NEAR(clocks_ms(trace.events[2].t - trace.events[1].t), 0.3, 0.3);
}

namespace {

// A text screen dump: 25 lines, the given rows (1-based) filled.
std::string screen(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::string> lines(25);
  for (const auto& [r, text] : rows) lines[r - 1] = text;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}


const std::string kTitle = std::string(19, ' ') + "M T H E L L    T R A N S M I S S I O N";

}  // namespace

TEST(TransmitterScreens, TextsAndPositions) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file());
  RunResult r = run_hellwave(
      d, {"--keys",
          "5\\n<WAIT 200ms><TEXT entry.txt>"
          "<F3><WAIT 200ms><TEXT tune.txt><LEFT><WAIT 100ms><TEXT tune2.txt>"
          "<ESC><WAIT 100ms><TEXT after.txt>"
          "abc<WAIT 200ms><TEXT typed.txt><WAIT 2s><TEXT sent.txt>"
          "<ESC><WAIT 200ms>5\\n<WAIT 200ms><TEXT again.txt><ESC><WAIT 200ms>8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::pair<int, std::string>> main_rows = {
      {1, kTitle},
      {2, "<ESC> to return to Main Menu"},
      {3, "<backspace> to correct errors (but be quick!)"},
      {4, "F3 to go into Tune up mode"},
  };
  auto with = [&](std::vector<std::pair<int, std::string>> rows, std::vector<std::pair<int, std::string>> more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return screen(rows);
  };
  EXPECT_EQ(d.read("entry.txt"), with(main_rows, {{10, "Master Gain = -10dB"}}));
  const std::vector<std::pair<int, std::string>> tune_rows = {
      {1, std::string(19, ' ') + "Tune Up Routine"},
      {3, "Key Left/Right Arrows to Lower/Raise O/P level"},
      {4, "Esc to finish"},
  };
  EXPECT_EQ(d.read("tune.txt"), with(tune_rows, {{10, "Master Gain = -10dB"}}));
  EXPECT_EQ(d.read("tune2.txt"), with(tune_rows, {{10, "Master Gain = -12dB"}}));
  EXPECT_EQ(d.read("after.txt"), with(main_rows, {{10, "Master Gain = -12dB"}}));
  EXPECT_EQ(d.read("typed.txt"), with(main_rows, {{10, "Master Gain = -12dB"}, {20, " abc"}}));
  EXPECT_EQ(d.read("sent.txt"), with(main_rows, {{10, "Master Gain = -12dB"}}));
  // the menu follows at once, on a cleared screen
  auto back = r.out.find("Screen returned to normal");
  ASSERT_NE(back, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("M U L T I T O N E", back), std::string::npos);
  // the level set in tune-up stays in the mixer for the next time
  EXPECT_EQ(d.read("again.txt"), with(main_rows, {{10, "Master Gain = -12dB"}}));
}
