// The waterfall's settings panel and frequency scale, read off the screen.
#include <cstring>

#include "platform/graphics.h"
#include "platform/pc/vga.h"
#include "platform/runtime.h"
#include "receive/panel.h"
#include "receive/waterfall.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/helpers.h"
#include "tests/screen_text.h"

using namespace testing_hw;

namespace {

// Sets the program's global settings, calls printsettings() and reads the drawn pixels back as
// text to check the settings panel, the frequency scale and the colour swatches. The machine is a
// member, so it exists before the constructor body loads the built-in settings and switches to
// graphics. Every text read takes a fresh copy of the whole screen, so it shows the latest
// drawing. Panel lines are given relative to row 300; the scale occupies the columns from 600 on.
class Panel : public ::testing::Test {
 protected:
  Panel() {
    builtin_settings();
    // A fixed rate makes the expected figures plain: 5000 / 512 samples is 9.77 Hz a bin, shown as
    // 9.8, and the span is half the rate, 2500 Hz.
    basesamplerate = 5000;
    setupgraph();
  }
  ~Panel() override {
    // These settings are globals that outlive the fixture, so without this a later test in the
    // same process could start with the values of the last case.
    decim = 1, windowtype = 1, lg = 0, nsamples = 512, botty = 1, arrayfac = 1, dispupdown = 0;
  }
  Screen screen() {
    Screen s;
    pc::Vga& v = *tm.m().vga();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) s.set(x, y, v.pixel(x, y));
    return s;
  }
  // A line of the panel, by its panel-relative position.
  std::string left(int y) { return read_text(screen(), 0, 300 + y, 37); }
  std::string right(int y) { return read_text(screen(), 300, 300 + y, 37); }
  // The scale's two labels, top and bottom.
  std::string top() { return read_text(screen(), 601, 0, 4); }
  std::string bottom() { return read_text(screen(), 601, 269, 4); }

  TestMachine tm;
};

}  // namespace

TEST_F(Panel, DefaultsAndEveryLine) {
  printsettings();
  EXPECT_EQ(left(10), "   SB16 Sampling Rate = 5000 Hz");
  EXPECT_EQ(left(20), "   Decimation Factor = 1");
  EXPECT_EQ(left(30), "   Window Type = None");
  EXPECT_EQ(left(40), "   Intensity Conversion is Linear");
  EXPECT_EQ(left(50), "   Number of Samples = 512");
  EXPECT_EQ(left(60), "   Samplerate = 5000 Hz");
  EXPECT_EQ(left(70), "   Span = 2500 Hz");
  EXPECT_EQ(left(80), "   Binsize =    9.8 Hz");
  EXPECT_EQ(left(90), "   Linear mode slope = 0.000100");
  EXPECT_EQ(left(100), "F6 to raise and F7 to lower");
  EXPECT_EQ(left(120), "   Linear mode BG = 0.00");
  EXPECT_EQ(left(130), "F8 to raise and F9 to lower");
  EXPECT_EQ(left(150), "Press ESC to exit");
  EXPECT_EQ(left(110), "");
  EXPECT_EQ(left(140), "");

  EXPECT_EQ(right(10), "G/g to toggle greys/colours");
  EXPECT_EQ(right(20), "L/l to toggle Log/Lin Response");
  EXPECT_EQ(right(30), "+ to increase No. of Samples");
  EXPECT_EQ(right(40), "- to decrease No. of Samples");
  EXPECT_EQ(right(50), "");
  EXPECT_EQ(right(60), "D/d to toggle display range");
  EXPECT_EQ(right(70), "W/w to toggle Window Type");
  EXPECT_EQ(right(80), "A/a to toggle array factor");
  EXPECT_EQ(right(90), "   Array Factor = 1");
  EXPECT_EQ(right(100), "U/u to toggle Vert. Scan Dir.");
  EXPECT_EQ(right(110), "   Scanning Bot. to Top");
  EXPECT_EQ(right(130), "F10 to save picture");
  // printsettings() also stores the bin size in the global, unrounded, not only in the panel's
  // text.
  EXPECT_FLOAT_EQ(binsize, 5000.0f / 512.0f);

  EXPECT_EQ(top(), "2500");
  EXPECT_EQ(bottom(), "0");

  // What the waterfall goes on drawing with.
  const platform::Graphics& b = platform::runtime(tm.m()).graphics;
  // The viewport must end above the panel, at row 289 with clipping on; left on the panel, it
  // would send later waterfall drawing into the text.
  EXPECT_EQ(b.vl, 0);
  EXPECT_EQ(b.vt, 0);
  EXPECT_EQ(b.vr, 639);
  EXPECT_EQ(b.vb, 289);
  EXPECT_TRUE(b.clip);
  EXPECT_EQ(b.colour, 15);
  EXPECT_EQ(b.cx, 0);
  EXPECT_EQ(b.cy, 0);
}

TEST_F(Panel, SettingsChangeTheLinesAndTheScale) {
  struct Case {
    const char* name;
    int decim, nsamples, botty, windowtype, lg, arrayfac, dispupdown;
    std::vector<std::pair<int, std::string>> lines;   // left column, by y
    std::string right110, top, bottom;
  };
  // The labels lie 256 bins apart. With 2048 samples a bin is 5000 / 2048 = 2.44 Hz, which gives
  // 625 Hz between them; with 1024 samples it is 1250 Hz. Decimation divides the rate first and
  // drops the fraction: 5000 / 3 is shown as 1666, and its half as 833.
  const Case cases[] = {
      {"2048 from bin 1", 1, 2048, 1, 2, 0, 2, 0,
       {{30, "   Window Type = Hanning"}, {50, "   Number of Samples = 2048"}, {80, "   Binsize =    2.4 Hz"}},
       "   Scanning Bot. to Top", "625", "0"},
      {"2048 from bin 256", 1, 2048, 256, 3, 0, 3, 0,
       {{30, "   Windowtype = Blackman-Harris"}}, "   Scanning Bot. to Top", "1250", "625"},
      {"2048 from bin 766", 1, 2048, 766, 1, 0, 4, 0, {}, "   Scanning Bot. to Top", "2475", "1850"},
      {"1024 from bin 1", 1, 1024, 1, 1, 0, 1, 0, {}, "   Scanning Bot. to Top", "1250", "0"},
      {"decim 2", 2, 512, 1, 1, 0, 1, 0,
       {{20, "   Decimation Factor = 2"}, {60, "   Samplerate = 2500 Hz"}, {70, "   Span = 1250 Hz"},
        {80, "   Binsize =    4.9 Hz"}},
       "   Scanning Bot. to Top", "1250", "0"},
      // top to bottom: the labels change places
      {"top to bottom", 1, 2048, 256, 1, 0, 1, 1, {}, "   Scanning Top to Bot.", "625", "1250"},
      {"log", 1, 512, 1, 1, 1, 1, 0,
       {{40, "   Intensity Conversion is Log."}, {90, "   Log mode slope = 2.80"},
        {100, "F2 to raise and F3 to lower"}, {120, "   Log mode BG = 6.00"}, {130, "F4 to raise and F5 to lower"}},
       "   Scanning Bot. to Top", "2500", "0"},
      // any lg but 1 is linear
      {"lg 2", 1, 512, 1, 1, 2, 1, 0,
       {{40, "   Intensity Conversion is Linear"}, {100, "F6 to raise and F7 to lower"}},
       "   Scanning Bot. to Top", "2500", "0"},
      // a window type of a hand-edited file repeats the line above
      {"window 7", 3, 512, 1, 7, 0, 1, 0,
       {{20, "   Decimation Factor = 3"}, {30, "   Decimation Factor = 3"}, {60, "   Samplerate = 1666 Hz"}},
       "   Scanning Bot. to Top", "833", "0"},
      // a dispupdown of 2 counts as top to bottom
      {"dispupdown 2", 1, 512, 1, 1, 0, 1, 2, {}, "   Scanning Top to Bot.", "0", "2500"},
  };
  for (const Case& c : cases) {
    decim = std::int16_t(c.decim), nsamples = std::int16_t(c.nsamples), botty = std::int16_t(c.botty);
    windowtype = std::int16_t(c.windowtype), lg = std::int16_t(c.lg), arrayfac = std::int16_t(c.arrayfac);
    dispupdown = std::int16_t(c.dispupdown);
    // Each case draws over the one before without clearing the screen here, so remains of an
    // earlier, longer text would fail the comparison.
    printsettings();
    for (auto& [y, text] : c.lines) EXPECT_EQ(left(y), text) << c.name << " y " << y;
    EXPECT_EQ(right(90), "   Array Factor = " + std::to_string(c.arrayfac)) << c.name;
    EXPECT_EQ(right(110), c.right110) << c.name;
    EXPECT_EQ(top(), c.top) << c.name;
    EXPECT_EQ(bottom(), c.bottom) << c.name;
  }
}

TEST_F(Panel, SwatchesShowTenRowBands) {
  printsettings();
  Screen s = screen();
  // Band i covers rows 330 + 10 * i to 339 + 10 * i, so colour 14 has rows 470 to 479. Band 0 is
  // black and cannot be told from the background.
  for (int i = 0; i <= 14; ++i)
    for (int y = 330 + 10 * i; y < 340 + 10 * i; ++y)
      for (int x = 610; x <= 630; ++x) ASSERT_EQ(s.at(x, y), i) << "colour " << i << " at " << x << "," << y;
  // colour 14 fills the panel's last ten rows; 15 lies below the screen
  EXPECT_EQ(s.at(620, 479), 14);
  // The columns just outside the swatches, 609 and 631, stay black over the panel's full height,
  // which fixes the bands' width at 21 pixels.
  for (int y = 300; y < 480; ++y) {
    EXPECT_EQ(s.at(609, y), 0) << "row " << y;
    EXPECT_EQ(s.at(631, y), 0) << "row " << y;
  }
  for (int y = 300; y < 330; ++y) EXPECT_EQ(s.at(620, y), 0) << "row " << y;
}

TEST_F(Panel, ClearsItsAreasAndLeavesTheWaterfall) {
  // a long text of an earlier call must not show through a shorter one
  nsamples = 2048, decim = 1, lg = 1, logslope = 10.5f;
  printsettings();
  // printsettings() leaves a clipped viewport that ends at row 289, so the whole screen is opened
  // again; otherwise the bar below would lose rows 290 to 299.
  setviewport(0, 0, 639, 479, 1);
  setfillstyle(SOLID_FILL, 5);
  bar(0, 0, 599, 299);   // what the waterfall has drawn, and rows 290..299
  // Stale drawing in the scale's columns, between the two labels, which the next call has to wipe.
  bar(600, 100, 639, 200);
  nsamples = 32, lg = 0;
  printsettings();
  Screen s = screen();
  // Colour 5 must survive in all 300 rows left of the scale, which shows that the panel's clearing
  // starts no higher than row 300.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 600; ++x) ASSERT_EQ(s.at(x, y), 5) << x << "," << y;
  for (int y = 100; y <= 200; ++y)
    for (int x = 600; x < 640; ++x) ASSERT_EQ(s.at(x, y), 0) << x << "," << y;
  EXPECT_EQ(left(50), "   Number of Samples = 32");
  EXPECT_EQ(left(40), "   Intensity Conversion is Linear");
  EXPECT_EQ(left(90), "   Linear mode slope = 0.000100");
  // 32 samples give only 16 bins up to half the rate, each 156.25 Hz, so the top label is 16 *
  // 156.25 = 2500 and not 256 bins' worth.
  EXPECT_EQ(top(), "2500");
}
