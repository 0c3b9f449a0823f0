// Screen picture files: saving, the viewer of menu item 3, and what its
// screen shots show.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/host/headless/mirror.h"
#include "platform/keys.h"
#include "platform/pc/vga.h"
#include "screen/pictures.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/helpers.h"
#include "tests/png.h"

namespace {

using testing_hw::Png;
using testing_hw::ScratchDir;
using testing_hw::TestMachine;
using testing_hw::WorkingDir;

constexpr int kW = 640, kH = 480;
constexpr std::size_t kPixBytes = 153600;

// What each colour index looks like on the screen in colours (the system's
// palette through the standard colour registers) and in greys.
constexpr std::uint32_t kColourRgb[16] = {
    0x000000, 0x000055, 0x0000AA, 0x0000FF, 0x0055FF, 0xAA00AA, 0xAA0055, 0xAA0000,
    0xFF0000, 0xFF5500, 0xFFAA00, 0x00FF55, 0xAAFF00, 0xFFFF55, 0xFFFFAA, 0xFFFFFF,
};
std::uint32_t grey_rgb(int i) {
  std::uint32_t v = std::uint32_t((4 * i + 3) * 255 / 63);
  return v << 16 | v << 8 | v;
}

using Pattern = std::function<int(int x, int y)>;

// A picture file: two pixels a byte, the left one in the high nibble.
std::string picture(const Pattern& p) {
  std::string bytes;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; x += 2) bytes += char(p(x, y) << 4 | p(x + 1, y));
  return bytes;
}
std::string uniform(int index) { return picture([index](int, int) { return index; }); }

const Pattern kBusy = [](int x, int y) { return (x * 7 + y * 3 + x * y / 64) & 15; };

// The settings file with the call sign given, so the program goes straight
// to its menu, and the grey setting asked for.
std::string defaults(int grey_setting) {
  testing_hw::SettingsText s;
  s.grey = grey_setting;
  s.callsign = "K1ABC";
  return s.text();
}

// Colour indices back from a shot; -1 where a colour is not in the palette.
std::vector<int> indices_of(const Png& png, bool greys) {
  std::vector<int> out(png.rgb.size(), -1);
  for (std::size_t i = 0; i < png.rgb.size(); ++i)
    for (int k = 0; k < 16; ++k)
      if (png.rgb[i] == (greys ? grey_rgb(k) : kColourRgb[k])) out[i] = k;
  return out;
}

// How many pixels of the shot differ from the pattern (in colour indices).
int mismatches(const Png& png, bool greys, const Pattern& p) {
  if (png.width != kW || png.height != kH) return -1;
  std::vector<int> idx = indices_of(png, greys);
  int bad = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) bad += idx[std::size_t(y * kW + x)] != p(x, y);
  return bad;
}

Png shot(const ScratchDir& dir, const std::string& name) {
  Png png;
  EXPECT_TRUE(testing_hw::read_png(dir.file(name), png)) << name;
  return png;
}

bool is_text_screen(const Png& png) { return png.width == 640 && png.height == 400; }

// The system's code in this process, in the scratch directory.
class Pictures : public ::testing::Test {
 protected:
  explicit Pictures(pc::Config cfg = {}) : tm(cfg) {
    static const signed char codes[16] = {0, 8, 1, 9, 25, 5, 12, 4, 36, 52, 38, 26, 22, 62, 55, 63};
    newpalette.size = 16;
    for (int k = 0; k < 16; ++k) newpalette.colors[k] = codes[k];
    grey = 0;
    tm.m().on_port_write = [this](std::uint16_t port, std::uint8_t v, std::uint64_t) {
      if (port == 0x61 && (v & 3) == 3) ++beeps;
    };
    platform::runtime(tm.m()).listener = &mirror;
  }

  // The graphics screen with the pattern on it, then F10's save.
  void save(const Pattern& p) {
    setupgraph();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) putpixel(x, y, p(x, y));
    int status = testing_hw::run_until_end(tm, [] { savepix(); });
    EXPECT_EQ(status, -1) << "the save returns";
  }

  ScratchDir dir;
  WorkingDir cwd_{dir};
  TestMachine tm;
  int beeps = 0;
  std::string printed;   // what the headless host would copy to standard output
  host::Mirror mirror{[this](const char* s, std::size_t n) { printed.append(s, n); }};

};

TEST_F(Pictures, SaveAndViewGiveBackEveryPixel) {
  save(kBusy);
  EXPECT_EQ(beeps, 1);
  ASSERT_TRUE(dir.exists("FS0.PIX"));
  EXPECT_EQ(dir.read("FS0.PIX"), picture(kBusy)) << "480 rows of 320 bytes, left pixel high";

  // the viewer, in either palette: the file holds colour indices
  for (int g : {0, -1}) {
    dir.write("DEFAULT.TXT", defaults(g));
    auto r = testing_hw::run_hellwave(dir, {"--keys", "3\n<WAIT 1s><SHOT a.png> <WAIT 1s><SHOT b.png>8\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mismatches(shot(dir, "a.png"), g == -1, kBusy), 0) << "grey " << g;
    EXPECT_TRUE(is_text_screen(shot(dir, "b.png"))) << "back at the menu";
  }
}

TEST_F(Pictures, SaveTakesTheFirstFreeNameOrReplacesFS9) {
  dir.write("FS0.PIX", uniform(1));
  dir.write("FS2.PIX", uniform(2));
  save(kBusy);
  EXPECT_EQ(dir.read("FS1.PIX"), picture(kBusy));
  EXPECT_EQ(dir.read("FS0.PIX"), uniform(1));
  EXPECT_EQ(dir.read("FS2.PIX"), uniform(2));
  EXPECT_FALSE(dir.exists("FS3.PIX"));

  for (int n = 0; n <= 9; ++n) dir.write("FS" + std::to_string(n) + ".PIX", uniform(n));
  save(kBusy);
  EXPECT_EQ(dir.read("FS9.PIX"), picture(kBusy));
  for (int n = 0; n <= 8; ++n) EXPECT_EQ(dir.read("FS" + std::to_string(n) + ".PIX"), uniform(n)) << n;
  EXPECT_EQ(beeps, 2);
}

// The disk fills part way through the first picture.
class PicturesOnFullDisk : public Pictures {
 protected:
  static pc::Config small_disk() {
    pc::Config c;
    c.disk_free = 1000;
    return c;
  }
  PicturesOnFullDisk() : Pictures(small_disk()) {}
};

TEST_F(PicturesOnFullDisk, FailedSaveLeavesNoCutFileAndBeeps) {
  save(kBusy);
  EXPECT_FALSE(dir.exists("FS0.PIX"));
  EXPECT_EQ(beeps, 1);

  for (int n = 0; n <= 9; ++n) dir.write("FS" + std::to_string(n) + ".PIX", uniform(n));
  save(kBusy);
  EXPECT_EQ(dir.read("FS9.PIX"), uniform(9)) << "the old picture stays whole";
  EXPECT_EQ(beeps, 2);
}

TEST_F(Pictures, SaveThatCannotOpenReportsAndWaits) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);   // a write-protected disk
  tm.type({key::Enter});
  save(kBusy);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_FALSE(dir.exists("FS0.PIX"));
  EXPECT_NE(printed.find("Cannot open file FS0.PIX\nPress any key to continue  :"), std::string::npos) << printed;
  EXPECT_TRUE(tm.keys_exhausted()) << "a key was awaited";
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(tm.m().vga()->graphics()) << "the graphics screen stays up";
}

// Whole program runs of the viewer.
TEST(Viewer, ShowsThePicturesInOrder) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", defaults(0));
  dir.write("FS0.PIX", uniform(3));
  dir.write("FS2.PIX", picture(kBusy));
  auto r = testing_hw::run_hellwave(
      dir, {"--keys", "3\n<WAIT 1s><SHOT a.png> <WAIT 1s><SHOT b.png> <WAIT 1s><SHOT c.png>8\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mismatches(shot(dir, "a.png"), false, [](int, int) { return 3; }), 0) << "FS0 first";
  EXPECT_EQ(mismatches(shot(dir, "b.png"), false, kBusy), 0) << "then FS2";
  // then the menu, light grey on black
  Png menu = shot(dir, "c.png");
  ASSERT_TRUE(is_text_screen(menu));
  int lit = 0, other = 0;
  for (std::uint32_t c : menu.rgb) c == 0xAAAAAA ? ++lit : c == 0 ? 0 : ++other;
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(other, 0);
}

TEST(Viewer, LongAndShortFiles) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", defaults(0));
  dir.write("FS0.PIX", uniform(0x4) + std::string(5000, char(0x77)));   // only its first 153,600 bytes
  dir.write("FS1.PIX", std::string(1000, char(0x5A)));                   // 2000 pixels, then the end
  auto r = testing_hw::run_hellwave(dir, {"--keys", "3\n<WAIT 1s><SHOT a.png> <WAIT 1s><SHOT b.png> 8\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(mismatches(shot(dir, "a.png"), false, [](int, int) { return 4; }), 0);
  // past the end fgetc gives -1: colour -1 on the left, 15 on the right, both white
  EXPECT_EQ(mismatches(shot(dir, "b.png"), false,
                       [](int x, int y) { return y * kW + x >= 2000 ? 15 : (x % 2 ? 0xA : 0x5); }),
            0);
}

TEST(Viewer, KeyWaitsBetweenPictures) {
  struct Case {
    const char* name;
    const char* key;
    bool second_shown;   // the second picture still waits after the key
  };
  const Case cases[] = {
      {"plain key", "x", true},
      // a function key gives getch two characters: the second ends the next wait
      {"function key", "<F1>", false},
      {"cursor key", "<LEFT>", false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("DEFAULT.TXT", defaults(0));
    dir.write("FS0.PIX", uniform(2));
    dir.write("FS1.PIX", uniform(9));
    std::string keys = std::string("3\n<WAIT 1s>") + c.key + "<WAIT 1s><SHOT a.png>" + (c.second_shown ? " " : "") +
                       "<WAIT 1s>8\n";
    auto r = testing_hw::run_hellwave(dir, {"--keys", keys});
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    Png a = shot(dir, "a.png");
    if (c.second_shown)
      EXPECT_EQ(mismatches(a, false, [](int, int) { return 9; }), 0) << c.name;
    else
      EXPECT_TRUE(is_text_screen(a)) << c.name << ": both waits ended, back at the menu";
  }
}

TEST(Viewer, FileThatCannotBeOpenedEndsTheShow) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", defaults(0));
  dir.write("FS1.PIX", uniform(6));
  // a name that exists but opens as no file: a socket
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = dir.file("FS0.PIX");
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);
  auto r = testing_hw::run_hellwave(dir, {"--keys", "3\n<WAIT 1s><TEXT t.txt>x<WAIT 1s><SHOT a.png>8\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string t = dir.read("t.txt");
  EXPECT_EQ(t.rfind("Cannot open file FS0.PIX\nPress any key to continue  :", 0), 0u) << "on the cleared screen:\n" << t;
  EXPECT_TRUE(is_text_screen(shot(dir, "a.png"))) << "FS1 is not shown";
}

TEST(Viewer, NoVgaEndsTheProgramAtTheFirstDrawing) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", defaults(0));
  dir.write("FS0.PIX", uniform(1));
  auto r = testing_hw::run_hellwave(dir, {"--vga", "none", "--keys", "3\n"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.out.find("\nBGI Error: Graphics not initialized (use 'initgraph')\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("DEFAULT.TXT"), defaults(0));
}

}  // namespace
