// The program as an installed Linux program: one manual for --help and the
// manual page, the working directory (--dir, --desktop), and pictures as
// PNG (--pix2png, --png-pictures).
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/host/manual.h"
#include "platform/host/options.h"
#include "tests/helpers.h"
#include "tests/png.h"
#include "tests/screen_text.h"

using namespace testing_hw;

namespace {

// Sets an environment variable (or clears it) for one test; the runs it
// starts inherit it.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::map<std::string, std::string> text_chunks(const std::string& path) {
  std::map<std::string, std::string> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_textp text = nullptr;
  int n = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < n; ++i) out[text[i].key] = text[i].text;
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

std::string settings_file(const char* call, int grey, int lg, int arrayfac, int windowtype) {
  char b[256];
  std::snprintf(b, sizeof b, "1\r\n%d\r\n%d\r\n%d\r\n512\r\n2.800000\r\n9.000000\r\n0.000100\r\n0.000000\r\n1\r\n%s\r\n%d\r\n0\r\n",
                windowtype, lg, grey, call, arrayfac);
  return b;
}

}  // namespace

// Every option in the manual is one the parser takes, and every one it
// takes is in the manual: --help and the manual page list the same ones.
TEST(Manual, HelpAndManualPageListEveryOptionTheParserTakes) {
  std::string help = host::help_text();
  std::string man = host::man_page("1.0", "2026-01-01");
  std::set<std::string> in_man;
  std::istringstream lines(man);
  std::string line, prev;
  while (std::getline(lines, line)) {
    if (prev == ".TP") {
      std::string name = line.substr(0, line.find("\\fR"));
      if (name.rfind("\\fB", 0) == 0) name = name.substr(3);
      std::string plain;
      for (std::size_t i = 0; i < name.size(); ++i)
        if (!(name[i] == '\\' && i + 1 < name.size() && name[i + 1] == '-')) plain += name[i];
      in_man.insert(plain);
    }
    prev = line;
  }
  std::set<std::string> documented;
  for (const host::OptionDoc& d : host::option_docs()) {
    documented.insert(d.name);
    EXPECT_NE(help.find(std::string("\n  ") + d.name), std::string::npos) << d.name << " missing from --help";
    // a value that may be wrong for the option, but not unknown to it
    std::vector<std::string> args{"hellwave", d.name};
    if (d.arg) args.push_back("x");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    host::Options o;
    std::string error;
    host::parse_options(int(argv.size()), argv.data(), o, error);
    EXPECT_EQ(error.find("not handled"), std::string::npos) << error;
    EXPECT_EQ(error.find("unknown"), std::string::npos) << error;
  }
  EXPECT_EQ(in_man, documented);
  // roff: no line may start with a control character by accident
  std::istringstream again(man);
  while (std::getline(again, line))
    if (!line.empty() && line[0] == '\'') ADD_FAILURE() << "line starts with a quote: " << line;
}

TEST(Manual, VersionAndUnknownOptions) {
  ScratchDir d;
  RunResult v = run_hellwave(d, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("hellwave ", 0), 0u) << v.out;
  RunResult g = run_hellwave(d, {"--grey"});
  EXPECT_EQ(g.status, 2);
  EXPECT_NE(g.err.find("--pix2png"), std::string::npos) << g.err;
}

// --dir: the program works there as if started there; a directory that
// cannot be used is refused by name and nothing runs.
TEST(WorkingDir, DirHoldsTheFilesAndRelativeNames) {
  ScratchDir d;
  std::filesystem::create_directory(d.path() / "station");
  d.write("station/keys.txt", "k1abc\\n4\\n<WAIT 1s>8\\n");
  RunResult r = run_hellwave(d, {"--dir", "station", "--start-time", "12:00:00", "--tx", "ident.wav", "--keys",
                                 "@keys.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(d.read("station/DEFAULT.TXT").find("K1ABC"), std::string::npos);
  EXPECT_TRUE(d.exists("station/ident.wav"));
  EXPECT_FALSE(d.exists("DEFAULT.TXT"));
  EXPECT_FALSE(d.exists("ident.wav"));

  d.write("plain", "x");
  for (const char* bad : {"missing", "plain"}) {
    RunResult b = run_hellwave(d, {"--dir", bad, "--keys", "k1abc\\n8\\n"});
    EXPECT_EQ(b.status, 2) << bad;
    EXPECT_NE(b.err.find(std::string("'") + bad + "'"), std::string::npos) << b.err;
    EXPECT_NE(b.err.find("--dir"), std::string::npos) << b.err;
  }
  EXPECT_FALSE(d.exists("DEFAULT.TXT"));
}

// --desktop works in $XDG_DATA_HOME/hellwave, else ~/.local/share/hellwave,
// made if missing (private to the user); --dir goes first.
TEST(WorkingDir, DesktopStartWorksInTheDataDirectory) {
  struct Case {
    const char* xdg;   // relative to the scratch directory; null: unset
    const char* want;
  };
  const Case cases[] = {
      {"xdg/data", "xdg/data/hellwave"},
      {nullptr, "home/.local/share/hellwave"},
      {"", "home/.local/share/hellwave"},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    std::filesystem::create_directory(d.path() / "home");
    std::string xdg = c.xdg && *c.xdg ? d.file(c.xdg) : (c.xdg ? "" : "");
    EnvVar home("HOME", d.file("home").c_str());
    EnvVar data("XDG_DATA_HOME", c.xdg ? xdg.c_str() : nullptr);
    RunResult r = run_hellwave(d, {"--desktop", "--keys", "k1abc\\n8\\n"});
    ASSERT_EQ(r.status, 0) << c.want << r.err;
    EXPECT_TRUE(d.exists(std::string(c.want) + "/DEFAULT.TXT")) << c.want;
    EXPECT_FALSE(d.exists("DEFAULT.TXT")) << c.want;
    struct stat st;
    ASSERT_EQ(::stat(d.file(c.want).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.want;
  }
  // --dir wins; a data directory that cannot be made is named
  ScratchDir d;
  std::filesystem::create_directory(d.path() / "here");
  d.write("file", "x");
  EnvVar data("XDG_DATA_HOME", d.file("file").c_str());
  RunResult r = run_hellwave(d, {"--desktop", "--dir", "here", "--keys", "k1abc\\n8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(d.exists("here/DEFAULT.TXT"));
  RunResult bad = run_hellwave(d, {"--desktop", "--keys", "k1abc\\n8\\n"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find(d.file("file") + "/hellwave"), std::string::npos) << bad.err;
}

// --pix2png gives what the picture viewer shows, pixel for pixel, in
// colours and in greys; a short file is white past its end, a long one
// counts up to 153,600 bytes.
TEST(Pix2Png, SameAsTheViewerShowsIt) {
  ScratchDir d;
  // every pair of colour indices, then a cut: 100,000 bytes
  std::string pix;
  for (int i = 0; i < 100000; ++i) pix += char((i * 7 + i / 320) & 0xFF);
  d.write("FS0.PIX", pix);
  d.write("FS1.PIX", std::string(153600, char(0x5A)) + std::string(1000, char(0x11)));
  for (int grey : {0, -1}) {
    d.write("DEFAULT.TXT", settings_file("K1ABC", grey, 1, 1, 1));
    RunResult v = run_hellwave(d, {"--keys", "3\\n<WAIT 200ms><SHOT v0.png> <WAIT 200ms><SHOT v1.png> 8\\n"});
    ASSERT_EQ(v.status, 0) << v.err;
    for (int n : {0, 1}) {
      std::string pixname = "FS" + std::to_string(n) + ".PIX", out = "c" + std::to_string(n) + ".png";
      std::vector<std::string> args{"--pix2png", pixname, out};
      if (grey) args.push_back("--grey");
      RunResult c = run_hellwave(d, args);
      ASSERT_EQ(c.status, 0) << c.err;
      Png viewer, conv;
      ASSERT_TRUE(read_png(d.file("v" + std::to_string(n) + ".png"), viewer));
      ASSERT_TRUE(read_png(d.file(out), conv));
      ASSERT_EQ(conv.width, 640);
      ASSERT_EQ(conv.height, 480);
      ASSERT_EQ(conv.rgb, viewer.rgb) << pixname << (grey ? " in greys" : " in colours");
      if (n == 0) {
        EXPECT_EQ(conv.at(639, 479), 0xFFFFFFu) << "white past the end";
      }
    }
  }
  // the PNG's name from the picture's
  RunResult r = run_hellwave(d, {"--pix2png", "FS1.PIX"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(d.exists("FS1.png"));
  EXPECT_EQ(text_chunks(d.file("FS1.png"))["Palette"], "colours");
}

TEST(Pix2Png, RefusesWhatItCannotReadOrWrite) {
  ScratchDir d;
  std::filesystem::create_directory(d.path() / "adir");
  d.write("FS0.PIX", std::string(153600, '\0'));
  d.write("locked.PIX", std::string(10, '\0'));
  ::chmod(d.file("locked.PIX").c_str(), 0);
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  std::vector<Case> cases = {
      {{"--pix2png", "missing.PIX"}, "'missing.PIX'"},
      {{"--pix2png", "adir"}, "'adir'"},
      {{"--pix2png", "FS0.PIX", "adir"}, "'adir'"},
      {{"--pix2png", "FS0.PIX", "nodir/out.png"}, "'nodir/out.png'"},
  };
  // root reads any file
  if (::geteuid() != 0) cases.push_back({{"--pix2png", "locked.PIX"}, "'locked.PIX'"});
  for (const Case& c : cases) {
    RunResult r = run_hellwave(d, c.args);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--pix2png"), std::string::npos) << r.err;
  }
  // nothing half-written is left behind
  for (auto& e : std::filesystem::directory_iterator(d.path()))
    EXPECT_EQ(e.path().filename().string().find(".XXX"), std::string::npos) << e.path();
}

// --png-pictures: each F10 save also writes FSn.png, the picture as the
// screen showed it, with the settings that shaped it; the .PIX is the
// same as without it.
TEST(PngPictures, EachSaveWritesAPngBesideThePicture) {
  ScratchDir with, without;
  for (const ScratchDir* d : {&with, &without}) d->write("DEFAULT.TXT", settings_file("G4ABC", -1, 1, 4, 2));
  const std::vector<std::string> args{"--rx", "tone:1000", "--start-time", "09:05:00", "--keys",
                                      "2\n<WAIT 3s><F10><WAIT 1s>d+u<WAIT 1s><F10><ESC>8\n"};
  std::vector<std::string> args_png = args;
  args_png.push_back("--png-pictures");
  RunResult a = run_hellwave(with, args_png), b = run_hellwave(without, args);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char* pix : {"FS0.PIX", "FS1.PIX"}) EXPECT_EQ(with.read(pix), without.read(pix)) << pix;
  EXPECT_FALSE(without.exists("FS0.png"));

  // the same pixels as --pix2png in the palette of the screen (greys)
  ASSERT_EQ(run_hellwave(with, {"--pix2png", "FS0.PIX", "conv.png", "--grey"}).status, 0);
  Png saved, conv;
  ASSERT_TRUE(read_png(with.file("FS0.png"), saved));
  ASSERT_TRUE(read_png(with.file("conv.png"), conv));
  EXPECT_EQ(saved.rgb, conv.rgb);

  auto t0 = text_chunks(with.file("FS0.png"));
  EXPECT_EQ(t0["Title"], "FS0.PIX");
  EXPECT_EQ(t0["Time of day"], "09:05:02");   // the BIOS clock, as gettime reads it
  EXPECT_EQ(t0["Call sign"], "G4ABC");
  EXPECT_EQ(t0["N"], "512");
  EXPECT_EQ(t0["Window"], "Hanning");
  EXPECT_EQ(t0["Intensity"], "log, slope 2.80, background 9.00");
  EXPECT_EQ(t0["Decimation"], "1");
  EXPECT_EQ(t0["Array factor"], "4");
  EXPECT_EQ(t0["Scan direction"], "bottom to top");
  EXPECT_EQ(t0["Band"], "0 to 2500 Hz");
  EXPECT_EQ(t0["Palette"], "greys");
  // after D (no other band at 512), + (N 1024) and U
  auto t1 = text_chunks(with.file("FS1.png"));
  EXPECT_EQ(t1["Title"], "FS1.PIX");
  EXPECT_EQ(t1["Time of day"], "09:05:05");
  EXPECT_EQ(t1["N"], "1024");
  EXPECT_EQ(t1["Scan direction"], "top to bottom");
  EXPECT_EQ(t1["Band"], "0 to 1250 Hz");
}
