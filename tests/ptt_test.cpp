// Keying a transmitter through the real rigctld (hamlib's dummy rig on a
// free loopback port): when PTT goes on and off, what the rig reads back,
// every kind of end releasing it, and a rigctld that refuses, errs or dies.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/host/ptt.h"
#include "platform/host/sdl/audio.h"
#include "tests/audio.h"
#include "tests/helpers.h"
#include "tests/xdisplay.h"

using namespace testing_hw;
using namespace std::chrono_literals;

namespace {

bool have_rigctld() { return std::system("command -v rigctld >/dev/null 2>&1") == 0; }

// A loopback port nobody listens on just now.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(std::uint16_t(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// One command, one line back; empty when rigctld does not answer.
std::string ask(int fd, const std::string& cmd) {
  std::string line = cmd + "\n";
  if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return "";
  std::string a;
  char c;
  while (recv(fd, &c, 1, 0) == 1 && c != '\n') a += c;
  return a;
}

// rigctld with the dummy rig, started and stopped by the test.
class Rigctld {
 public:
  ~Rigctld() { stop(); }
  // `rig_ptt`: PTT by the rig itself (-P RIG); without it the dummy
  // refuses T 1 with RPRT -1.
  bool start(bool rig_ptt = true, int port = -1) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = port > 0 ? port : free_port();
      std::string p = std::to_string(port_);
      pid_ = fork();
      if (pid_ == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        if (rig_ptt) execlp("rigctld", "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", p.c_str(), (char*)nullptr);
        else execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", p.c_str(), (char*)nullptr);
        _exit(127);
      }
      for (int k = 0; k < 250; ++k) {
        int fd = connect_to(port_);
        if (fd >= 0) {
          close(fd);
          return true;
        }
        int st;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
          pid_ = -1;
          break;   // the port was taken meanwhile: another
        }
        std::this_thread::sleep_for(20ms);
      }
      stop();
    }
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  int port() const { return port_; }
  std::string target() const { return "rigctld:127.0.0.1:" + std::to_string(port_); }
  // What the rig says of its PTT now: "0" or "1".
  std::string ptt() const {
    int fd = connect_to(port_);
    if (fd < 0) return "(no rigctld)";
    std::string a = ask(fd, "t");
    close(fd);
    return a;
  }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
};


const char kStation[] =
    "1\r\n1\r\n0\r\n0\r\n512\r\n2.800000\r\n6.000000\r\n0.000100\r\n0.000000\r\n1\r\nK1ABC\r\n1\r\n0\r\n";

// Milliseconds after 10:00:00 of each "PTT on/off at HH:MM:SS.mmm" line.
struct Changes {
  std::vector<double> on, off;
};
Changes changes(const std::string& err) {
  Changes c;
  for (std::size_t p = err.find("PTT "); p != std::string::npos; p = err.find("PTT ", p + 4)) {
    int h, m, s, ms;
    char what[4] = {};
    if (std::sscanf(err.c_str() + p, "PTT %3[onf] at %d:%d:%d.%d", what, &h, &m, &s, &ms) != 5) continue;
    double t = ((h - 10) * 3600.0 + m * 60.0 + s) * 1000.0 + ms;
    (std::string(what) == "on" ? c.on : c.off).push_back(t);
  }
  return c;
}

class Ptt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_rigctld()) GTEST_SKIP() << "rigctld (Debian package libhamlib-utils) is not installed";
    ASSERT_TRUE(rig.start()) << "rigctld did not start";
    dir.write("DEFAULT.TXT", kStation);
  }
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--ptt", rig.target(), "--start-time", "10:00:00"});
    return run_hellwave(dir, args);
  }
  Rigctld rig;
  ScratchDir dir;
};

}  // namespace

// Each transmission keys PTT once: on at its first full-level tone, off a
// hang time after its last, the faint rest tone between its dots and words
// holding nothing; the hang covers a very slow message's longest quiet
// ("." then a space then "1": ten column times, 5 s).
TEST_F(Ptt, EachTransmissionKeysOnceFromItsFirstToneToItsHang) {
  struct Case {
    const char* name;
    std::string keys;
    int keyings;        // times PTT goes on
    const char* hang;   // --ptt-hang, empty: the default
  };
  const Case cases[] = {
      {"CW ident", "4\n<WAIT 12s>8\n", 1, ""},
      {"MT-Hell fast", "5\nCQ CQ DE K1ABC<WAIT 20s><ESC><WAIT 1s>8\n", 1, ""},
      {"MT-Hell slow", "6\nCQ DE K1ABC<WAIT 40s><ESC><WAIT 1s>8\n", 1, ""},
      {"MT-Hell very slow", "7\nW. 1<WAIT 30s><ESC><WAIT 1s>8\n", 1, ""},
      {"very slow, hang shorter than a word gap", "7\nW. 1<WAIT 30s><ESC><WAIT 1s>8\n", 2, "3000"},
      {"tune-up", "5\n<WAIT 200ms><F3><WAIT 2s><ESC><WAIT 7s><ESC><WAIT 1s>8\n", 1, ""},
      {"two idents far apart", "4\n<WAIT 15s>4\n<WAIT 12s>8\n", 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--tx", dir.file("tx.wav"), "--keys", c.keys};
    if (*c.hang) args.insert(args.end(), {"--ptt-hang", c.hang});
    RunResult r = run(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    Changes ch = changes(r.err);
    ASSERT_EQ(ch.on.size(), std::size_t(c.keyings)) << c.name << ": " << r.err;
    ASSERT_EQ(ch.off.size(), std::size_t(c.keyings)) << c.name << ": " << r.err;
    EXPECT_EQ(rig.ptt(), "0") << c.name;
    // against the audio: the first sample well above the rest tone, the
    // last one of the transmission
    Audio a = read_audio(dir.file("tx.wav"));
    ASSERT_GT(a.samples.size(), 1000u) << c.name;
    float peak = 0;
    for (float s : a.samples) peak = std::max(peak, std::fabs(s));
    std::size_t first = 0, last = a.samples.size();
    while (first < a.samples.size() && std::fabs(a.samples[first]) < peak / 10) ++first;
    while (last > 0 && std::fabs(a.samples[last - 1]) < peak / 10) --last;
    double first_ms = first * 1000.0 / a.rate, last_ms = last * 1000.0 / a.rate;
    // PTT comes first; a keyed-off channel's attack takes a few ms to be
    // heard, a level change none
    EXPECT_LE(ch.on.front(), first_ms + 1.0) << c.name;
    EXPECT_GE(ch.on.front(), first_ms - 8.0) << c.name;
    double hang = *c.hang ? std::atof(c.hang) : 5500.0;
    // the last tone's end: its level drops at once, or a key-off's release
    EXPECT_LE(ch.off.back() - last_ms, hang + 2.0) << c.name;
    EXPECT_GE(ch.off.back() - last_ms, hang - 80.0) << c.name;
  }
}

// The rig itself reads PTT as 1 while the ident sounds and while an MT-Hell
// text goes out, and 0 after each one's hang (the real clock, so the test
// can ask in between).
TEST_F(Ptt, TheRigReadsKeyedWhileATransmissionSoundsAndUnkeyedAfterTheHang) {
  Program p;
  p.start(dir, {"--ptt", rig.target(), "--clock", "real", "--ptt-hang", "1000", "--keys",
                "4\n<WAIT 10s>5\nCQ CQ<WAIT 5s><ESC><WAIT 500ms>8\n"});
  int fd = connect_to(rig.port());
  ASSERT_GE(fd, 0);
  std::string seen = "0";
  auto until = std::chrono::steady_clock::now() + 30s;
  while (p.running() && std::chrono::steady_clock::now() < until) {
    std::string a = ask(fd, "t");
    if (!a.empty() && a != std::string(1, seen.back())) seen += a;
    std::this_thread::sleep_for(10ms);
  }
  close(fd);
  EXPECT_EQ(p.wait(5), 0) << p.err();
  EXPECT_EQ(seen, "01010") << p.err();
  Changes ch = changes(p.err());
  EXPECT_EQ(ch.on.size(), 2u) << p.err();
  EXPECT_EQ(ch.off.size(), 2u) << p.err();
}

// No rigctld at the address: status 2 before anything is opened or sent,
// and the message names host and port.
TEST(PttStart, NoRigctldEndsTheStartWithStatusTwoNamingHostAndPort) {
  ScratchDir d;
  int port = free_port();
  std::string where = "127.0.0.1:" + std::to_string(port);
  RunResult r = run_hellwave(d, {"--ptt", "rigctld:" + where, "--tx", d.file("tx.wav"), "--keys", "x\n4\n8\n"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot reach rigctld at " + where), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(d.exists("tx.wav"));
  EXPECT_FALSE(d.exists("tx.wav.part"));
  EXPECT_FALSE(d.exists("DEFAULT.TXT"));
}

TEST(PttStart, BadValuesAreRefusedNamingTheLimit) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--ptt", "rigctl"}, "is not none or rigctld[:HOST[:PORT]]"},
      {{"--ptt", "rigctld:localhost:0"}, "the port must be a number from 1 to 65535"},
      {{"--ptt", "rigctld:localhost:70000"}, "the port must be a number from 1 to 65535"},
      {{"--ptt", "rigctld:localhost:"}, "the port must be a number from 1 to 65535"},
      {{"--ptt-hang", "-1"}, "must be a whole number of milliseconds from 0 to 600000"},
      {{"--ptt-lead", "1.5"}, "must be a whole number of milliseconds from 0 to 1000"},
      {{"--ptt-lead", "1001"}, "must be a whole number of milliseconds from 0 to 1000"},
      {{"--ptt-timeout", "0"}, "must be a whole number of seconds from 1 to 86400"},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    RunResult r = run_hellwave(d, c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.back() << ": " << r.err;
  }
}

// A rig that cannot key says so with hamlib's number and meaning, once for
// the transmission, and the program goes on.
TEST(PttReport, AnErrorIsShownWithItsNumberAndMeaningOnce) {
  if (!have_rigctld()) GTEST_SKIP() << "rigctld (Debian package libhamlib-utils) is not installed";
  Rigctld rig;
  ASSERT_TRUE(rig.start(false));
  ScratchDir d;
  d.write("DEFAULT.TXT", kStation);
  RunResult r = run_hellwave(d, {"--ptt", rig.target(), "--keys", "5\nCQ CQ<WAIT 12s><ESC><WAIT 1s>8\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "refused PTT on: RPRT -1 (Invalid parameter)"), 1) << r.err;
  EXPECT_EQ(count_of(r.err, "PTT on at"), 0) << r.err;
}

// Every way the program ends releases PTT: the rig reads 0 after it and the
// last change said is "PTT off".
TEST_F(Ptt, EveryEndReleasesPtt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    int signal = 0;     // sent once PTT is on (the real clock)
    bool keys = true;   // PTT is on before the end
  };
  const std::string tune = "5\n<WAIT 200ms><F3><WAIT 60s>";
  const Case cases[] = {
      {"menu item 8 within the hang", {"--keys", "4\n8\n"}, 0},
      {"key script used up", {"--keys", "4\n"}, 3},
      {"--max-seconds", {"--keys", tune, "--max-seconds", "3"}, 124},
      {"graphics error", {"--vga", "none", "--keys", "4\n2\n"}, 255},
      {"no card", {"--card", "none", "--keys", "4\n"}, 1, 0, false},
      {"SIGINT", {"--clock", "real", "--keys", tune}, 128 + SIGINT, SIGINT},
      {"SIGTERM", {"--clock", "real", "--keys", tune}, 128 + SIGTERM, SIGTERM},
      {"SIGHUP", {"--clock", "real", "--keys", tune}, 128 + SIGHUP, SIGHUP},
      {"SIGSEGV", {"--clock", "real", "--keys", tune}, 128 + SIGSEGV, SIGSEGV},
      {"SIGABRT", {"--clock", "real", "--keys", tune}, 128 + SIGABRT, SIGABRT},
  };
  for (const Case& c : cases) {
    Program p;
    std::vector<std::string> args{"--ptt", rig.target(), "--start-time", "10:00:00"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    p.start(dir, args);
    if (c.signal) {
      ASSERT_TRUE(p.wait_for("PTT on at", 10)) << c.name << ": " << p.err();
      EXPECT_EQ(rig.ptt(), "1") << c.name;
      kill(p.pid, c.signal);
    }
    EXPECT_EQ(p.wait(30), c.status) << c.name << ": " << p.err();
    EXPECT_EQ(rig.ptt(), "0") << c.name;
    Changes ch = changes(p.err());
    EXPECT_EQ(ch.on.size(), c.keys ? 1u : 0u) << c.name << ": " << p.err();
    // a fatal signal's last resort releases PTT without a word
    bool fatal = c.signal == SIGSEGV || c.signal == SIGABRT;
    if (c.keys && !fatal) {
      EXPECT_EQ(ch.off.size(), 1u) << c.name << ": " << p.err();
    }
  }
}

// rigctld killed while the rig is keyed: the program says so once, goes on
// without keying, and keys again once rigctld is back.
TEST_F(Ptt, ARigctldKilledMidTransmissionIsSurvived) {
  Program p;
  p.start(dir, {"--ptt", rig.target(), "--clock", "real", "--ptt-hang", "300", "--keys",
                "5\n<WAIT 200ms><F3><WAIT 1500ms><ESC><WAIT 1500ms><F3><WAIT 1s><ESC><WAIT 2s><ESC><WAIT 200ms>8\n"});
  ASSERT_TRUE(p.wait_for("PTT on at", 10)) << p.err();
  int port = rig.port();
  rig.stop();
  ASSERT_TRUE(p.wait_for("is lost", 10)) << p.err();
  ASSERT_TRUE(rig.start(true, port));
  EXPECT_EQ(p.wait(30), 0) << p.err();
  std::string err = p.err();
  EXPECT_EQ(count_of(err, "is lost"), 1) << err;
  EXPECT_EQ(count_of(err, "answers again"), 1) << err;
  EXPECT_EQ(count_of(err, "PTT on at"), 2) << err;
  EXPECT_EQ(rig.ptt(), "0");
}

// Keyed without a break for longer than --ptt-timeout: PTT is dropped and
// the program says so; it keys again only after a hang time of quiet.
TEST_F(Ptt, TheTransmitTimeOutDropsPttUntilTheTransmitterRests) {
  RunResult r = run({"--ptt-timeout", "3", "--ptt-hang", "1000", "--keys",
                     "5\n<WAIT 200ms><F3><WAIT 5s><ESC><WAIT 300ms><F3><WAIT 300ms><ESC><WAIT 2s><F3><WAIT 500ms>"
                     "<ESC><WAIT 2s><ESC><WAIT 200ms>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "transmit time-out: keyed for 3 s without a break; PTT off"), 1) << r.err;
  Changes ch = changes(r.err);
  ASSERT_EQ(ch.on.size(), 2u) << r.err;
  ASSERT_EQ(ch.off.size(), 2u) << r.err;
  EXPECT_NEAR(ch.off[0] - ch.on[0], 3000.0, 1.0);
  // the short tune-up 300 ms after the first came within its hang: no key
  EXPECT_GT(ch.on[1] - ch.off[0], 4000.0);
  EXPECT_EQ(rig.ptt(), "0");
}

// ---- the lead on live playback ---------------------------------------------------

// The ring alone: a held sample and what follows wait for their time; the
// device hears what came before it, then silence, and no underrun is
// counted for the wait.
TEST(PttLead, TheRingHoldsTheFirstToneUntilItsTime) {
  host::PlaybackRing ring(400, 49716 * 150 / 1000, 49716 * 60 / 1000);
  // rest tone, 20000 samples of tone from position 2000, rest again; the
  // machine hands it over at the device's pace, 512 a read
  auto stream = [](std::size_t i) -> std::int16_t { return i >= 2000 && i < 22000 ? 20000 : 1; };
  std::vector<std::int16_t> chunk(512), out(512);
  std::size_t written = 0, tone_heard = 0, rest_heard = 0;
  host::PlaybackRing::HostTime until{};
  while (written < 40000) {
    if (written <= 2000 && written + chunk.size() > 2000) {
      until = std::chrono::steady_clock::now() + 300ms;
      ring.hold(2000, until);
    }
    for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k] = stream(written + k);
    ring.write(chunk.data(), chunk.size());
    written += chunk.size();
    ring.read(out.data(), out.size());
    for (auto v : out) {
      if (v == 20000 && tone_heard++ == 0) {
        EXPECT_GE(std::chrono::steady_clock::now(), until);
      }
      rest_heard += v == 1;
    }
    std::this_thread::sleep_for(10ms);
  }
  // the wait is no backlog: none of the transmission is thrown away
  EXPECT_EQ(tone_heard, 20000u);
  EXPECT_EQ(ring.underruns(), 0u);
  EXPECT_GE(ring.released_at(), until);
  EXPECT_GT(ring.holds_waited(), 10u);
}

// The whole host side on a playback device (SDL's dummy driver, which
// takes samples at the device's pace): the first full-level sample reaches
// the device only after rigctld has confirmed T 1, plus the lead.
TEST_F(Ptt, TheFirstToneReachesTheDeviceAfterTheConfirmedKeyAndTheLead) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  std::string error;
  auto sink = host::PlaybackSink::open("", error);
  ASSERT_TRUE(sink) << error;
  host::PttOptions o;
  o.enabled = true;
  o.port = rig.port();
  o.lead_ms = 200;
  host::Ptt ptt(o);
  ASSERT_TRUE(ptt.connect(error)) << error;
  ptt.hold = [&](std::uint64_t n, host::Ptt::HostTime t) { sink->hold(n, t); };
  // the machine's side: rest tone, then the key at sample 5000, as the
  // mixer hands the audio over in chunks of 512 while time goes on
  std::vector<std::int16_t> chunk(512);
  std::uint64_t n = 0;
  auto t0 = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point confirmed{};
  while (n < 49716) {
    if (n <= 5000 && n + chunk.size() > 5000) {
      ptt.tone(true, 0, 5000);
      confirmed = std::chrono::steady_clock::now();
      ASSERT_TRUE(ptt.keyed());
    }
    for (std::size_t k = 0; k < chunk.size(); ++k) chunk[k] = n + k >= 5000 ? 20000 : 0;
    sink->write(chunk.data(), chunk.size());
    n += chunk.size();
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(n * 1000000 / 49716));
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rig.ptt(), "1");
  EXPECT_GE(sink->ring().released_at(), confirmed + 200ms);
  EXPECT_LT(sink->ring().released_at(), confirmed + 400ms);
  EXPECT_GT(sink->ring().holds_waited(), 0u);
  ptt.release(0);
  EXPECT_EQ(rig.ptt(), "0");
  sink->close();
  sink.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---- in a window -----------------------------------------------------------------

namespace {


}  // namespace

// In the window the title says "Hellwave - TX" while the rig is keyed, and
// "Hellwave" again once it is not.
TEST_F(Ptt, TheWindowTitleSaysTxWhileKeyed) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  std::vector<std::string> titles;
  std::string rig_keyed_when_tx;
  Program p;
  // A display too busy to answer xdotool at all (the suite runs beside
  // other windows) gets one more run; a wrong title never does.
  for (int attempt = 0; attempt < 2 && titles.empty(); ++attempt) {
    XDisplay x;
    if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
    p.start(dir, {"--ptt", rig.target(), "--rx", "silence", "--tx", "none", "--ptt-hang", "300", "--keys",
                  "5\n<WAIT 1s><F3><WAIT 2s><ESC><WAIT 2s><ESC><WAIT 500ms>8\n"},
            x.name());
    auto until = std::chrono::steady_clock::now() + 20s;
    while (p.running() && std::chrono::steady_clock::now() < until) {
      std::string t = x.window_name();
      if (!t.empty() && (titles.empty() || titles.back() != t)) {
        titles.push_back(t);
        if (t == "Hellwave - TX") rig_keyed_when_tx = rig.ptt();
      }
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(p.wait(10), 0) << p.err();
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Hellwave", "Hellwave - TX", "Hellwave"})) << p.err();
  EXPECT_EQ(rig_keyed_when_tx, "1");
  EXPECT_EQ(rig.ptt(), "0");
}

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>

namespace {

// Asks the window to close as a window manager does (WM_DELETE_WINDOW);
// libX11 is taken at run time, so the tests do not link it.
bool close_window(const std::string& display, unsigned long win) {
  void* x = dlopen("libX11.so.6", RTLD_NOW);
  if (!x) return false;
  auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x, "XOpenDisplay"));
  auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x, "XInternAtom"));
  auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x, "XFlush"));
  auto shut = reinterpret_cast<int (*)(Display*)>(dlsym(x, "XCloseDisplay"));
  bool ok = false;
  if (open && atom && send && flush && shut) {
    if (Display* d = open(display.c_str())) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = win;
      e.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = long(atom(d, "WM_DELETE_WINDOW", False));
      e.xclient.data.l[1] = CurrentTime;
      ok = send(d, win, False, NoEventMask, &e) != 0;
      flush(d);
      shut(d);
    }
  }
  dlclose(x);
  return ok;
}

}  // namespace

// Closing the window while the rig is keyed ends the run as item 8 does,
// and PTT with it.
TEST_F(Ptt, ClosingTheWindowReleasesPtt) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  XDisplay x;
  if (!x.start()) GTEST_SKIP() << "Xvfb did not start";
  Program p;
  p.start(dir, {"--ptt", rig.target(), "--rx", "silence", "--tx", "none", "--keys", "5\n<WAIT 500ms><F3><WAIT 60s>"},
          x.name());
  ASSERT_TRUE(p.wait_for("PTT through rigctld", 10)) << p.err();
  std::string id;
  for (int k = 0; k < 200 && p.running(); ++k) {
    if (x.window_name() == "Hellwave - TX") {
      std::string cmd = "DISPLAY=" + x.name() + " xdotool search --name '^Hellwave' 2>/dev/null";
      FILE* f = popen(cmd.c_str(), "r");
      char buf[64] = {};
      if (f && std::fgets(buf, sizeof buf, f)) id = buf;
      if (f) pclose(f);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(id.empty()) << p.err();
  EXPECT_EQ(rig.ptt(), "1");
  ASSERT_TRUE(close_window(x.name(), std::stoul(id)));
  EXPECT_EQ(p.wait(10), 0) << p.err();
  EXPECT_EQ(rig.ptt(), "0");
}
#endif
