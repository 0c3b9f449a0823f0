// SIGINT, SIGTERM and SIGHUP at random instants while pictures and settings
// are saved and MT-Hell goes out into a WAV: every run ends as item 8 ends
// it, with 128 + the signal, every file whole and the TX WAV's header
// matching its size.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/audio.h"
#include "tests/helpers.h"

using namespace testing_hw;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kPixBytes = 153600;
const char kStation[] =
    "1\r\n1\r\n0\r\n0\r\n512\r\n2.800000\r\n6.000000\r\n0.000100\r\n0.000000\r\n1\r\nK1ABC\r\n1\r\n0\r\n";

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | std::uint8_t(s[at + std::size_t(k)]);
  return v;
}
std::uint64_t le64(const std::string& s, std::size_t at) {
  return le32(s, at) | (std::uint64_t(le32(s, at + 4)) << 32);
}

// The RIFF (or RF64) sizes against the file's: empty when they agree, else
// what is wrong.
std::string wav_header_fault(const std::string& w) {
  if (w.size() < 44) return "shorter than a header: " + std::to_string(w.size()) + " bytes";
  bool rf64 = w.compare(0, 4, "RF64") == 0;
  if (!rf64 && w.compare(0, 4, "RIFF") != 0) return "no RIFF";
  if (w.compare(8, 4, "WAVE") != 0) return "no WAVE";
  std::uint64_t riff = le32(w, 4), data_size = 0;
  std::size_t at = 12, data_at = 0;
  bool have_data = false;
  while (at + 8 <= w.size()) {
    std::string id = w.substr(at, 4);
    std::uint64_t size = le32(w, at + 4);
    if (rf64 && id == "ds64") {
      riff = le64(w, at + 8);
      data_size = le64(w, at + 16);
    }
    if (id == "data") {
      if (!rf64 || size != 0xFFFFFFFF) data_size = size;
      data_at = at + 8;
      have_data = true;
      break;
    }
    at += 8 + std::size_t(size) + (size & 1);
  }
  if (!have_data) return "no data chunk";
  if (riff + 8 != w.size()) return "RIFF size " + std::to_string(riff) + " for a file of " + std::to_string(w.size());
  if (data_at + data_size != w.size())
    return "data size " + std::to_string(data_size) + " at " + std::to_string(data_at) + " for a file of " +
           std::to_string(w.size());
  return "";
}

// Until the program catches INT, TERM and HUP (its /proc status says so):
// a signal before that ends a program that has not started, whatever the
// load on the machine makes that instant.
bool catches_end_signals(pid_t pid) {
  const std::uint64_t want = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
  for (int k = 0; k < 10000; ++k) {
    std::string comm = read_file("/proc/" + std::to_string(pid) + "/comm");
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    auto at = status.find("SigCgt:");
    if (comm == "hellwave\n" && at != std::string::npos &&
        (std::stoull(status.substr(at + 7), nullptr, 16) & want) == want)
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

}  // namespace

TEST(Signals, EachEndsTheRunWithEveryFileWholeAndTheWavReadable) {
  // Saves of FS9.PIX (all ten taken), DEFAULT.TXT at each ESC of the
  // waterfall, then MT-Hell into the WAV: about 4 s on the real clock.
  const std::string keys =
      "2\n<WAIT 300ms><F10><WAIT 300ms><F10><WAIT 300ms><F10><WAIT 200ms><ESC><WAIT 300ms>"
      "5\nCQ CQ<WAIT 2s><ESC><WAIT 500ms>8\n";
  const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
  std::mt19937 rng(20261223);
  // from when the program has surely started (its handlers are set in
  // main; before that a signal's default ends any process) to past its end
  std::uniform_int_distribution<int> at_ms(150, 4200);
  const int runs = HELLWAVE_SANITIZED ? 9 : 24;
  const int together = 4;
  int ended_by_signal = 0;
  for (int first = 0; first < runs; first += together) {
    struct Run {
      ScratchDir d;
      Program c;
      int sig = 0;
      int ms = 0;
      std::string old_pix;
    };
    std::vector<std::unique_ptr<Run>> batch;
    for (int k = first; k < std::min(runs, first + together); ++k) {
      auto r = std::make_unique<Run>();
      r->d.write("DEFAULT.TXT", kStation);
      r->old_pix = std::string(kPixBytes, '\x05');
      for (int n = 0; n < 10; ++n) r->d.write("FS" + std::to_string(n) + ".PIX", r->old_pix);
      r->sig = sigs[std::size_t(k) % 3];
      r->ms = at_ms(rng);
      r->c.start(r->d, {"--clock", "real", "--rx", "demo", "--tx", "tx.wav", "--keys", keys});
      batch.push_back(std::move(r));
    }
    for (auto& r : batch) EXPECT_TRUE(catches_end_signals(r->c.pid)) << "the program did not start";
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::size_t> order(batch.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return batch[a]->ms < batch[b]->ms; });
    for (std::size_t i : order) {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(batch[i]->ms));
      kill(batch[i]->c.pid, batch[i]->sig);
    }
    for (auto& r : batch) {
      std::string name = std::string(strsignal(r->sig)) + " at " + std::to_string(r->ms) + " ms";
      int status = r->c.wait();
      std::string err = r->d.read(".stderr");
      // a run that was over before its signal ends with 0, or with 3 when a
      // loaded host let the last keys reach the transmitter before its ESC
      EXPECT_TRUE(status == 128 + r->sig || status == 0 || status == 3)
          << name << ": status " << status << ": " << err;
      if (status == 128 + r->sig) ++ended_by_signal;
      EXPECT_EQ(r->d.read("DEFAULT.TXT"), kStation) << name;
      for (int n = 0; n < 10; ++n) {
        std::string pix = r->d.read("FS" + std::to_string(n) + ".PIX");
        EXPECT_EQ(pix.size(), kPixBytes) << name << ": FS" << n;
        if (n < 9) {
          EXPECT_EQ(pix, r->old_pix) << name << ": FS" << n;
        }
      }
      std::string wav = r->d.read("tx.wav");
      EXPECT_EQ(wav_header_fault(wav), "") << name;
      Audio a = read_audio(r->d.file("tx.wav"));
      EXPECT_EQ(a.rate, 49716) << name;
      EXPECT_EQ(a.samples.size() * 2 + 44, wav.size()) << name;
      // nothing else: no temporary file left behind
      for (auto& e : fs::directory_iterator(r->d.path())) {
        std::string f = e.path().filename().string();
        bool known = f == "DEFAULT.TXT" || f == "tx.wav" || f == ".stdout" || f == ".stderr" ||
                     (f.size() == 7 && f.compare(0, 2, "FS") == 0 && f.compare(3, 4, ".PIX") == 0);
        EXPECT_TRUE(known) << name << ": " << f << " left behind";
      }
    }
  }
  EXPECT_GT(ended_by_signal, runs / 2);
}

// A TX WAV that the disk cannot hold: the run says so and its exit status
// (4) says the output is lost, and no part of it is left.
TEST(TxWavLost, AFullDiskEndsWithTheLostOutputStatus) {
  ScratchDir d;
  if (::geteuid() != 0 || ::mount("hellwave", d.path().c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  d.write("DEFAULT.TXT", kStation);
  // ten seconds of tune-up: about 1 MB of WAV
  RunResult r = run_hellwave(d, {"--tx", "tx.wav", "--keys", "5\n<WAIT 200ms><F3><WAIT 10s><ESC><WAIT 200ms><ESC><WAIT 200ms>8\n"});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("the TX output is lost (exit status 4)"), std::string::npos) << r.err;
  EXPECT_FALSE(d.exists("tx.wav"));
  int left = 0;
  for (auto& e : fs::directory_iterator(d.path())) left += e.path().filename().string() != "DEFAULT.TXT";
  EXPECT_EQ(left, 0);
  ::umount2(d.path().c_str(), MNT_DETACH);
}
