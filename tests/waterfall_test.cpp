// The waterfall as a user sees it: run headless on the virtual clock with a
// fixed start time, saved with F10, read back from FS0.PIX.
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <set>

#include "tests/helpers.h"
#include "tests/png.h"
#include "tests/screen_text.h"

using namespace testing_hw;

namespace {

// A station in log mode, slope 1 and background 2.
struct Settings : SettingsText {
  Settings() { lg = 1, logslope = 1.0, logbg = 2.0, callsign = "K1ABC"; }
  std::string file() const { return text(); }
};

// Menu item 2 with these settings and keys; the picture F10 saved.
struct Shown {
  RunResult r;
  Screen pic;
  bool saved = false;
};
Shown waterfall(const ScratchDir& dir, const Settings& s, const std::string& rx, const std::string& keys,
              const std::string& start = "12:00:00") {
  dir.write("DEFAULT.TXT", s.file());
  Shown run;
  run.r = run_hellwave(dir, {"--rx", rx, "--start-time", start, "--keys", keys});
  run.saved = read_pix(dir.file("FS0.PIX"), run.pic);
  return run;
}

// Columns that hold a spectrum: anything but black in rows 0..256.
std::vector<int> drawn_columns(const Screen& s) {
  std::vector<int> cols;
  for (int x = 0; x < 580; ++x)
    for (int y = 0; y <= 256; ++y)
      if (s.at(x, y) != 0) {
        cols.push_back(x);
        break;
      }
  return cols;
}

}  // namespace

// The row of the 1000 Hz bin, bin k at k x 5013.37 / N Hz, in every scan
// direction and frame length; at 2048 the band from bin 256 (one press of D).
TEST(Waterfall, ToneIsTheBrightestRowAtItsBin) {
  struct Case {
    int nsamples, dispupdown;
    std::string keys;
  };
  const Case cases[] = {
      {256, 0, ""}, {256, 1, ""}, {512, 0, ""}, {512, 1, ""}, {1024, 0, ""}, {1024, 1, ""},
      {2048, 0, "d"}, {2048, 1, "d"},
  };
  for (const Case& c : cases) {
    std::string name = "N " + std::to_string(c.nsamples) + " dispupdown " + std::to_string(c.dispupdown);
    ScratchDir dir;
    Settings s;
    s.nsamples = c.nsamples;
    s.dispupdown = c.dispupdown;
    Shown run = waterfall(dir, s, "tone:1000", "2\n" + c.keys + "<WAIT 12s><F10><ESC>8\n");
    ASSERT_EQ(run.r.status, 0) << name << run.r.err;
    ASSERT_TRUE(run.saved) << name;
    const int botty = c.keys.empty() ? 1 : 256;
    const int step1 = c.nsamples >= 512 ? 1 : 256 / (c.nsamples / 2);
    // frequency index k is the waterfall's bin k + 1
    const int k = int(std::lround(1000.0 * c.nsamples / 5013.37));
    auto row_of = [&](int bin) {
      int step2 = (bin - botty) * step1;
      return c.dispupdown == 0 ? 256 - step2 : step2;   // the segment's first row
    };
    std::vector<int> cols = drawn_columns(run.pic);
    ASSERT_GE(cols.size(), 20u) << name;
    for (int x : cols) {
      if (x < 2) continue;   // the first columns may still hold the old band
      int best = -1;
      std::set<int> rows;
      for (int y = 0; y <= 256; ++y) {
        int v = run.pic.at(x, y);
        if (v > best) best = v, rows.clear();
        if (v == best) rows.insert(y);
      }
      // the bin's whole segment, and nothing further than one bin away
      int want = row_of(k + 1);
      for (int y = want; y < want + step1; ++y)
        ASSERT_TRUE(rows.count(y)) << name << " column " << x << " row " << y << " colour " << run.pic.at(x, y) << " best " << best;
      for (int y : rows)
        ASSERT_LE(std::abs(y - want), 2 * step1 - 1) << name << " column " << x << " also brightest at row " << y;
      ASSERT_GT(best, 1) << name << " column " << x;
    }
  }
}

TEST(Waterfall, SilenceIsColourOneInLogModeAndZeroInLinear) {
  for (int lg : {1, 0}) {
    ScratchDir dir;
    Settings s;
    s.lg = lg;
    s.logslope = 2.8, s.logbg = 6.0;
    Shown run = waterfall(dir, s, "silence", "2\n<WAIT 10s><F10><ESC>8\n");
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    ASSERT_TRUE(run.saved);
    // about 9.8 columns a second at N = 512
    int columns = 0;
    for (int x = 0; x < 580; ++x) columns += run.pic.at(x, 128) == 1;
    if (lg == 1) {
      EXPECT_NEAR(columns, 97, 3);
      for (int x = 0; x < columns; ++x)
        for (int y = 1; y <= 256; ++y) ASSERT_EQ(run.pic.at(x, y), 1) << "log, column " << x << " row " << y;
    } else {
      EXPECT_EQ(columns, 0);
      for (int x = 0; x < 580; ++x)
        for (int y = 0; y <= 256; ++y) ASSERT_EQ(run.pic.at(x, y), 0) << "linear, column " << x << " row " << y;
    }
  }
}

// A tick every ten seconds of machine time, at the first column that sees
// the mark, and hours:minutes under each full minute.
TEST(Waterfall, TimeStripTicksAndMinuteLabels) {
  ScratchDir dir;
  Settings s;
  s.nsamples = 2048;   // about 2.45 columns a second: 95 s fit the screen
  Shown run = waterfall(dir, s, "silence", "2\n<WAIT 95s><F10><ESC>8\n", "09:04:30");
  ASSERT_EQ(run.r.status, 0) << run.r.err;
  ASSERT_TRUE(run.saved);
  std::vector<int> ticks;
  for (int x = 0; x < 580; ++x) {
    bool tick = true;
    for (int y = 267; y <= 273; ++y) tick = tick && run.pic.at(x, y) == 15;
    if (tick) {
      ticks.push_back(x);
      // seven rows, nothing above or below
      EXPECT_EQ(run.pic.at(x, 266), 0) << "column " << x;
      EXPECT_EQ(run.pic.at(x, 274), 0) << "column " << x;
    }
  }
  // 09:04:30, :40, :50, 09:05:00, ..., 09:06:00
  ASSERT_EQ(ticks.size(), 10u);
  EXPECT_EQ(ticks[0], 1) << "the first column already sees 09:04:30";
  const double per_mark = 10.0 * 5013.37 / 2048.0;
  for (std::size_t k = 1; k < ticks.size(); ++k)
    EXPECT_NEAR(ticks[k] - ticks[k - 1], per_mark, 1.0) << "between ticks " << k - 1 << " and " << k;
  EXPECT_EQ(read_text(run.pic, ticks[3], 280, 5), " 9: 5");
  EXPECT_EQ(read_text(run.pic, ticks[9], 280, 5), " 9: 6");
  // and nothing else in the label rows
  Screen want;
  for (auto [x0, text] : {std::pair{ticks[3], " 9: 5"}, std::pair{ticks[9], " 9: 6"}})
    for (int n = 0; text[n]; ++n)
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if (pc::kFont8x8[static_cast<unsigned char>(text[n])][r] & (0x80 >> b)) want.set(x0 + 8 * n + b, 280 + r, 15);
  for (int y = 275; y <= 289; ++y)
    for (int x = 0; x < 580; ++x)
      ASSERT_EQ(run.pic.at(x, y) == 15, want.at(x, y) == 15) << "label rows at " << x << "," << y;
}

// The panel as the picture shows it, with the rate the waterfall sets.
TEST(Waterfall, PictureHoldsThePanelAndTheScale) {
  ScratchDir dir;
  Settings s;
  s.nsamples = 1024, s.windowtype = 2, s.arrayfac = 3;
  Shown run = waterfall(dir, s, "silence", "2\n<WAIT 2s><F10><ESC>8\n");
  ASSERT_EQ(run.r.status, 0) << run.r.err;
  ASSERT_TRUE(run.saved);
  EXPECT_EQ(read_text(run.pic, 0, 310, 37), "   SB16 Sampling Rate = 5000 Hz");
  EXPECT_EQ(read_text(run.pic, 0, 330, 37), "   Window Type = Hanning");
  EXPECT_EQ(read_text(run.pic, 0, 350, 37), "   Number of Samples = 1024");
  EXPECT_EQ(read_text(run.pic, 0, 380, 37), "   Binsize =    4.9 Hz");
  EXPECT_EQ(read_text(run.pic, 0, 390, 37), "   Log mode slope = 1.00");
  EXPECT_EQ(read_text(run.pic, 300, 390, 37), "   Array Factor = 3");
  EXPECT_EQ(read_text(run.pic, 601, 0, 4), "1250");
  EXPECT_EQ(read_text(run.pic, 601, 269, 4), "0");
}

// A save that fails inside the display prints its texts on the graphics
// screen and waits for a key; the display then goes on.
TEST(Waterfall, FailedSaveWaitsForAKeyAndTheDisplayGoesOn) {
  ScratchDir dir;
  Settings s;
  dir.write("DEFAULT.TXT", s.file());
  ASSERT_EQ(::chmod(dir.file("DEFAULT.TXT").c_str(), 0444), 0);
  RunResult r = run_hellwave(dir, {"--rx", "tone:1000", "--start-time", "12:00:00", "--keys",
                                   "2\n<WAIT 2s>w<WAIT 2s>x<WAIT 3s><F10><ESC><WAIT 1s>x8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  // W's save and the leaving save
  EXPECT_EQ(count_of(r.out, "Cannot open file DEFAULT.TXT"), 2) << r.out;
  EXPECT_EQ(count_of(r.out, "Press any key to return   :"), 2) << r.out;
  Screen pic;
  ASSERT_TRUE(read_pix(dir.file("FS0.PIX"), pic));
  // the panel shows W's window, and columns kept coming after the wait
  EXPECT_EQ(read_text(pic, 0, 330, 37), "   Window Type = Hanning");
  EXPECT_GE(drawn_columns(pic).size(), 60u);
}

// G to greys changes only the colours; back to colours the mode is set
// afresh: the picture so far is gone and the panel drawn again.
TEST(Waterfall, GreysKeepThePictureAndColoursStartItAgain) {
  ScratchDir dir;
  Settings s;
  s.logslope = 2.8, s.logbg = 6.0;
  dir.write("DEFAULT.TXT", s.file());
  RunResult r = run_hellwave(dir, {"--rx", "silence", "--start-time", "12:00:00", "--keys",
                                   "2\n<WAIT 3s>g<WAIT 100ms><SHOT grey.png><WAIT 3s>g<WAIT 500ms><SHOT colour.png><ESC>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  Png grey, colour;
  ASSERT_TRUE(read_png(dir.file("grey.png"), grey));
  ASSERT_TRUE(read_png(dir.file("colour.png"), colour));
  auto level = [](int i) {
    std::uint32_t v = std::uint32_t((4 * i + 3) * 255 / 63);
    return v << 16 | v << 8 | v;
  };
  // silence in log mode is colour 1: grey level 7 of 63 over the first
  // 3.1 seconds' columns; the background is level 3
  EXPECT_EQ(grey.at(10, 100), level(1));
  EXPECT_EQ(grey.at(20, 200), level(1));
  EXPECT_EQ(grey.at(579, 100), level(0));
  EXPECT_EQ(grey.at(620, 330), level(0)) << "colour 0's swatch";
  EXPECT_EQ(grey.at(620, 475), level(14));
  // back in colours: colour 1 is dark blue, and only the columns since the
  // switch (about five) are there
  const std::uint32_t blue1 = 0x000055;
  int cols = 0;
  for (int x = 0; x < 580; ++x) cols += colour.at(x, 100) == blue1;
  EXPECT_GE(cols, 3);
  EXPECT_LE(cols, 7);
  EXPECT_EQ(colour.at(620, 475), 0xFFFFAAu) << "colour 14's swatch, levels 3, 3, 2";
  EXPECT_EQ(dir.read("DEFAULT.TXT").substr(0, 12), "1\r\n1\r\n1\r\n0\r\n");
}

namespace {

// What the eye sees of each colour index in colours: EGA code k through the
// standard colour registers, each gun at 85 x its level.
std::uint32_t shown(int index) {
  static const int codes[16] = {0, 8, 1, 9, 25, 5, 12, 4, 36, 52, 38, 26, 22, 62, 55, 63};
  int c = codes[index];
  int r = 2 * ((c >> 2) & 1) + ((c >> 5) & 1), g = 2 * ((c >> 1) & 1) + ((c >> 4) & 1), b = 2 * (c & 1) + ((c >> 3) & 1);
  return std::uint32_t(85 * r) << 16 | std::uint32_t(85 * g) << 8 | std::uint32_t(85 * b);
}

}  // namespace

// Our own MT-Hell, sent at speed 2 into a WAV and played back into the
// waterfall: N = 512, array factor 4, Hanning, log mode. The picture is kept
// as a golden file (HELLWAVE_UPDATE_GOLDEN=1 writes it anew); it is the one
// the README shows.
TEST(Waterfall, OwnMtHellLoopsBackUpright) {
  ScratchDir dir;
  Settings s;
  s.windowtype = 2, s.logslope = 2.8, s.logbg = 9.0, s.arrayfac = 4;
  dir.write("DEFAULT.TXT", s.file());
  RunResult tx = run_hellwave(dir, {"--tx", "tx.wav", "--start-time", "12:00:00", "--keys",
                                    "6\nCQ DE K1ABC<WAIT 17s><ESC><WAIT 1s>8\n"});
  ASSERT_EQ(tx.status, 0) << tx.err;
  // the last 7.4 seconds of the sending fill the 580 columns at 12.8 ms each
  Shown run = waterfall(dir, s, "tx.wav",
                        "2\n<WAIT 15700ms><F10><WAIT 100ms><SHOT loop.png><WAIT 300ms><ESC>8\n");
  ASSERT_EQ(run.r.status, 0) << run.r.err;
  ASSERT_TRUE(run.saved);
  Png shot;
  ASSERT_TRUE(read_png(dir.file("loop.png"), shot));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // the screen during F10's beep is the saved picture
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(shot.at(x, y), shown(run.pic.at(x, y))) << x << "," << y;

  const std::string golden = std::string(HELLWAVE_TESTDATA) + "/mthell_loopback.png";
  if (std::getenv("HELLWAVE_UPDATE_GOLDEN")) {
    std::filesystem::copy_file(dir.file("loop.png"), golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << golden;
  }
  Png want;
  ASSERT_TRUE(read_png(golden, want)) << golden;
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differ += want.at(x, y) != shot.at(x, y);
  if (differ) std::filesystem::copy_file(dir.file("loop.png"), "/tmp/mthell_loopback.actual.png", std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(differ, 0) << "pixels differ from " << golden << "; this run's picture: /tmp/mthell_loopback.actual.png";

  // Upright: the glyph rows lie between the bins of 850 and 930 Hz, the
  // bottom dot row the lowest tone; nothing strong outside the band.
  auto row_of = [](double hz) { return 256 - int(std::lround(hz * 512 / 5013.37)); };
  int in_band = 0, outside = 0;
  for (int x = 0; x < 580; ++x)
    for (int y = 0; y <= 256; ++y) {
      int v = run.pic.at(x, y);
      if (v < 4) continue;
      if (y >= row_of(930) - 2 && y <= row_of(850) + 2) ++in_band;
      else ++outside;
    }
  EXPECT_GT(in_band, 500);
  EXPECT_LT(outside, in_band / 50);
}

// Values only a hand-edited file holds are used as they are: tiny frames
// draw very tall bins, other array factors take no samples, other window
// types load nothing, other lg values mean linear.
TEST(Waterfall, HandEditedSettingsRunAsTheyAre) {
  struct Case {
    int nsamples, windowtype, lg, arrayfac, dispupdown;
  };
  const Case cases[] = {{2, 1, 1, 3, 0}, {4, 2, 1, 4, 2}, {16, 3, 0, 2, 0}, {64, 5, 3, 0, 1}, {2048, 0, 1, 7, 0}};
  for (const Case& c : cases) {
    std::string name = "N " + std::to_string(c.nsamples) + " window " + std::to_string(c.windowtype) + " arrayfac " +
                       std::to_string(c.arrayfac);
    ScratchDir dir;
    Settings s;
    s.nsamples = c.nsamples, s.windowtype = c.windowtype, s.lg = c.lg, s.arrayfac = c.arrayfac;
    s.dispupdown = c.dispupdown;
    // without samples to wait for, a column costs only its key poll
    bool takes = c.arrayfac >= 1 && c.arrayfac <= 4;
    Shown run = waterfall(dir, s, "tone:1000", std::string("2\n<WAIT ") + (takes ? "2s" : "20ms") + "><F10><ESC>8\n");
    ASSERT_EQ(run.r.status, 0) << name << run.r.err;
    ASSERT_TRUE(run.saved) << name;
    std::string f = dir.read("DEFAULT.TXT");
    EXPECT_NE(f.find("\r\n" + std::to_string(c.nsamples) + "\r\n"), std::string::npos) << name << ": " << f;
  }
}
