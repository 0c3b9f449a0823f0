// DEFAULT.TXT: what the reader makes of hand-edited files, and saves that
// never lose the old file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/keys.h"
#include "settings/settings.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

// Checks how the thirteen global settings are read from DEFAULT.TXT, limited and written back. A
// test puts text into that file in a scratch directory, lets getdefaults() load it into the
// globals and compares them; the save tests go on through savefoursettings() and look at the file,
// the emulated console and the key queue. The settings are globals shared by the whole process, so
// builtin_settings() has to run before a read whose result must not depend on the one before. The
// last test runs the whole program instead.
struct Record {
  int decim, windowtype, lg, grey, nsamples;
  float logslope, logbg, slope, bg;
  int botty;
  std::string callsign;
  int arrayfac, dispupdown;
};

// Fills Record by position, so a field moved there must move here too. The call sign is copied
// into a string, so a later read of the file leaves the snapshot alone.
Record now() {
  return {decim, windowtype, lg, grey, nsamples, logslope, logbg, slope, bg,
          botty, callsign, arrayfac, dispupdown};
}

// Runs the settings code in a scratch directory on an emulated PC.
class SettingsFile : public ::testing::Test {
 protected:
  explicit SettingsFile(pc::Config cfg = {}) : tm_(cfg) {}
  void SetUp() override {
    builtin_settings();
  }
  // Takes the file's text, not a path: within the fixture it hides the helper of the same name.
  // getdefaults() is given no path, so it relies on the scratch directory being the current one.
  void read_file(const std::string& text) {
    dir_.write("DEFAULT.TXT", text);
    getdefaults();
  }
  ScratchDir dir_;
  // Must stay below dir_, which its initialiser uses; members are destroyed in reverse, so it also
  // goes before the directory does.
  WorkingDir cwd_{dir_};
  TestMachine tm_;
  std::string console() { return tm_.m().console().dump(); }

};

pc::Config disk_with(std::int64_t bytes) {
  pc::Config c;
  c.disk_free = bytes;
  return c;
}

// A disk that has room for 10 more bytes.
class SettingsOnFullDisk : public SettingsFile {
 protected:
  // Thirteen values with their CR LF ends take at least 39 bytes, so no complete save fits into
  // 10.
  SettingsOnFullDisk() : SettingsFile(disk_with(10)) {}
};

// every setting away from its built-in value
const std::string kFile = SettingsText{2, 3, 1, -1, 1024, 3.5, 7.0, 0.0002, 1.5, 256, "G4ABC", 4, 1}.text();

}  // namespace

TEST_F(SettingsFile, ReadsTheThirteenLines) {
  read_file(kFile);
  Record r = now();
  EXPECT_EQ(r.decim, 2);
  EXPECT_EQ(r.windowtype, 3);
  EXPECT_EQ(r.lg, 1);
  EXPECT_EQ(r.grey, -1);
  EXPECT_EQ(r.nsamples, 1024);
  EXPECT_FLOAT_EQ(r.logslope, 3.5f);
  EXPECT_FLOAT_EQ(r.logbg, 7.0f);
  EXPECT_FLOAT_EQ(r.slope, 0.0002f);
  EXPECT_FLOAT_EQ(r.bg, 1.5f);
  EXPECT_EQ(r.botty, 256);
  EXPECT_EQ(r.callsign, "G4ABC");
  EXPECT_EQ(r.arrayfac, 4);
  EXPECT_EQ(r.dispupdown, 1);
}

TEST_F(SettingsFile, LineLayoutDoesNotMatter) {
  read_file("2 3 1 -1 1024 3.5 7 0.0002 1.5 256 G4ABC 4 1");
  Record a = now();
  // Without this reset the second read could pass on values left by the first.
  builtin_settings();
  read_file(kFile);
  Record b = now();
  // Compares the ten int and float fields in front of the call sign bit for bit; the string holds
  // a pointer, so it and the fields after it are compared one by one.
  EXPECT_EQ(std::memcmp(&a, &b, offsetof(Record, callsign)), 0);
  EXPECT_EQ(a.callsign, b.callsign);
  EXPECT_EQ(a.arrayfac, b.arrayfac);
  EXPECT_EQ(a.dispupdown, b.dispupdown);
}

TEST_F(SettingsFile, IntegersReadAsC) {
  // The prefix picks the base: 010 is octal 8, 0x10 is 16 and 0x100 is 256, which is also a power
  // of two and so passes as nsamples.
  read_file("1\r\n010\r\n0x10\r\n0\r\n0x100\r\n");
  EXPECT_EQ(windowtype, 8);
  EXPECT_EQ(lg, 16);
  EXPECT_EQ(nsamples, 256);
}

TEST_F(SettingsFile, ShortFileChangesOnlyWhatItHolds) {
  read_file("2\r\n3\r\n1\r\n-1\r\n1024\r\n");
  EXPECT_EQ(decim, 2);
  EXPECT_EQ(nsamples, 1024);
  EXPECT_FLOAT_EQ(logslope, 2.8f);
  EXPECT_EQ(botty, 1);
  EXPECT_STREQ(callsign, "X");
  EXPECT_EQ(arrayfac, 1);
}

TEST_F(SettingsFile, LettersOnANumberLineStopTheNumbersUntilTheCallSign) {
  read_file("2\r\nabc\r\n1\r\n-1\r\n1024\r\n3.5\r\n7\r\n0.0002\r\n1.5\r\n256\r\nG4ABC\r\n4\r\n1\r\n");
  EXPECT_EQ(decim, 2);
  EXPECT_EQ(windowtype, 1);   // kept, and so is everything up to the call sign
  EXPECT_EQ(nsamples, 512);
  EXPECT_EQ(botty, 1);
  EXPECT_STREQ(callsign, "abc");   // the word conversion takes the stuck text
  EXPECT_EQ(arrayfac, 1);          // now "1" (old line 3) is next
  EXPECT_EQ(dispupdown, -1);
}

// The limits, each tried on both sides: nsamples is a power of two from 2 to 2048, decim is not 0,
// and botty is at least 1 with botty + 255 no more than 2048, so 1793 is the last good value. A
// refused value leaves the built-in one in place and does not stop the values after it.
TEST_F(SettingsFile, ValuesBeyondTheHardLimitsKeepTheDefaults) {
  struct Case {
    const char* file;
    int nsamples, decim, botty;
    const char* call;
  };
  const std::string call40(40, 'A');
  const Case cases[] = {
      {"1 1 0 0 0", 512, 1, 1, "X"},
      {"1 1 0 0 1", 512, 1, 1, "X"},
      {"1 1 0 0 3", 512, 1, 1, "X"},
      {"1 1 0 0 4096", 512, 1, 1, "X"},
      {"1 1 0 0 -512", 512, 1, 1, "X"},
      {"1 1 0 0 2", 2, 1, 1, "X"},
      {"0 1 0 0 2048", 2048, 1, 1, "X"},
      {"1 1 0 0 2048 1 1 1 1 0", 2048, 1, 1, "X"},
      {"1 1 0 0 2048 1 1 1 1 -5", 2048, 1, 1, "X"},
      {"1 1 0 0 2048 1 1 1 1 2000", 2048, 1, 1, "X"},
      {"1 1 0 0 2048 1 1 1 1 1793 K1ABC", 2048, 1, 1793, "K1ABC"},
      {"1 1 0 0 2048 1 1 1 1 1 ABCDEFGHI", 2048, 1, 1, "ABCDEFGHI"},
  };
  for (const auto& c : cases) {
    builtin_settings();
    std::strcpy(callsign, "K1ABC");
    read_file(c.file);
    EXPECT_EQ(nsamples, c.nsamples) << c.file;
    EXPECT_EQ(decim, c.decim) << c.file;
    EXPECT_EQ(botty, c.botty) << c.file;
    // Just the last two rows carry a call sign word, so the call column is compared for those
    // alone.
    if (std::string(c.file).find("ABC") != std::string::npos) {
      EXPECT_STREQ(callsign, c.call) << c.file;
    }
  }
  builtin_settings();
  // The 40-letter word is refused but still used up whole: arrayfac gets the 3 that follows, not
  // leftover letters.
  read_file("1 1 0 0 512 1 1 1 1 1 " + call40 + " 3 1");
  EXPECT_STREQ(callsign, "X");
  EXPECT_EQ(arrayfac, 3);
}

TEST_F(SettingsFile, BinaryGarbageAndEmptyFilesReadSafely) {
  std::string garbage;
  // 7919 is odd, so i * 7919 runs through all 256 byte values in every 256 steps, NUL and control
  // codes included.
  for (int i = 0; i < 4000; ++i) garbage += char((i * 7919) & 0xFF);
  // The last literal is split because a hex escape takes every hex digit after it: "\x1a1" would
  // be one escape, not 0x1A and then "1".
  for (const std::string& f : {garbage, std::string(), std::string(5000, 'Z'), std::string("\x1a" "1 2 3")}) {
    builtin_settings();
    read_file(f);
    EXPECT_LE(std::strlen(callsign), 9u);
    // n & (n - 1) clears the lowest set bit, so it is 0 for a power of two: 512 & 511 is 0, while
    // 3 & 2 is 2.
    EXPECT_TRUE(nsamples >= 2 && nsamples <= 2048 && (nsamples & (nsamples - 1)) == 0);
    EXPECT_NE(decim, 0);
    EXPECT_TRUE(botty >= 1 && botty + 255 <= 2048);
  }
}

TEST_F(SettingsFile, EmptyCallSignWordKeepsXAndTheRestInPlace) {
  static const char file[] = "1 1 0 0 512 1 1 1 1 1 \0\0 3 1";
  // The explicit length keeps the two NULs inside the text, where a plain C string would end; the
  // - 1 drops the literal's own terminator.
  read_file(std::string(file, sizeof file - 1));
  EXPECT_STREQ(callsign, "X");
  savefoursettings();
  EXPECT_EQ(arrayfac, 3) << "the save wrote X, so the next values stay in place";
  EXPECT_EQ(dispupdown, 1);
}

TEST_F(SettingsFile, SaveWritesSixDecimalsAndReadsBack) {
  slope = 0.0001f;
  // 0.0001f lies slightly below 0.0001, so two steps of 0.00005 end near -1.3e-12 rather than at
  // zero. Six decimals print that as -0.000000, sign included.
  slope = float(double(slope) - 0.00005);
  slope = float(double(slope) - 0.00005);   // two presses of F7
  EXPECT_NE(slope, 0.0f);
  savefoursettings();
  EXPECT_NE(dir_.read("DEFAULT.TXT").find("\r\n-0.000000\r\n"), std::string::npos);
  // A good save leaves in memory what the file now holds: the tiny negative slope has become zero,
  // and -0.0 equals 0.0 here.
  EXPECT_EQ(slope, 0.0f);
  SettingsText want;
  want.slope = -0.0;
  EXPECT_EQ(dir_.read("DEFAULT.TXT"), want.text());
}

TEST_F(SettingsFile, ReadOnlyFileIsRefusedAndMemoryKept) {
  dir_.write("DEFAULT.TXT", kFile);
  ASSERT_EQ(::chmod("DEFAULT.TXT", 0444), 0);
  // Differs from the 3 in kFile, so a reread of the old file after the refused save would show.
  windowtype = 2;
  // Queued before the save, which waits for a key once it has shown its message.
  tm_.type({key::Enter});
  savefoursettings();
  EXPECT_EQ(windowtype, 2);
  EXPECT_EQ(dir_.read("DEFAULT.TXT"), kFile);
  std::string screen = console();
  EXPECT_NE(screen.find("Cannot open file DEFAULT.TXT\nPress any key to return   :"), std::string::npos) << screen;
  EXPECT_TRUE(tm_.m().keyboard().empty()) << "the key was taken";
}

// The open succeeds and the write does not: the texts say so, a key is
// taken, and the old file stays whole.
TEST_F(SettingsOnFullDisk, FailedWriteKeepsTheOldFile) {
  dir_.write("DEFAULT.TXT", kFile);
  windowtype = 2;
  tm_.type({key::Enter});
  savefoursettings();
  EXPECT_EQ(dir_.read("DEFAULT.TXT"), kFile);
  EXPECT_EQ(windowtype, 2);
  std::string screen = console();
  EXPECT_NE(screen.find("Cannot write file DEFAULT.TXT\nPress any key to return   :"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Cannot open file"), std::string::npos) << screen;
  EXPECT_TRUE(tm_.m().keyboard().empty()) << "the key was taken";
  for (auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename(), "DEFAULT.TXT") << "no temporary file is left";
}

// The typed call sign changes memory but cannot be stored; <ENTER> answers the wait after the
// message, and 8 then leaves through the menu.
TEST(SettingsRun, ReadOnlyDefaultsAtStartUpStillReachTheMenu) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file("X"));
  ASSERT_EQ(::chmod(d.file("DEFAULT.TXT").c_str(), 0444), 0);
  // call sign X: the prompt comes, the save is refused and waits for a key
  RunResult r = run_hellwave(d, {"--keys", "k1abc\\n<ENTER>8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, "Cannot open file DEFAULT.TXT\nPress any key to return   :"), 1);
  EXPECT_NE(r.out.find("Enter n <ret> :"), std::string::npos);
}
