// The files around the program: outputs that are not regular files are
// refused at start-up, links, FIFOs and directories among the inputs, the
// permission bits of a replaced file, and after every case the directory
// holds the old file or the new one whole, nothing else touched, and no
// temporary file.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sndfile.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hw/sb.h"
#include "platform/dos.h"
#include "platform/host/audio_io.h"
#include "platform/host/options.h"
#include "platform/keys.h"
#include "platform/outfile.h"
#include "settings/settings.h"
#include "tests/audio.h"
#include "tests/helpers.h"

using namespace testing_hw;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPixBytes = 153600;

const std::string kSettings = settings_file();

std::string head_of(const std::string& path, std::size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), std::streamsize(n));
  s.resize(std::size_t(in.gcount()));
  return s;
}

// What a directory entry is, as far as a test can tell: its kind and its
// bytes, or where a link points.
std::string entry_of(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(p).string();
  if (S_ISDIR(st.st_mode)) {
    std::string s = "directory:";
    for (auto& e : fs::directory_iterator(p)) s += " " + e.path().filename().string();
    return s;
  }
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISSOCK(st.st_mode)) return "socket";
  if (S_ISCHR(st.st_mode)) return "device";
  if (st.st_size > (1 << 20))   // a sparse giant: its size, time and first bytes
    return "file of " + std::to_string(st.st_size) + " bytes at " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ": " + head_of(p.string(), 4096);
  return "file " + read_file(p.string());
}

using Listing = std::map<std::string, std::string>;

Listing listing(const ScratchDir& d) {
  Listing l;
  for (auto& e : fs::directory_iterator(d.path())) l[e.path().filename().string()] = entry_of(e.path());
  return l;
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

bool make_socket(const std::string& path) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path.c_str());
  bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

// A device node of the test's own (the null device's numbers), where this
// machine lets the test make one.
bool make_device(const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

std::vector<float> tone(int n) {
  std::vector<float> s(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s[std::size_t(i)] = 0.5f * float(i % 20) / 20.0f;
  return s;
}

struct Case {
  const char* name;
  std::function<bool(const ScratchDir&)> setup;   // false: cannot be set up here (skipped)
  std::vector<std::string> args;
  int status;
  std::string said;                // in standard error or output, empty: nothing asked
  std::vector<std::string> changed;   // entries that may change; every other stays as it was
  std::function<void(const ScratchDir&, const std::string&)> check = nullptr;
};

const char kQuit[] = "8\n";

std::vector<Case> cases() {
  auto station = [](const ScratchDir& d) {
    d.write("DEFAULT.TXT", kSettings);
    return true;
  };
  auto with = [station](std::function<bool(const ScratchDir&)> more) {
    return [station, more](const ScratchDir& d) { return station(d) && more(d); };
  };
  auto tx_refused = [&](const char* name, std::function<bool(const ScratchDir&)> make, const char* path,
                        const char* kind) {
    return Case{name, with(make), {"--tx", path, "--keys", kQuit}, 2, std::string("'") + path + "' is " + kind, {}};
  };
  auto shot_refused = [&](const char* name, std::function<bool(const ScratchDir&)> make, const char* item,
                          const char* path, const char* kind) {
    return Case{name, with(make), {"--keys", std::string(item) + kQuit}, 2,
                std::string("'") + path + "' is " + kind, {}};
  };
  auto fifo = [](const char* p) { return [p](const ScratchDir& d) { return ::mkfifo(d.file(p).c_str(), 0644) == 0; }; };
  auto dir = [](const char* p) {
    return [p](const ScratchDir& d) {
      fs::create_directory(d.path() / p);
      return true;
    };
  };
  auto sock = [](const char* p) { return [p](const ScratchDir& d) { return make_socket(d.file(p)); }; };
  auto dev = [](const char* p) { return [p](const ScratchDir& d) { return make_device(d.file(p)); }; };
  auto rec = [](const ScratchDir& d) { return write_wav(d.file("rec.wav"), 8000, tone(8000)); };

  std::vector<Case> c;
  // outputs that are not ours to replace
  c.push_back(tx_refused("tx_fifo", fifo("out.wav"), "out.wav", "a FIFO"));
  c.push_back(tx_refused("tx_socket", sock("out.wav"), "out.wav", "a socket"));
  c.push_back(tx_refused("tx_device", dev("out.wav"), "out.wav", "a device"));
  c.push_back(tx_refused("tx_directory", dir("out"), "out", "a directory"));
  c.push_back(tx_refused("tx_link_to_nothing", [](const ScratchDir& d) {
    fs::create_symlink("gone.wav", d.path() / "out.wav");
    return true;
  }, "out.wav", "a symbolic link to nothing"));
  c.push_back(shot_refused("shot_fifo", fifo("a.png"), "<SHOT a.png>", "a.png", "a FIFO"));
  c.push_back(shot_refused("shot_device", dev("a.png"), "<SHOT a.png>", "a.png", "a device"));
  c.push_back(shot_refused("shot_directory", dir("a.png"), "<SHOT a.png>", "a.png", "a directory"));
  c.push_back(shot_refused("text_socket", sock("a.txt"), "<TEXT a.txt>", "a.txt", "a socket"));
  // one file read and written
  c.push_back({"rx_is_tx", with(rec), {"--rx", "rec.wav", "--tx", "rec.wav", "--keys", kQuit}, 2,
               "the same file", {}});
  c.push_back({"rx_is_tx_by_another_name", with(rec), {"--rx", "rec.wav", "--tx", "./rec.wav", "--keys", kQuit}, 2,
               "the same file", {}});
  c.push_back({"rx_is_tx_through_a_link", with([rec](const ScratchDir& d) {
                 fs::create_symlink("rec.wav", d.path() / "link.wav");
                 return rec(d);
               }),
               {"--rx", "link.wav", "--tx", "rec.wav", "--keys", kQuit}, 2, "the same file", {}});
  c.push_back({"rx_is_tx_through_a_hard_link", with([rec](const ScratchDir& d) {
                 bool ok = rec(d);
                 fs::create_hard_link(d.path() / "rec.wav", d.path() / "other.wav");
                 return ok;
               }),
               {"--rx", "rec.wav", "--tx", "other.wav", "--keys", kQuit}, 2, "the same file", {}});
  c.push_back({"shot_over_the_recording", with(rec), {"--rx", "rec.wav", "--keys", "<SHOT rec.wav>8\n"}, 2,
               "a dump would replace the --rx recording 'rec.wav'", {}});
  // a link is followed: the file it names is replaced, the link stays
  c.push_back({"tx_through_a_link", with([](const ScratchDir& d) {
                 fs::create_directory(d.path() / "takes");
                 d.write("takes/old.wav", "old");
                 fs::create_symlink("takes/old.wav", d.path() / "out.wav");
                 return true;
               }),
               {"--tx", "out.wav", "--keys", "<WAIT 1s>8\n"}, 0, "", {"takes"},
               [](const ScratchDir& d, const std::string&) {
                 EXPECT_EQ(entry_of(d.path() / "out.wav"), "link to takes/old.wav");
                 EXPECT_NEAR(double(read_audio(d.file("takes/old.wav")).samples.size()), 49716.0, 5000.0);
                 EXPECT_EQ(entry_of(d.path() / "takes").substr(0, 19), "directory: old.wav") << "nothing beside it";
               }});
  // links planted where the temporary files once were never receive a byte
  c.push_back({"planted_links", with([](const ScratchDir& d) {
                 d.write("victim", "untouched");
                 for (const char* n : {".~DEFAULT.TXT.tmp", ".~FS0.PIX.tmp", "out.wav.part", "a.png.part"})
                   fs::create_symlink("victim", d.path() / n);
                 return true;
               }),
               {"--tx", "out.wav", "--rx", "demo", "--keys", "2\n<WAIT 1s><F10><ESC><SHOT a.png>8\n"}, 0, "",
               {"DEFAULT.TXT", "FS0.PIX", "out.wav", "a.png"},
               [](const ScratchDir& d, const std::string&) {
                 EXPECT_EQ(d.read("FS0.PIX").size(), kPixBytes);
                 EXPECT_EQ(d.read("DEFAULT.TXT"), kSettings);
                 EXPECT_TRUE(d.exists("a.png"));
                 EXPECT_GT(read_audio(d.file("out.wav")).samples.size(), 40000u);
               }});
  // a replaced file keeps its permission bits
  c.push_back({"modes_kept", with([](const ScratchDir& d) {
                 d.write("out.wav", "old");
                 for (int n = 0; n <= 9; ++n) d.write("FS" + std::to_string(n) + ".PIX", std::string(kPixBytes, char(n)));
                 return ::chmod(d.file("DEFAULT.TXT").c_str(), 0600) == 0 && ::chmod(d.file("FS9.PIX").c_str(), 0640) == 0 &&
                        ::chmod(d.file("out.wav").c_str(), 0604) == 0;
               }),
               {"--tx", "out.wav", "--rx", "demo", "--keys", "2\n<WAIT 1s><F10><ESC>8\n"}, 0, "",
               {"DEFAULT.TXT", "FS9.PIX", "out.wav"},
               [](const ScratchDir& d, const std::string&) {
                 EXPECT_EQ(mode_of(d.file("DEFAULT.TXT")), 0600u);
                 EXPECT_EQ(mode_of(d.file("FS9.PIX")), 0640u);
                 EXPECT_EQ(mode_of(d.file("out.wav")), 0604u);
                 EXPECT_EQ(d.read("FS9.PIX").size(), kPixBytes);
                 EXPECT_NE(d.read("FS9.PIX"), std::string(kPixBytes, char(9))) << "replaced";
               }});
  // inputs that are not files: DOS's open failed on them
  // (the two reads at start-up, then the call sign's save)
  c.push_back({"settings_directory", dir("DEFAULT.TXT"), {"--keys", "  k1abc\n 8\n"}, 0,
               "Cannot open file DEFAULT.TXT\nPress any key to return   :", {},
               [](const ScratchDir&, const std::string& out) {
                 EXPECT_EQ(count_of(out, "Cannot open file DEFAULT.TXT\nPress any key to return   :"), 3) << out;
                 EXPECT_NE(out.find("8. Exit Program."), std::string::npos) << out;
               }});
  c.push_back({"settings_fifo", fifo("DEFAULT.TXT"), {"--keys", "  k1abc\n 8\n"}, 0,
               "Cannot open file DEFAULT.TXT\nPress any key to return   :", {}});
  c.push_back({"settings_device", dev("DEFAULT.TXT"), {"--keys", "  k1abc\n 8\n"}, 0,
               "Cannot open file DEFAULT.TXT\nPress any key to return   :", {}});
  c.push_back({"picture_directory", with(dir("FS0.PIX")), {"--keys", "3\n 8\n"}, 0,
               "Cannot open file FS0.PIX\nPress any key to continue  :", {},
               [](const ScratchDir&, const std::string& out) {
                 EXPECT_NE(out.find("8. Exit Program."), std::string::npos) << "back at the menu after the key";
               }});
  c.push_back({"picture_fifo", with(fifo("FS0.PIX")), {"--keys", "3\n 8\n"}, 0,
               "Cannot open file FS0.PIX\nPress any key to continue  :", {}});
  c.push_back({"picture_device", with(dev("FS0.PIX")), {"--keys", "3\n 8\n"}, 0,
               "Cannot open file FS0.PIX\nPress any key to continue  :", {}});
  // a sparse picture of 2 GB: its first 153,600 bytes are shown, nothing more is read
  c.push_back({"picture_of_2_GB", with([](const ScratchDir& d) {
                 int fd = ::open(d.file("FS0.PIX").c_str(), O_WRONLY | O_CREAT, 0644);
                 bool ok = fd >= 0 && ::ftruncate(fd, 2000000000) == 0;
                 if (fd >= 0) ::close(fd);
                 return ok;
               }),
               {"--keys", "3\n<WAIT 1s><TEXT t.txt> 8\n"}, 0, "", {"t.txt"}});
  // key-script files
  c.push_back({"keys_from_a_directory", with(dir("keys")), {"--keys", "@keys"}, 2,
               "option --keys: 'keys' is a directory, not a key script file", {}});
  c.push_back({"keys_over_16_MB", with([](const ScratchDir& d) {
                 int fd = ::open(d.file("keys.txt").c_str(), O_WRONLY | O_CREAT, 0644);
                 bool ok = fd >= 0 && ::ftruncate(fd, (16 << 20) + 1) == 0;
                 if (fd >= 0) ::close(fd);
                 return ok;
               }),
               {"--keys", "@keys.txt"}, 2, "key script file 'keys.txt' is larger than the limit of 16 MB", {}});
  c.push_back({"keys_of_16_MB", with([](const ScratchDir& d) {
                 d.write("keys.txt", "8\n" + std::string((16 << 20) - 2, ' '));
                 return true;
               }),
               {"--keys", "@keys.txt"}, 0, "", {}});
  return c;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Robustness : public ::testing::TestWithParam<Case> {};

TEST_P(Robustness, GivesWhatItMustAndLeavesTheFilesWhole) {
  const Case& k = GetParam();
  ScratchDir d;
  if (!k.setup(d)) GTEST_SKIP() << k.name << " cannot be set up on this machine";
  Listing before = listing(d);
  RunResult r = run_hellwave(d, k.args);
  EXPECT_EQ(r.status, k.status) << k.name << "\n" << r.err << r.out.substr(0, 2000);
  if (!k.said.empty()) {
    EXPECT_TRUE(r.err.find(k.said) != std::string::npos || r.out.find(k.said) != std::string::npos)
        << k.name << ": wants \"" << k.said << "\"\n" << r.err << r.out.substr(0, 2000);
  }
  Listing after = listing(d);
  for (auto& [name, what] : after) {
    bool may_change = std::find(k.changed.begin(), k.changed.end(), name) != k.changed.end();
    if (may_change) continue;
    auto was = before.find(name);
    EXPECT_TRUE(was != before.end()) << k.name << ": " << name << " appeared (a temporary file left?)";
    if (was != before.end()) {
      EXPECT_EQ(what, was->second) << k.name << ": " << name << " was touched";
    }
  }
  for (auto& [name, what] : before)
    EXPECT_TRUE(after.count(name)) << k.name << ": " << name << " is gone";
  if (k.check) k.check(d, r.out);
}

INSTANTIATE_TEST_SUITE_P(Files, Robustness, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The simulated full disk belongs to its machine: the next one in the same
// process starts with a free disk.
TEST(DiskFree, EndsWithItsMachine) {
  ScratchDir d;
  WorkingDir cwd(d);
  builtin_settings("K1ABC");
  {
    pc::Config full;
    full.disk_free = 0;
    TestMachine tm(full);
    tm.type({key::Enter});
    savefoursettings();
    EXPECT_NE(tm.m().console().dump().find("Cannot write file DEFAULT.TXT"), std::string::npos);
    EXPECT_FALSE(d.exists("DEFAULT.TXT"));
  }
  TestMachine tm;
  savefoursettings();
  EXPECT_EQ(d.read("DEFAULT.TXT"), settings_file());
  EXPECT_EQ(tm.m().console().dump().find("Cannot"), std::string::npos);
}

// Two saves from one directory each have their own temporary file, and a
// file left open at the end leaves none.
TEST(TemporaryFiles, UniqueAndGoneAtTheEnd) {
  ScratchDir d;
  WorkingDir cwd(d);
  TestMachine tm;
  dos::FILE* a = dos::fopen("DEFAULT.TXT", "wt");
  dos::FILE* b = dos::fopen("DEFAULT.TXT", "wt");
  ASSERT_TRUE(a && b);
  dos::fprintf(a, "a\n");
  dos::fprintf(b, "b\n");
  int temps = 0;
  for (auto& e : fs::directory_iterator(d.path())) {
    struct stat st;
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << e.path();
    ++temps;
  }
  EXPECT_EQ(temps, 2) << "one each, under names of their own";
  EXPECT_EQ(dos::fclose(b), 0);
  EXPECT_EQ(d.read("DEFAULT.TXT"), "b\r\n");
  dos::FILE* pic = dos::fopen("FS0.PIX", "wb");
  ASSERT_TRUE(pic);
  dos::fputc(1, pic);
  // the end of the run discards both files still open
  EXPECT_EQ(run_until_end(tm, [&] { tm.m().end(0); }), 0);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"DEFAULT.TXT"});
  EXPECT_EQ(d.read("DEFAULT.TXT"), "b\r\n");
}

// A file that is read is read as far as the program reads, in blocks: text
// mode's CR LF and ^Z hold across the block boundaries.
TEST(Reading, TextModeAcrossBlocks) {
  ScratchDir d;
  WorkingDir cwd(d);
  TestMachine tm;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "\r\n";
  text += "\r\r\nend\x1A" "after";
  d.write("T.TXT", text);
  dos::FILE* f = dos::fopen("T.TXT", "rt");
  ASSERT_TRUE(f);
  std::string got;
  for (int c; (c = dos::fgetc(f)) != -1;) got += char(c);
  dos::fclose(f);
  std::string want;
  for (int i = 0; i < 3000; ++i) want += std::to_string(i) + "\n";
  want += "\r\nend";
  EXPECT_EQ(got, want);
}

}  // namespace

namespace {


std::uint64_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
  return v;
}

// Where a chunk's body starts, or npos.
std::size_t chunk(const std::string& h, const char* id) {
  for (std::size_t at = 12; at + 8 <= h.size();) {
    if (h.compare(at, 4, id) == 0) return at + 8;
    at += 8 + std::size_t(le(h, at + 4, 4));
  }
  return std::string::npos;
}

}  // namespace

// A WAV past 4 GiB: RF64 with the 64-bit sizes of its ds64 chunk matching
// the file; written as a sparse hole, not 4 GiB of bytes.
TEST(LongWav, PastFourGibTheHeaderIsRf64AndMatchesTheFile) {
  ScratchDir d;
  host::WavWriter w;
  std::string error;
  ASSERT_TRUE(w.open(d.file("long.wav"), 49716, 1, 0, error)) << error;
  EXPECT_TRUE(w.rf64()) << "a run without a limit may pass 4 GiB";
  std::vector<std::int16_t> s(1000, 1234);
  w.write(s.data(), s.size());
  const std::uint64_t hole = 2200000000ull;   // 4.4 GB of samples
  ASSERT_TRUE(w.skip(hole));
  w.write(s.data(), s.size());
  ASSERT_TRUE(w.close(error)) << error;
  std::uint64_t frames = hole + 2000;
  std::string h = head_of(d.file("long.wav"), 512);
  ASSERT_EQ(h.substr(0, 4), "RF64");
  EXPECT_EQ(le(h, 4, 4), 0xFFFFFFFFu) << "the 32-bit size says: look in ds64";
  std::size_t ds64 = chunk(h, "ds64"), data = chunk(h, "data");
  ASSERT_NE(ds64, std::string::npos);
  ASSERT_NE(data, std::string::npos);
  std::uint64_t size = fs::file_size(d.file("long.wav"));
  EXPECT_EQ(le(h, ds64, 8), size - 8) << "RIFF size";
  EXPECT_EQ(le(h, ds64 + 8, 8), frames * 2) << "data size";
  EXPECT_EQ(size, data + frames * 2);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"long.wav"});
}

// Below 4 GiB the file is a WAV every reader knows: plain RIFF from the
// start when the run cannot pass 4 GiB, and again at the end of one that
// might have and did not.
TEST(LongWav, ShortRunsArePlainRiff) {
  struct Case {
    const char* what;
    std::uint64_t max_frames;
    bool rf64;
  };
  for (Case c : {Case{"bounded by --max-seconds", 3601ull * 49716, false},
                 Case{"just below 4 GiB", 2147000000ull, false},
                 Case{"unbounded", 0, true},
                 Case{"beyond 4 GiB", 2148000000ull, true}}) {
    ScratchDir d;
    host::WavWriter w;
    std::string error;
    ASSERT_TRUE(w.open(d.file("a.wav"), 49716, 1, c.max_frames, error)) << error;
    EXPECT_EQ(w.rf64(), c.rf64) << c.what;
    std::vector<std::int16_t> s(49716, -300);
    w.write(s.data(), s.size());
    ASSERT_TRUE(w.close(error)) << c.what << ": " << error;
    std::string h = head_of(d.file("a.wav"), 64);
    EXPECT_EQ(h.substr(0, 4), "RIFF") << c.what;
    EXPECT_EQ(le(h, 4, 4) + 8, fs::file_size(d.file("a.wav"))) << c.what;
    Audio a = read_audio(d.file("a.wav"));
    EXPECT_EQ(a.samples.size(), 49716u) << c.what;
    if (!c.rf64) {
      EXPECT_EQ(fs::file_size(d.file("a.wav")), 44u + 2 * 49716) << c.what << ": the plain 44-byte header";
    }
  }
}

// A float WAV holding values no recording should: +Inf and 1e30 read as
// ADC 255, -Inf as 0, NaN as 128, through the file source's mixing and
// interpolation as well as the ADC.
TEST(BadValues, FloatWavBeyondFullScale) {
  ScratchDir d;
  const int rate = 1000;
  struct Case {
    const char* what;
    float left, right;   // a stereo file: the channels are mixed
    int want;
  };
  const Case cases[] = {{"+Inf", INFINITY, INFINITY, 255}, {"1e30", 1e30f, 1e30f, 255},
                        {"-Inf", -INFINITY, -INFINITY, 0}, {"-1e30 and 0", -1e30f, 0.0f, 0},
                        {"NaN", NAN, NAN, 128},            {"NaN and 1", NAN, 1.0f, 128},
                        {"+Inf and -Inf", INFINITY, -INFINITY, 128}};
  const int n = int(std::size(cases));
  std::vector<float> frames;
  for (const Case& c : cases)
    for (int i = 0; i < rate; ++i) frames.insert(frames.end(), {c.left, c.right});   // a second each
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(d.file("bad.wav").c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f);
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
  ASSERT_EQ(sf_writef_float(f, frames.data(), n * rate), n * rate);
  sf_close(f);

  std::string error;
  pc::Config cfg;
  cfg.rx = host::make_rx_source(d.file("bad.wav"), error);
  ASSERT_TRUE(cfg.rx) << error;
  TestMachine tm(cfg);
  initdsp();
  for (int k = 0; k < n; ++k) {
    // the middle of each second, between two samples
    tm.m().wait_until(std::uint64_t(k * 1193181 + 1193181 / 2 + 300));
    dspwrite(0x20);
    EXPECT_EQ(dspread(), cases[k].want) << cases[k].what;
  }
}

// A numeric option out of its range is refused with the limit it enforces.
TEST(OptionLimits, TheMessageStatesTheLimit) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--max-seconds", "0"}, "--max-seconds must be from 0.001 to 1e9, not '0'"},
      {{"--max-seconds", "2e9"}, "--max-seconds must be from 0.001 to 1e9, not '2e9'"},
      {{"--max-seconds", "nan"}, "--max-seconds must be from 0.001 to 1e9, not 'nan'"},
      {{"--max-seconds="}, "--max-seconds must be from 0.001 to 1e9, not ''"},
      {{"--disk-free", "-1"}, "--disk-free must be a number of bytes from 0 to 1000000000000, not '-1'"},
      {{"--disk-free", "99999999999999999999"}, "--disk-free must be a number of bytes from 0 to 1000000000000"},
      {{"--scale", "9"}, "--scale must be a whole number from 1 to 8, not '9'"},
      {{"--sb-base", "0x230"}, "--sb-base must be one of 0x220, 0x240, 0x260, 0x280, not '0x230'"},
      {{"--start-time", "24:00:00"}, "--start-time must be a time of day HH:MM:SS from 00:00:00 to 23:59:59"},
      {{"--keys", "<WAIT 2e7s>"}, "a pause is from 0 to 1e7 s"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"hellwave"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    host::Options o;
    std::string error;
    bool ok = host::parse_options(int(argv.size()), argv.data(), o, error) && host::read_keys_file(o, error);
    EXPECT_FALSE(ok) << c.args[0];
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // the limits themselves are taken
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--max-seconds", "0.001", "--keys", "k1abc\n8\n"});
  EXPECT_EQ(r.status, 124) << r.err;
}
