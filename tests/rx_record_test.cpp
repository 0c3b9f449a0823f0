// --rx-record: what the DSP reads, sample for sample, and its replay with
// --rx giving the waterfall of the run that made it.
#include <sys/mount.h>
#include <unistd.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

#include "tests/audio.h"
#include "tests/helpers.h"

using namespace testing_hw;
namespace fs = std::filesystem;

namespace {

const char kStation[] =
    "1\r\n1\r\n0\r\n0\r\n512\r\n2.800000\r\n6.000000\r\n0.000100\r\n0.000000\r\n1\r\nK1ABC\r\n1\r\n0\r\n";

// Two waterfalls with a pause between them, each saved as a picture.
const char kTwoWaterfalls[] = "2\n<WAIT 10s><F10><ESC><WAIT 3s>2\n<WAIT 10s><F10><ESC><WAIT 1s>8\n";

struct Pictures {
  std::string fs0, fs1;
};

Pictures run_waterfalls(const ScratchDir& d, std::vector<std::string> args) {
  d.write("DEFAULT.TXT", kStation);
  fs::remove(d.file("FS0.PIX"));
  fs::remove(d.file("FS1.PIX"));
  args.insert(args.end(), {"--start-time", "10:00:00", "--keys", kTwoWaterfalls});
  RunResult r = run_hellwave(d, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return {d.read("FS0.PIX"), d.read("FS1.PIX")};
}

// Bytes that differ, and the largest difference of a pixel's colour index.
struct Difference {
  int bytes = 0;
  int most = 0;
};
Difference compare(const std::string& a, const std::string& b) {
  Difference d;
  EXPECT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    ++d.bytes;
    int hi = std::abs((std::uint8_t(a[i]) >> 4) - (std::uint8_t(b[i]) >> 4));
    int lo = std::abs((std::uint8_t(a[i]) & 15) - (std::uint8_t(b[i]) & 15));
    d.most = std::max({d.most, hi, lo});
  }
  return d;
}

std::vector<short> pcm(const std::string& path, int& rate, std::string& comment) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<short> s;
  if (!f) return s;
  rate = info.samplerate;
  const char* c = sf_get_string(f, SF_STR_COMMENT);
  comment = c ? c : "";
  s.resize(std::size_t(info.frames));
  sf_read_short(f, s.data(), info.frames);
  sf_close(f);
  return s;
}

}  // namespace

// The recording's form: mono 16-bit, 5013 Hz in the header and the exact
// rate in the comment, one sample a timer tick from machine time 0 to the
// last read, silence in the pause between the displays.
TEST(RxRecord, IsWhatTheDspReadOnTheMachinesTime) {
  ScratchDir d;
  run_waterfalls(d, {"--rx", "tone:1000", "--rx-record", "rec.wav"});
  int rate = 0;
  std::string comment;
  std::vector<short> s = pcm(d.file("rec.wav"), rate, comment);
  EXPECT_EQ(rate, 5013);
  EXPECT_NE(comment.find("rate=1193181/238"), std::string::npos) << comment;
  // about 24 s of machine time: two 10 s displays and the pause
  double seconds = double(s.size()) * 238.0 / 1193181.0;
  EXPECT_GT(seconds, 23.0);
  EXPECT_LT(seconds, 25.0);
  // the pause is silence, the displays hear the tone at full level
  auto level = [&](double from_s, double to_s) {
    double peak = 0;
    for (std::size_t i = std::size_t(from_s * 5013.37); i < std::size_t(to_s * 5013.37) && i < s.size(); ++i)
      peak = std::max(peak, std::abs(double(s[i])));
    return peak / 32768.0;
  };
  EXPECT_GT(level(1, 9), 0.3);
  EXPECT_EQ(level(10.5, 12.5), 0.0);
  EXPECT_GT(level(14, 22), 0.3);
  for (auto& e : fs::directory_iterator(d.path())) {
    std::string f = e.path().filename().string();
    EXPECT_TRUE(f == "DEFAULT.TXT" || f == "rec.wav" || f == "FS0.PIX" || f == "FS1.PIX") << f << " left behind";
  }
}

// Replaying a recording gives the waterfall of the run that made it. From
// the demo signal the pictures differ only where a 16-bit sample rounds to
// the other side of an ADC step from the float it was made of: a few bytes
// in a thousand, one colour step each. A recording of a 16-bit source
// (here: a recording) carries it exactly, and its replay is bit for bit.
TEST(RxRecord, ReplayingItGivesTheWaterfallOfTheRunThatMadeIt) {
  ScratchDir d;
  Pictures live = run_waterfalls(d, {"--rx", "demo", "--rx-record", "rec1.wav"});
  Pictures replay = run_waterfalls(d, {"--rx", "rec1.wav", "--rx-record", "rec2.wav"});
  for (auto [a, b] : {std::pair{&live.fs0, &replay.fs0}, std::pair{&live.fs1, &replay.fs1}}) {
    ASSERT_EQ(a->size(), 153600u);
    Difference diff = compare(*a, *b);
    EXPECT_LT(diff.bytes, 400) << "of 153600";
    EXPECT_LE(diff.most, 1);
  }
  int r1, r2;
  std::string c1, c2;
  std::vector<short> s1 = pcm(d.file("rec1.wav"), r1, c1), s2 = pcm(d.file("rec2.wav"), r2, c2);
  ASSERT_FALSE(s1.empty());
  EXPECT_TRUE(s1 == s2) << "the replay's reads are the recorded samples, each for its own read";
  Pictures again = run_waterfalls(d, {"--rx", "rec2.wav"});
  EXPECT_TRUE(again.fs0 == replay.fs0);
  EXPECT_TRUE(again.fs1 == replay.fs1);
}

TEST(RxRecord, OneFileForTwoOptionsIsRefused) {
  ScratchDir d;
  d.write("DEFAULT.TXT", kStation);
  ASSERT_TRUE(write_wav(d.file("in.wav"), 8000, std::vector<float>(800, 0.1f)));
  std::string in = d.read("in.wav");
  for (auto args : {std::vector<std::string>{"--rx", "in.wav", "--rx-record", "in.wav"},
                    std::vector<std::string>{"--tx", "out.wav", "--rx-record", "out.wav"}}) {
    args.insert(args.end(), {"--keys", "8\n"});
    RunResult r = run_hellwave(d, args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_NE(r.err.find("name the same file"), std::string::npos) << r.err;
  }
  EXPECT_EQ(d.read("in.wav"), in);
  EXPECT_FALSE(d.exists("out.wav"));
}

// A disk that fills stops the recording with a message; what was recorded
// is kept whole, and nothing else is lost.
TEST(RxRecord, AFullDiskStopsTheRecordingAndKeepsWhatWasRecorded) {
  ScratchDir d;
  if (::geteuid() != 0 || ::mount("hellwave", d.path().c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  d.write("DEFAULT.TXT", kStation);
  // a minute of waterfall would take 600 kB
  RunResult r = run_hellwave(d, {"--rx", "demo", "--rx-record", "rec.wav", "--keys", "2\n<WAIT 60s><ESC><WAIT 1s>8\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "the disk is full: the RX recording 'rec.wav' stops after"), 1) << r.err;
  EXPECT_EQ(d.read("DEFAULT.TXT"), kStation);
  Audio a = read_audio(d.file("rec.wav"));
  EXPECT_EQ(a.rate, 5013);
  EXPECT_GT(a.samples.size(), 5013u * 5);
  EXPECT_LT(a.samples.size(), 5013u * 30);
  EXPECT_EQ(fs::file_size(d.file("rec.wav")) % 2, 0u);
  int files = 0;
  for (auto it = fs::directory_iterator(d.path()); it != fs::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 2) << "DEFAULT.TXT and rec.wav, nothing left behind";
  ::umount2(d.path().c_str(), MNT_DETACH);
}
