// The graphics library on the emulated VGA, and the two palettes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/pc/fonts.h"
#include "platform/pc/render.h"
#include "platform/pc/vga.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/helpers.h"

namespace {

using testing_hw::TestMachine;

// The system's colours: EGA code, and the red, green, blue levels 0..3 it
// shows through the standard colour registers.
struct Colour {
  signed char code;
  int r, g, b;
};
// In a code, bits 0, 1 and 2 add two levels of blue, green and red, and bits 3, 4 and 5 add one.
// So 38 = 32 + 4 + 2 is red 1 + 2 and green 2, listed as 3, 2, 0.
constexpr Colour kColours[16] = {
    {0, 0, 0, 0},  {8, 0, 0, 1},  {1, 0, 0, 2},  {9, 0, 0, 3},  {25, 0, 1, 3},  {5, 2, 0, 2},
    {12, 2, 0, 1}, {4, 2, 0, 0},  {36, 3, 0, 0}, {52, 3, 1, 0}, {38, 3, 2, 0},  {26, 0, 3, 1},
    {22, 2, 3, 0}, {62, 3, 3, 1}, {55, 3, 3, 2}, {63, 3, 3, 3},
};

std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }
// a gun at level L shows 21 x L of 63
std::uint32_t levels(const Colour& c) { return rgb(85 * c.r, 85 * c.g, 85 * c.b); }
// Grey i is level 4i + 3 of 63, scaled to 255 in whole numbers: index 0 is 3 * 255 / 63 = 12,
// index 15 is 255.
std::uint32_t grey_of(int i) {
  int v = (4 * i + 3) * 255 / 63;
  return rgb(v, v, v);
}

// Gives each test a fresh machine. The palette and the grey switch are globals of the program that
// outlive it, so the constructor sets both, and the destructor puts grey back for whatever test
// runs next.
class Graphics : public ::testing::Test {
 protected:
  Graphics() {
    newpalette.size = 16;
    for (int k = 0; k < 16; ++k) newpalette.colors[k] = kColours[k].code;
    grey = 0;
  }
  ~Graphics() override { grey = 0; }

  pc::Vga& card() { return *tm.m().vga(); }
  std::uint8_t at(int x, int y) { return card().pixel(x, y); }

  // What the eye sees for each colour index: one pixel of each drawn in the
  // bottom row, then the screen rendered.
  std::array<std::uint32_t, 16> shown() {
    // These pixels go straight to the card, past the library's viewport and clipping. They stay on
    // the screen and overwrite the first 16 of the bottom row.
    for (int i = 0; i < 16; ++i) card().set_pixel(i, 479, i);
    pc::Picture pic;
    pc::render_screen(tm.m(), pic);
    EXPECT_EQ(pic.width, 640);
    EXPECT_EQ(pic.height, 480);
    std::array<std::uint32_t, 16> out{};
    for (int i = 0; i < 16; ++i) out[std::size_t(i)] = pic.rgb[std::size_t(479 * 640 + i)];
    return out;
  }

  // Set pixels in a rectangle of the screen (absolute, inclusive).
  int count_set(int l, int t, int r, int b, int colour) {
    int n = 0;
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) n += at(x, y) == colour;
    return n;
  }

  TestMachine tm;
};

TEST_F(Graphics, ColoursShowTheSystemsPalette) {
  // setupgraph answers -1 for success; NoVgaFailsInitgraph gets 0 from it.
  ASSERT_EQ(setupgraph(), -1);
  auto seen = shown();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(seen[std::size_t(i)], levels(kColours[i])) << "index " << i;
  EXPECT_EQ(seen[0], 0x000000u);
  EXPECT_EQ(seen[11], rgb(0, 255, 85)) << "light green, levels 0, 3, 1";
  EXPECT_EQ(seen[15], 0xFFFFFFu);
}

TEST_F(Graphics, GreyRampAndBackToColours) {
  grey = -1;
  ASSERT_EQ(setupgraph(), -1);
  auto greys = shown();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(greys[std::size_t(i)], grey_of(i)) << "index " << i;
  EXPECT_EQ(greys[0], grey_of(0)) << "level 3 of 63";
  EXPECT_EQ(greys[15], 0xFFFFFFu);
  // Reads the colour registers themselves, which hold 3, 7, 11 and so on up to 63.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(card().dac(i), (std::array<std::uint8_t, 3>{std::uint8_t(4 * i + 3), std::uint8_t(4 * i + 3), std::uint8_t(4 * i + 3)}));

  // The new palette alone leaves the codes that select registers 0..15
  // showing greys; only a new mode set brings the standard registers back.
  setallpalette(&newpalette);
  // Index 0 has code 0 and so selects register 0, which still holds grey level 3. It shows 12 of
  // 255 where the standard registers would give black.
  EXPECT_EQ(shown()[0], grey_of(0));

  grey = 0;
  ASSERT_EQ(setupgraph(), -1);
  auto back = shown();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[std::size_t(i)], levels(kColours[i])) << "index " << i;
}

TEST_F(Graphics, OnlyMinusOneSelectsGreys) {
  // a hand-edited 1, and the -2 the G key makes of it, both stay in colours
  for (int g : {1, -2, 0, 2}) {
    grey = std::int16_t(g);
    ASSERT_EQ(setupgraph(), -1);
    auto seen = shown();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(seen[std::size_t(i)], levels(kColours[i])) << "grey " << g << " index " << i;
  }
  // Flipping all bits swaps 1 and -2 just as it swaps 0 and -1. Starting from 1, the value never
  // comes to -1, however often it is flipped.
  EXPECT_EQ(std::int16_t(~std::int16_t(1)), -2);
  EXPECT_EQ(std::int16_t(~std::int16_t(-2)), 1);
}

TEST_F(Graphics, LinesIncludeBothEnds) {
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {10, 10, 10, 10}, {10, 10, 20, 10}, {20, 10, 10, 10}, {10, 10, 10, 30}, {10, 30, 10, 10},
      {10, 10, 40, 20}, {40, 20, 10, 10}, {10, 10, 13, 40}, {50, 5, 5, 50},   {0, 0, 639, 479},
  };
  for (const Case& c : cases) {
    // A new initgraph for each case clears the screen, so the counts below see one line only.
    initgraph(&g_driver, &g_mode, "");
    setcolor(9);
    moveto(c.x0, c.y0);
    lineto(c.x1, c.y1);
    std::string name = std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " + std::to_string(c.x1) + "," +
                       std::to_string(c.y1);
    EXPECT_EQ(at(c.x0, c.y0), 9) << name;
    EXPECT_EQ(at(c.x1, c.y1), 9) << name;
    // A line takes one pixel for each step along its longer axis. From (10,10) to (40,20) that is
    // 30 steps and 31 pixels, both ends counted.
    int steps = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
    EXPECT_EQ(count_set(0, 0, 639, 479, 9), steps + 1) << name << ": one pixel a step";
    // the position moved to the end: a line on from there starts at it
    setcolor(3);
    lineto(c.x1, c.y1);
    EXPECT_EQ(at(c.x1, c.y1), 3) << name;
    EXPECT_EQ(count_set(0, 0, 639, 479, 3), 1) << name;
  }
}

TEST_F(Graphics, ViewportCoordinatesAndClipping) {
  setupgraph();
  // The viewport is 100 pixels each way, ends included, and drawing coordinates count from its
  // corner: y 20 in it is row 70 of the screen.
  setviewport(100, 50, 199, 149, 1);
  setcolor(12);
  // across the whole viewport and beyond: only the inside is drawn
  moveto(-50, 20);
  lineto(300, 20);
  EXPECT_EQ(count_set(0, 70, 639, 70, 12), 100);
  EXPECT_EQ(at(100, 70), 12);
  EXPECT_EQ(at(199, 70), 12);
  EXPECT_EQ(at(99, 70), 0);
  EXPECT_EQ(at(200, 70), 0);
  moveto(30, -1000);
  lineto(30, 1000);
  EXPECT_EQ(count_set(130, 0, 130, 479, 12), 100);
  EXPECT_EQ(at(130, 49), 0);
  EXPECT_EQ(at(130, 150), 0);
  // a slanting line through a corner
  moveto(-10, -10);
  lineto(10, 10);
  // The line enters at the viewport's own corner: (0,0) in it is (100,50) on the screen, and the
  // end (10,10) is (110,60).
  EXPECT_EQ(at(100, 50), 12);
  EXPECT_EQ(at(110, 60), 12);
  EXPECT_EQ(at(99, 49), 0);
  putpixel(-1, 0, 12);
  putpixel(100, 0, 12);
  EXPECT_EQ(at(99, 50), 0);
  EXPECT_EQ(at(200, 50), 0);

  // without clipping only the screen's edge holds
  setviewport(100, 50, 199, 149, 0);
  // This pixel lies one column left of the viewport. It is also the witness at the end of the test
  // that clearviewport does not reach outside.
  putpixel(-1, 0, 7);
  EXPECT_EQ(at(99, 50), 7);
  moveto(0, 200);
  lineto(1000, 200);
  // The line runs from column 100 to 1100 and is cut at column 639, which leaves 540 pixels. The
  // colour is still the 12 set at the start.
  EXPECT_EQ(count_set(0, 250, 639, 250, 12), 540);

  // clearviewport clears the viewport only
  setviewport(100, 50, 199, 149, 1);
  clearviewport();
  EXPECT_EQ(count_set(100, 50, 199, 149, 0), 100 * 100);
  EXPECT_EQ(at(99, 50), 7);
}

// A column written in one call is the picture its one-pixel lines give,
// clipped the same, with the position and the colour left alone.
TEST_F(Graphics, ColumnIsItsPixelsDrawnAsLines) {
  struct Case {
    const char* name;
    int vl, vt, vr, vb, clip;
    int x, y, n;
  };
  // The cases cut the column at each side of the clip. In the one without clipping, y 400 is
  // screen row 450, so only 30 of the 200 pixels fit above the bottom edge.
  const Case cases[] = {
      {"inside", 0, 0, 639, 289, 1, 10, 1, 256},
      {"over the clip's bottom", 0, 0, 639, 289, 1, 20, 100, 400},
      {"from above the top", 100, 50, 199, 149, 1, 30, -40, 100},
      {"left of the viewport", 100, 50, 199, 149, 1, -1, 0, 50},
      {"right of the viewport", 100, 50, 199, 149, 1, 100, 0, 50},
      {"wholly below", 100, 50, 199, 149, 1, 5, 100, 10},
      {"no clip, over the screen's edge", 100, 50, 199, 149, 0, 300, 400, 200},
      {"empty", 0, 0, 639, 479, 1, 7, 7, 0},
  };
  static unsigned char colours[640];
  // Since 7 is odd, any 16 pixels in a row from a multiple of 16 show all 16 colours. The k / 16
  // term shifts each such run by one (k = 0 gives 0, k = 16 gives 1), so a column displaced by 16
  // rows does not match.
  for (int k = 0; k < 640; ++k) colours[k] = static_cast<unsigned char>((k * 7 + k / 16) & 15);
  for (const Case& c : cases) {
    setupgraph();
    setviewport(c.vl, c.vt, c.vr, c.vb, c.clip);
    // The model column: a line from a point to itself sets one pixel, under the same clipping as
    // any line.
    for (int k = 0; k < c.n; ++k) {
      setcolor(colours[k]);
      moveto(c.x, c.y + k);
      lineto(c.x, c.y + k);
    }
    std::vector<std::uint8_t> want(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) want[std::size_t(y * 640 + x)] = at(x, y);
    // The mode is set again to clear the model column away. Otherwise its pixels would still be
    // there and hide a putcolumn that draws too little.
    setupgraph();
    setviewport(c.vl, c.vt, c.vr, c.vb, c.clip);
    setcolor(9);
    moveto(3, 4);
    // A column starting above the clip must also skip the colours cut off. With y -40 and n 100,
    // the viewport's top row, 50 on the screen, shows colours[40], and the last one lands on row
    // 109.
    putcolumn(c.x, c.y, colours, c.n);
    int differ = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) differ += want[std::size_t(y * 640 + x)] != at(x, y);
    EXPECT_EQ(differ, 0) << c.name;
    // the position and the colour are those set before
    lineto(3, 4);
    EXPECT_EQ(at(c.vl + 3, c.vt + 4), 9) << c.name;
  }
}

TEST_F(Graphics, BarsFillTheirEdgesAndNoMore) {
  setupgraph();
  setfillstyle(SOLID_FILL, 6);
  bar(10, 20, 30, 40);
  // Both edges belong to the bar, so 10 to 30 is 21 columns and 20 to 40 is 21 rows.
  EXPECT_EQ(count_set(0, 0, 639, 479, 6), 21 * 21);
  EXPECT_EQ(count_set(10, 20, 30, 40, 6), 21 * 21);
  setfillstyle(SOLID_FILL, 4);
  bar(5, 5, 5, 5);
  EXPECT_EQ(count_set(0, 0, 639, 479, 4), 1);
  // viewport-relative and clipped at its edge
  setviewport(300, 300, 349, 349, 1);
  setfillstyle(SOLID_FILL, 2);
  bar(-10, 40, 100, 60);
  // Columns -10 to 100 are cut to the viewport's 50, and rows 40 to 60 to its last ten, 340 to 349
  // on the screen.
  EXPECT_EQ(count_set(0, 0, 639, 479, 2), 50 * 10);
  EXPECT_EQ(count_set(300, 340, 349, 349, 2), 50 * 10);
}

TEST_F(Graphics, TextTouchesOnlyItsOwnPixels) {
  setupgraph();
  setfillstyle(SOLID_FILL, 5);
  // The text goes over a coloured bar, so a cell whose background was painted would show up as
  // pixels that are no longer 5.
  bar(0, 0, 100, 30);
  setcolor(14);
  moveto(50, 25);
  outtextxy(8, 4, "Ab");
  for (int ch = 0; ch < 2; ++ch)
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) {
        // The highest bit of a font row is its leftmost pixel.
        bool set = pc::kFont8x8[int("Ab"[ch])][r] & (0x80 >> k);
        EXPECT_EQ(at(8 + 8 * ch + k, 4 + r), set ? 14 : 5) << "char " << ch << " row " << r << " col " << k;
      }
  // Each pixel of the bar is still either bar or text. The next check makes sure that some text
  // was drawn at all.
  EXPECT_EQ(count_set(0, 0, 100, 30, 5) + count_set(0, 0, 100, 30, 14), 101 * 31);
  EXPECT_GT(count_set(0, 0, 100, 30, 14), 10);
  // the position stays where it was
  setcolor(1);
  lineto(50, 25);
  // Had outtextxy moved the position from (50,25), this line would be longer than one pixel.
  EXPECT_EQ(count_set(0, 0, 639, 479, 1), 1);
  EXPECT_EQ(at(50, 25), 1);
}

TEST_F(Graphics, PixelsReadOutsideTheClipAndColoursMasked) {
  setupgraph();
  putpixel(5, 5, 9);
  setviewport(100, 100, 109, 109, 1);
  // Relative to the viewport's corner at 100, -95 is column and row 5, where the pixel was put
  // before the viewport was set.
  EXPECT_EQ(getpixel(-95, -95), 9u) << "outside the clip, still on the screen";
  EXPECT_EQ(getpixel(-200, 0), 0u) << "off the screen";
  putpixel(0, 0, -1);
  EXPECT_EQ(at(100, 100), 15) << "colour -1 shows as 15";
  // Only the low four bits of a colour count: 0x1F & 15 is 15, as is -1 & 15.
  putpixel(1, 0, 0x1F);
  EXPECT_EQ(getpixel(1, 0), 15u);
}

TEST_F(Graphics, InitgraphResetsEverything) {
  setupgraph();
  setviewport(10, 10, 20, 20, 1);
  setcolor(3);
  setfillstyle(SOLID_FILL, 4);
  moveto(5, 5);
  setpalette(1, 40);
  REGS regs{};
  // BIOS video function 10h, subfunction 10h, sets one colour register: BX is its number, DH the
  // red level. Green and blue are in CX, left zero by the initialiser, so register 1 becomes pure
  // red.
  regs.x.ax = 0x1010;
  regs.x.bx = 1;
  regs.h.dh = 63;
  int86(0x10, &regs, &regs);
  EXPECT_EQ(card().dac(1), (std::array<std::uint8_t, 3>{63, 0, 0}));
  putpixel(0, 0, 7);

  initgraph(&g_driver, &g_mode, "");
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(count_set(0, 0, 639, 479, 0), 640 * 480) << "screen cleared";
  EXPECT_EQ(card().dac(1), (std::array<std::uint8_t, 3>{0, 0, 42})) << "standard colour registers";
  EXPECT_EQ(card().attribute(1), 1);
  lineto(639, 0);   // from (0,0), in colour 15, over the whole screen
  EXPECT_EQ(count_set(0, 0, 639, 0, 15), 640);
  bar(600, 400, 639, 479);   // solid fill in 15, unclipped by the old viewport
  EXPECT_EQ(count_set(600, 400, 639, 479, 15), 40 * 80);
}

TEST_F(Graphics, CloseReturnsToTheStandardTextScreen) {
  dos::printf("menu");
  // The grey ramp changes the colour registers first. Register 7 would hold 31 under it, so the
  // 42s checked below show that closing restored the standard ones.
  grey = -1;
  setupgraph();
  closegraph();
  EXPECT_FALSE(card().graphics());
  EXPECT_EQ(tm.m().console().dump(), std::string(25, '\n')) << "the mode set clears the text screen";
  EXPECT_EQ(card().dac(7), (std::array<std::uint8_t, 3>{42, 42, 42}));
  textcolor(14);
  textbackground(1);
  dos::printf("X");
  pc::Picture pic;
  pc::render_screen(tm.m(), pic);
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 400);
  const std::uint8_t* glyph = pc::kFont8x16['X'];
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(pic.rgb[std::size_t(r * 640 + k)], (glyph[r] & (0x80 >> k)) ? 0xFFFF55u : 0x0000AAu)
          << "row " << r << " col " << k;
  // Row 16 of the picture is the top of the second text line. textbackground applies to cells
  // written after it, so these are still black.
  EXPECT_EQ(pic.rgb[std::size_t(16 * 640)], 0u) << "the blank cells below";
}

TEST_F(Graphics, ConsoleTextAppearsOnTheGraphicsScreen) {
  setupgraph();
  // gotoxy counts from 1 in cells of 8 by 16 pixels: column 3, row 2 starts at x 16, y 16.
  gotoxy(3, 2);
  dos::printf("Hi");
  for (int ch = 0; ch < 2; ++ch)
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 8; ++k) {
        bool set = pc::kFont8x16[int("Hi"[ch])][r] & (0x80 >> k);
        EXPECT_EQ(at(16 + 8 * ch + k, 16 + r), set ? 15 : 0) << "char " << ch << " row " << r;
      }
  closegraph();
  dos::printf("Z");
  EXPECT_EQ(tm.m().console().dump()[0], 'Z') << "after closegraph text goes to the text screen";
}

TEST_F(Graphics, ScreenGenerationFollowsChanges) {
  std::uint64_t g0 = pc::screen_generation(tm.m());
  setupgraph();
  std::uint64_t g1 = pc::screen_generation(tm.m());
  EXPECT_NE(g1, g0);
  putpixel(1, 1, 3);
  std::uint64_t g2 = pc::screen_generation(tm.m());
  EXPECT_NE(g2, g1);
  // A palette change alters what is seen without touching a pixel, and it must change the
  // generation too.
  setpalette(3, 7);
  EXPECT_NE(pc::screen_generation(tm.m()), g2);
}

// A window's picture kept up to date from the boxes written since its last
// frame is, after every kind of drawing, the screen rendered whole; and
// each frame's rectangles hold everything that changed.
TEST_F(Graphics, PictureUpdatedInBoxesIsTheScreen) {
  struct Step {
    const char* name;
    void (*draw)();
  };
  // The steps build on each other: each draws over what the earlier ones left, and the window
  // picture is carried along. A box missed in one step therefore stays wrong in the steps after
  // it.
  const Step steps[] = {
      {"nothing", [] {}},
      {"a slanting line", [] {
         setcolor(3);
         moveto(10, 10);
         lineto(200, 77);
       }},
      {"a column", [] {
         static unsigned char c[300];
         for (int k = 0; k < 300; ++k) c[k] = static_cast<unsigned char>(k % 16);
         putcolumn(300, 5, c, 300);
       }},
      {"a bar and a vertical line far apart", [] {
         setfillstyle(SOLID_FILL, 5);
         bar(600, 400, 639, 479);
         setcolor(7);
         moveto(0, 0);
         lineto(0, 479);
       }},
      {"text and pixels in many places", [] {
         setcolor(14);
         outtextxy(100, 300, "Hellwave");
         for (int k = 0; k < 12; ++k) putpixel(50 * k + 3, 40 * k + 1, k);
       }},
      {"console text on the graphics screen", [] { dos::printf("abc"); }},
      {"a palette entry", [] { setpalette(5, 20); }},
      {"the viewport cleared", [] {
         setviewport(100, 100, 300, 200, 1);
         clearviewport();
         // Back to the whole screen, so the viewport does not clip the steps that follow.
         setviewport(0, 0, 639, 479, 1);
       }},
      {"grey ramp", [] { greypal(); }},
      {"the mode set again", [] { setupgraph(); }},
  };
  setupgraph();
  pc::Picture window, whole;
  pc::Rect rects[pc::kMaxRects];
  // -1 means that nothing was updated and the caller has to render the whole picture itself, as
  // the next line does.
  EXPECT_EQ(pc::update_screen(tm.m(), window, rects), -1) << "an empty picture is rendered whole";
  pc::render_screen(tm.m(), window);
  for (const Step& s : steps) {
    // Keeps the last frame, to tell below which pixels changed in this step.
    pc::Picture before = window;
    s.draw();
    int n = pc::update_screen(tm.m(), window, rects);
    ASSERT_GE(n, 0) << s.name;
    ASSERT_LE(n, pc::kMaxRects) << s.name;
    pc::render_screen(tm.m(), whole);
    ASSERT_EQ(window.rgb.size(), whole.rgb.size()) << s.name;
    int differ = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        std::size_t i = std::size_t(y * 640 + x);
        // Two separate checks: differ finds window pixels that are out of date, outside finds
        // changed pixels that no rectangle covers and that a window repainting only the rectangles
        // would miss.
        differ += window.rgb[i] != whole.rgb[i];
        bool in = false;
        for (int k = 0; k < n; ++k)
          in = in || (x >= rects[k].x && x < rects[k].x + rects[k].w && y >= rects[k].y && y < rects[k].y + rects[k].h);
        outside += !in && before.rgb[i] != whole.rgb[i];
      }
    EXPECT_EQ(differ, 0) << s.name;
    EXPECT_EQ(outside, 0) << s.name << ": changed outside the rectangles";
  }
  closegraph();
  EXPECT_EQ(pc::update_screen(tm.m(), window, rects), -1) << "the text screen is rendered whole";
}

// A global counter, because dos::atexit is given a plain function, which cannot carry state of its
// own.
int g_exit_routine_ran = 0;
void note_exit() { ++g_exit_routine_ran; }

TEST(GraphicsClosed, DrawingEndsTheProgramWithTheLibrarysMessage) {
  struct Case {
    const char* name;
    void (*draw)();
  };
  const Case cases[] = {
      {"lineto", [] { lineto(1, 1); }},
      {"putpixel", [] { putpixel(1, 1, 1); }},
      {"bar", [] { bar(1, 1, 2, 2); }},
      {"outtextxy", [] { outtextxy(1, 1, "x"); }},
      {"getpixel", [] { (void)getpixel(1, 1); }},
      {"setviewport", [] { setviewport(0, 0, 9, 9, 1); }},
      {"cleardevice", [] { cleardevice(); }},
      {"putcolumn", [] { putcolumn(1, 1, reinterpret_cast<const unsigned char*>("ab"), 2); }},
      {"setallpalette", [] { setallpalette(&newpalette); }},
  };
  for (const Case& c : cases) {
    // Each case ends its program, so the next starts on a new machine with the count at zero and
    // the exit routine registered again.
    TestMachine tm;
    g_exit_routine_ran = 0;
    dos::atexit(note_exit);
    int status = testing_hw::run_until_end(tm, [&] {
      // No newline here: the cursor stands in mid-line, and the error message has to start a new
      // one.
      dos::printf("text");
      c.draw();
    });
    EXPECT_EQ(status, 255) << c.name;
    EXPECT_EQ(g_exit_routine_ran, 1) << c.name;
    std::string screen = tm.m().console().dump();
    EXPECT_NE(screen.find("text\nBGI Error: Graphics not initialized (use 'initgraph')\n"), std::string::npos)
        << c.name << ": on a line of its own\n"
        << screen;
  }
}

TEST(GraphicsClosed, NoVgaFailsInitgraph) {
  pc::Config cfg;
  cfg.vga = false;
  TestMachine tm(cfg);
  newpalette.size = 16;
  EXPECT_EQ(setupgraph(), 0);
  // setupgraph has already asked for the result, and reading it resets it to 0.
  EXPECT_EQ(graphresult(), 0) << "the error is reported once";
  initgraph(&g_driver, &g_mode, "");
  // Here initgraph is called directly, so this is the first read and the error is still there.
  EXPECT_NE(graphresult(), 0);
  // After the failed start the library is still closed, so a drawing call ends the program with
  // 255, as in the cases above.
  int status = testing_hw::run_until_end(tm, [] { setcolor(15); });
  EXPECT_EQ(status, 255);
}

}  // namespace
