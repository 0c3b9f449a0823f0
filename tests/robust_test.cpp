// Hand-edited DEFAULT.TXT files with values at and beyond the limits, a
// full disk and a write-protected directory: the waterfall and the scope
// run on them for ten seconds of machine time, no value takes a display
// outside its arrays, and no file is ever left half written.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/helpers.h"

using namespace testing_hw;

namespace {

constexpr std::size_t kPixBytes = 153600;

using Lines = std::array<std::string, 13>;

// The settings file of a station that has entered its call sign, a line an entry.
const Lines kStation = [] {
  Lines l;
  std::istringstream text(settings_file());
  for (auto& v : l) {
    std::getline(text, v);
    v.pop_back();   // the CR
  }
  return l;
}();

Lines with(int line, const std::string& v) {
  Lines l = kStation;
  l[std::size_t(line - 1)] = v;
  return l;
}

std::string file_of(const Lines& l, const char* sep = "\r\n") {
  std::string s;
  for (auto& v : l) s += v + sep;
  return s;
}

// Bytes of every value, white space among them, the same every run.
std::string garbage() {
  std::string s;
  std::uint32_t r = 12345;
  for (int k = 0; k < 300; ++k) {
    r = r * 1103515245u + 12345u;
    s += char(r >> 16);
  }
  return s;
}

struct Case {
  const char* name;
  std::string file;
  Lines want;         // DEFAULT.TXT after the waterfall was left with ESC
  bool check_want;    // false: only the hard limits are checked
  Lines same_as;      // a file whose waterfall picture this one's equals
  bool whole_picture; // the panel too (else the spectrogram and time strip)
  bool spins = false;  // takes no new samples: columns as fast as the machine runs
};

// The waterfall of `file` for 10 s, a picture, ESC (which saves) and item 8.
// A station without a call sign is asked for one first; the menu takes the
// answer as a bad choice when it is not asked. The scope still reads keys in
// the sweep that ESC ends. A waterfall that takes no new samples draws as
// fast as the host runs, a busy loop even on the virtual clock: it gets less
// machine time.
std::string waterfall_keys(bool spins) {
  const char* t = !spins ? "10s" : HELLWAVE_SANITIZED ? "200ms" : "2s";
  return std::string("k1abc\n2\n<WAIT ") + t + "><F10><ESC>8\n";
}
const char kScope[] = "k1abc\n1\n<WAIT 10s><ESC><WAIT 1s>8\n";

std::vector<std::string> run_args(const std::string& keys) {
  return {"--rx", "demo", "--start-time", "10:00:00", "--max-seconds", "60", "--keys", keys};
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

void expect_within_limits(const std::string& text, const std::string& name) {
  auto w = words_of(text);
  ASSERT_EQ(w.size(), 13u) << name << ": " << text;
  int decim = std::stoi(w[0]), ns = std::stoi(w[4]), botty = std::stoi(w[9]);
  EXPECT_NE(decim, 0) << name;
  EXPECT_TRUE(ns >= 2 && ns <= 2048 && (ns & (ns - 1)) == 0) << name << ": nsamples " << ns;
  EXPECT_TRUE(botty >= 1 && botty + 255 <= 2048) << name << ": botty " << botty;
  EXPECT_LE(w[10].size(), 9u) << name << ": call sign " << w[10];
}

// The part of a picture that the spectrogram and its time strip cover.
std::string spectrogram(const std::string& pix) {
  std::string s;
  for (int y = 0; y < 290 && std::size_t(y + 1) * 320 <= pix.size(); ++y) s += pix.substr(std::size_t(y) * 320, 290);
  return s;
}

std::vector<Case> cases() {
  std::vector<Case> c;
  auto limit = [&](const char* name, int line, const char* v, const char* kept) {
    c.push_back({name, file_of(with(line, v)), with(line, kept), true, kStation, true});
  };
  limit("nsamples_0", 5, "0", "512");
  limit("nsamples_1", 5, "1", "512");
  limit("nsamples_3", 5, "3", "512");
  limit("nsamples_4096", 5, "4096", "512");
  limit("nsamples_minus_512", 5, "-512", "512");
  limit("decim_0", 1, "0", "1");
  limit("botty_0", 10, "0", "1");
  limit("botty_2000", 10, "2000", "1");
  limit("botty_minus_5", 10, "-5", "1");
  limit("nsamples_beyond_every_width", 5, "-9223372036854775808", "512");
  // Odd values are kept and used: they look like the value they stand for.
  auto odd = [&](const char* name, int line, const char* v, Lines like, bool whole) {
    c.push_back({name, file_of(with(line, v)), with(line, v), true, like, whole});
  };
  odd("arrayfac_0", 12, "0", with(12, "9"), false);
  odd("arrayfac_9", 12, "9", with(12, "0"), false);
  c[c.size() - 1].spins = c[c.size() - 2].spins = true;
  odd("windowtype_7", 2, "7", with(2, "0"), true);
  odd("lg_7", 3, "7", kStation, true);
  odd("dispupdown_5", 13, "5", with(13, "1"), true);
  odd("grey_1", 4, "1", kStation, true);
  // no call sign (the reader keeps "X" for a long one): the prompt comes first
  c.push_back({"callsign_40_chars", file_of(with(11, std::string(40, 'A'))), kStation, true, with(11, "X"), true});
  c.push_back({"empty_file", "", kStation, true, with(11, "X"), true});
  c.push_back({"binary_garbage", garbage(), {}, false, {}, false});
  c.push_back({"one_line", file_of(kStation, " "), kStation, true, kStation, true});
  // A float beyond the float range must not cost the call sign at the next save.
  c.push_back({"logslope_1e39", file_of(with(6, "1e39")), kStation, true, {}, false});
  return c;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HandEdited : public ::testing::TestWithParam<Case> {};

TEST_P(HandEdited, WaterfallRunsAndSavesWhatItUsed) {
  const Case& k = GetParam();
  ScratchDir dir;
  dir.write("DEFAULT.TXT", k.file);
  auto r = run_hellwave(dir, run_args(waterfall_keys(k.spins)));
  ASSERT_EQ(r.status, 0) << k.name << "\n" << r.err << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  std::string saved = dir.read("DEFAULT.TXT");
  if (k.check_want) EXPECT_EQ(saved, file_of(k.want)) << k.name;
  else expect_within_limits(saved, k.name);
  std::string pix = dir.read("FS0.PIX");
  ASSERT_EQ(pix.size(), kPixBytes) << k.name;
  if (k.same_as[0].empty()) return;
  ScratchDir ref;
  ref.write("DEFAULT.TXT", file_of(k.same_as));
  auto rr = run_hellwave(ref, run_args(waterfall_keys(k.spins)));
  ASSERT_EQ(rr.status, 0) << k.name << " reference\n" << rr.err;
  std::string want = ref.read("FS0.PIX");
  if (k.whole_picture) EXPECT_TRUE(pix == want) << k.name << ": the picture differs from its like's";
  else EXPECT_TRUE(spectrogram(pix) == spectrogram(want)) << k.name << ": the spectrogram differs from its like's";
}

TEST_P(HandEdited, ScopeRunsAndLeavesTheFile) {
  const Case& k = GetParam();
  ScratchDir dir;
  dir.write("DEFAULT.TXT", k.file);
  auto r = run_hellwave(dir, run_args(kScope));
  ASSERT_EQ(r.status, 0) << k.name << "\n" << r.err;
  std::string saved = dir.read("DEFAULT.TXT");
  // only the call-sign prompt saves; the scope itself never writes the file
  if (saved != k.file) {
    if (k.check_want) EXPECT_EQ(saved, file_of(k.want)) << k.name;
    else expect_within_limits(saved, k.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, HandEdited, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// ---- a full disk and a write-protected directory ----------------------------

const std::string kSettings = file_of(kStation);

// The picture save fails on a full disk: the old pictures stay whole, no
// file is cut and the waterfall goes on to its end. (The disk is then full:
// the save on leaving may report too, and its key is typed either way.)
TEST(FullDisk, PictureSaveFailsWholeAndTheWaterfallGoesOn) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", kSettings);
  std::string old(kPixBytes, char(0x12));
  for (int n = 0; n <= 9; ++n) dir.write("FS" + std::to_string(n) + ".PIX", old);
  // room for the settings saves, not for a picture
  auto r = run_hellwave(dir, {"--disk-free", "100000", "--start-time", "10:00:00", "--keys",
                              "2\n<WAIT 2s><F10><WAIT 2s><ESC><WAIT 1s> <WAIT 1s>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int n = 0; n <= 9; ++n) EXPECT_EQ(dir.read("FS" + std::to_string(n) + ".PIX"), old) << n;
  EXPECT_EQ(dir.read("DEFAULT.TXT"), kSettings);
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A disk with no room at all: the waterfall's saves open the file and fail
// to write it; each reports so on the graphics screen, waits for a key and
// keeps the old file.
TEST(FullDisk, SettingsSaveReportsAndKeepsTheOldFile) {
  ScratchDir dir;
  std::string mine = file_of(with(12, "4"));
  dir.write("DEFAULT.TXT", mine);
  auto r = run_hellwave(dir, {"--disk-free", "0", "--keys", "2\n<WAIT 2s>a<WAIT 1s> <WAIT 1s><ESC><WAIT 1s> <WAIT 1s>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("DEFAULT.TXT"), mine) << "the old file stays whole";
  // A (which saves) and ESC (which saves on leaving): the texts each time
  EXPECT_EQ(count_of(r.out, "Cannot write file DEFAULT.TXT\nPress any key to return   :"), 2) << r.out;
  EXPECT_EQ(count_of(r.out, "Cannot open file"), 0) << r.out;
}

TEST(FullDisk, FirstStartWithoutRoomStillReachesTheMenu) {
  ScratchDir dir;
  auto r = run_hellwave(dir, {"--disk-free", "10", "--keys", "  k1abc\n 8\n"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_FALSE(dir.exists("DEFAULT.TXT"));
  // the two start-up reads find no file and save, and so does the call sign
  EXPECT_EQ(count_of(r.out, "Cannot write file DEFAULT.TXT\nPress any key to return   :"), 3) << r.out;
  EXPECT_NE(r.out.find("8. Exit Program."), std::string::npos) << r.out;
}

// Write-protected directory: the picture cannot be created, the texts of the
// viewer's save appear, a key is awaited, the beep sounds; nothing is left.
TEST(ReadOnlyDirectory, PictureAndSettingsSavesReport) {
  ScratchDir dir;
  dir.write("DEFAULT.TXT", kSettings);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  auto r = run_hellwave(dir, {"--keys", "2\n<WAIT 2s><F10><WAIT 1s> <WAIT 2s><ESC><WAIT 1s> <WAIT 1s>8\n"});
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Cannot open file FS0.PIX\nPress any key to continue  :"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Cannot open file DEFAULT.TXT\nPress any key to return   :"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("FS0.PIX"));
  EXPECT_EQ(dir.read("DEFAULT.TXT"), kSettings);
}

// A real small file system where this machine lets us mount one: the disk
// fills while the pictures are saved.
class SmallTmpfs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || ::mount("hellwave", dir_.path().c_str(), "tmpfs", 0, "size=400k") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here; the injected full disk stands for it";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  ScratchDir dir_;
  bool mounted_ = false;
};

TEST_F(SmallTmpfs, PicturesFillTheDiskWithoutACutFile) {
  dir_.write("DEFAULT.TXT", kSettings);
  // 400 kB hold two pictures; the third does not fit
  auto r = run_hellwave(dir_, {"--keys", "2\n<WAIT 1s><F10><WAIT 1s><F10><WAIT 1s><F10><WAIT 1s><ESC>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir_.read("FS0.PIX").size(), kPixBytes);
  EXPECT_EQ(dir_.read("FS1.PIX").size(), kPixBytes);
  EXPECT_FALSE(dir_.exists("FS2.PIX")) << "a picture that did not fit is not left cut";
  EXPECT_EQ(dir_.read("DEFAULT.TXT"), kSettings);
  for (auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
