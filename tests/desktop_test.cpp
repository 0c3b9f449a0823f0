// The desktop backend: keys to BIOS key codes, the capture clock and the
// playback ring in simulated time, then the real thing: the program in a
// window under Xvfb, typed at with xdotool and photographed with xwd, and
// the CW ident played into a virtual sound card and captured back.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/host/sdl/audio.h"
#include "platform/host/sdl/keys.h"
#include "platform/keys.h"
#include "tests/audio.h"
#include "tests/helpers.h"
#include "tests/xdisplay.h"
#include "tests/png.h"

using namespace testing_hw;

namespace {

// ---- keys ------------------------------------------------------------------------

TEST(DesktopKeys, KeysTheSystemTestsAndTheirNeighbours) {
  struct Case {
    const char* name;
    SDL_Scancode sc;
    Uint16 mod;
    std::uint16_t want;
  };
  const Case cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, 0, 0x011B},
      {"Shift+Esc", SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 0x011B},
      {"Backspace", SDL_SCANCODE_BACKSPACE, 0, 0x0E08},
      {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 0x0E7F},
      {"Enter", SDL_SCANCODE_RETURN, 0, 0x1C0D},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, 0, 0x1C0D},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, KMOD_RCTRL, 0x1C0A},
      {"Tab", SDL_SCANCODE_TAB, 0, 0x0F09},
      {"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00},
      {"Space", SDL_SCANCODE_SPACE, 0, 0x3920},
      {"F1", SDL_SCANCODE_F1, 0, 0x3B00},
      {"F2", SDL_SCANCODE_F2, 0, 0x3C00},
      {"F3", SDL_SCANCODE_F3, 0, 0x3D00},
      {"F5", SDL_SCANCODE_F5, 0, 0x3F00},
      {"F9", SDL_SCANCODE_F9, 0, 0x4300},
      {"F10", SDL_SCANCODE_F10, 0, 0x4400},
      {"Shift+F10", SDL_SCANCODE_F10, KMOD_LSHIFT, 0x5D00},
      {"Ctrl+F1", SDL_SCANCODE_F1, KMOD_LCTRL, 0x5E00},
      {"Alt+F1", SDL_SCANCODE_F1, KMOD_LALT, 0x6800},
      {"F11 (not on the old keyboard)", SDL_SCANCODE_F11, 0, 0},
      {"Left", SDL_SCANCODE_LEFT, 0, 0x4B00},
      {"Right", SDL_SCANCODE_RIGHT, 0, 0x4D00},
      {"Up", SDL_SCANCODE_UP, 0, 0x4800},
      {"Down", SDL_SCANCODE_DOWN, 0, 0x5000},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x7300},
      {"keypad 4 without Num Lock", SDL_SCANCODE_KP_4, 0, 0x4B00},
      {"keypad 4 with Num Lock", SDL_SCANCODE_KP_4, KMOD_NUM, 0x4B34},
      {"Shift+keypad 4 with Num Lock", SDL_SCANCODE_KP_4, KMOD_NUM | KMOD_LSHIFT, 0x4B00},
      {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, 0, 0},
      {"keypad +", SDL_SCANCODE_KP_PLUS, 0, 0x4E2B},
      {"keypad + with Num Lock", SDL_SCANCODE_KP_PLUS, KMOD_NUM, 0x4E2B},
      {"keypad -", SDL_SCANCODE_KP_MINUS, 0, 0x4A2D},
      {"main +", SDL_SCANCODE_EQUALS, KMOD_RSHIFT, 0x0D2B},
      {"main -", SDL_SCANCODE_MINUS, 0, 0x0C2D},
      {"a", SDL_SCANCODE_A, 0, 0x1E61},
      {"A", SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E41},
      {"A by Caps Lock", SDL_SCANCODE_A, KMOD_CAPS, 0x1E41},
      {"a by Caps Lock and Shift", SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, 0x1E61},
      {"Ctrl+A", SDL_SCANCODE_A, KMOD_LCTRL, 0x1E01},
      {"Alt+A", SDL_SCANCODE_A, KMOD_LALT, 0x1E00},
      {"d", SDL_SCANCODE_D, 0, 0x2064},
      {"G", SDL_SCANCODE_G, KMOD_LSHIFT, 0x2247},
      {"l", SDL_SCANCODE_L, 0, 0x266C},
      {"U", SDL_SCANCODE_U, KMOD_RSHIFT, 0x1655},
      {"w", SDL_SCANCODE_W, 0, 0x1177},
      {"1 with Caps Lock stays 1", SDL_SCANCODE_1, KMOD_CAPS, 0x0231},
      {"@", SDL_SCANCODE_2, KMOD_LSHIFT, 0x0340},
      {"Ctrl+6", SDL_SCANCODE_6, KMOD_LCTRL, 0x071E},
      {"Alt+1", SDL_SCANCODE_1, KMOD_LALT, 0x7800},
      {"/", SDL_SCANCODE_SLASH, 0, 0x352F},
      {"keypad /", SDL_SCANCODE_KP_DIVIDE, 0, 0x352F},
      {"Shift alone", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::bios_key(c.sc, c.mod), c.want) << c.name << " gives 0x" << std::hex << host::bios_key(c.sc, c.mod);
}

// Every printable character is on one key, alone or with Shift, and
// gives the code the key script gives it.
TEST(DesktopKeys, EveryPrintableCharacterAsTheKeyScriptTypesIt) {
  std::set<int> seen;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    for (Uint16 mod : {Uint16(0), Uint16(KMOD_LSHIFT)}) {
      std::uint16_t code = host::bios_key(SDL_Scancode(sc), mod);
      int ch = code & 0xFF;
      if (ch < 0x20 || ch > 0x7E) continue;
      if (sc >= SDL_SCANCODE_KP_DIVIDE && sc <= SDL_SCANCODE_KP_PERIOD) continue;   // the keypad's own codes
      EXPECT_EQ(code, key::ascii(std::uint8_t(ch))) << "character '" << char(ch) << "'";
      seen.insert(ch);
    }
  for (int ch = 0x20; ch <= 0x7E; ++ch) EXPECT_TRUE(seen.count(ch)) << "no key types '" << char(ch) << "'";
}

// ---- capture clock ----------------------------------------------------------------

// A capture device that delivers `chunk` samples at a time at its own rate
// (nominal 48 kHz times 1 + drift), the ADC reading at every 238 clocks.
struct Capture {
  double drift;
  std::size_t chunk;
  double stall_at = -1, stall_s = 0;   // the device stops delivering for a while

  std::uint64_t delivered(double t) const {
    double s = t;
    if (stall_at >= 0 && t > stall_at) s = t < stall_at + stall_s ? stall_at : t - stall_s;
    if (s < 0.03) return 0;   // the device starts a little late
    double n = (s - 0.03) * 48000 * (1 + drift);
    return std::uint64_t(n / double(chunk)) * chunk;
  }
};

TEST(DesktopCapture, SteadyReadsNoDropsNoRepeatsNoDrift) {
  struct Case {
    const char* name;
    Capture dev;
  };
  const Case cases[] = {
      {"exact device, small bursts", {0, 512}},
      {"device 300 ppm fast, 20 ms bursts", {300e-6, 960}},
      {"device 300 ppm slow, 40 ms bursts", {-300e-6, 1920}},
  };
  const double step = 238 * 48000.0 / double(pc::kClockHz);   // capture samples per ADC read
  for (const Case& c : cases) {
    host::CaptureClock clock(48000, 0.1, 1 << 17);
    double prev = -1, settle_pos = 0, settle_t = 0;
    double min_step = 1e9, max_step = 0, min_lag = 1e9;
    const double seconds = 1200;
    for (std::uint64_t t = 0; double(t) < seconds * double(pc::kClockHz); t += 238) {
      double ts = double(t) / double(pc::kClockHz);
      std::uint64_t w = c.dev.delivered(ts);
      double p = clock.position(t, w);
      if (ts >= 120) {
        if (settle_t == 0) {
          settle_t = ts;
          settle_pos = p;
        } else {
          min_step = std::min(min_step, p - prev);
          max_step = std::max(max_step, p - prev);
        }
        min_lag = std::min(min_lag, double(w) - p);
      }
      prev = p;
    }
    // once settled, every read lies one ADC period after the one before
    EXPECT_GT(min_step, step * (1 - 1e-3)) << c.name;
    EXPECT_LT(max_step, step * (1 + 1e-3)) << c.name;
    EXPECT_GE(min_lag, 2) << c.name << ": a read passed the newest sample";
    EXPECT_EQ(clock.resyncs(), 0u) << c.name;
    // over the run the reads keep pace with the device itself
    double rate = (prev - settle_pos) / (seconds - settle_t - 238 / double(pc::kClockHz));
    EXPECT_NEAR(rate / (48000 * (1 + c.dev.drift)), 1.0, 2e-5) << c.name;
    EXPECT_NEAR(clock.trim(), c.dev.drift, 5e-5) << c.name;
  }
}

TEST(DesktopCapture, StalledDeviceStartsAfreshOnceThenRunsSteady) {
  Capture dev{100e-6, 1024, 30.0, 0.5};
  host::CaptureClock clock(48000, 0.1, 1 << 17);
  const double step = 238 * 48000.0 / double(pc::kClockHz);
  double prev = -1, max_dev = 0;
  for (std::uint64_t t = 0; t < 90 * pc::kClockHz; t += 238) {
    double ts = double(t) / double(pc::kClockHz);
    std::uint64_t w = dev.delivered(ts);
    double p = clock.position(t, w);
    if (ts > 60) max_dev = std::max(max_dev, std::fabs(p - prev - step));
    prev = p;
    ASSERT_LT(p, double(w)) << "at " << ts << " s";
  }
  EXPECT_EQ(clock.resyncs(), 1u);
  EXPECT_LT(max_dev, step * 1e-3);
}

// ---- playback ring -----------------------------------------------------------------

// The machine hands over audio once a frame (with some jitter); the device
// takes 512 samples at its own rate. Times in microseconds.
struct PlaybackSim {
  double device_drift = 0;
  double stall_at = -1, stall_s = 0;   // the machine stops for a while
  std::size_t max_level = 0;
  std::uint64_t underruns_after_start = 0;

  void run(host::PlaybackRing& ring, double seconds) {
    const double rate = 49716;
    double next_frame = 0, next_dev = 0, produced = 0;
    std::vector<std::int16_t> buf(4096), out(512);
    unsigned jitter = 1;
    std::uint64_t under0 = 0;
    for (double t = 0; t < seconds; t += 0.0005) {
      bool stalled = stall_at >= 0 && t >= stall_at && t < stall_at + stall_s;
      if (t >= next_frame && !stalled) {
        std::size_t n = std::size_t(t * rate - produced);
        produced += double(n);
        for (std::size_t done = 0; done < n; done += buf.size()) {
          std::size_t m = std::min(buf.size(), n - done);
          std::fill(buf.begin(), buf.begin() + std::ptrdiff_t(m), std::int16_t(1000));
          ring.write(buf.data(), m);
        }
        jitter = jitter * 1103515245 + 12345;
        next_frame = t + 1.0 / 60 + double((jitter >> 16) % 5000) * 1e-6;
      }
      if (t >= next_dev) {
        ring.read(out.data(), out.size());
        next_dev += 512 / (rate * (1 + device_drift));
        if (t > 1 && under0 == 0) under0 = ring.underruns() + 1;
        if (stall_at < 0 || t > stall_at + stall_s + 1) max_level = std::max(max_level, ring.level());
      }
    }
    underruns_after_start = ring.underruns() + 1 - under0;
  }
};

TEST(DesktopPlayback, ShortDelayNoUnderrunsInSteadyState) {
  struct Case {
    const char* name;
    double drift;
  };
  const Case cases[] = {{"exact device", 0}, {"device 200 ppm fast", 200e-6}, {"device 200 ppm slow", -200e-6}};
  for (const Case& c : cases) {
    host::PlaybackRing ring(49716 * 40 / 1000, 49716 * 150 / 1000, 49716 * 60 / 1000);
    PlaybackSim sim;
    sim.device_drift = c.drift;
    sim.run(ring, 120);
    EXPECT_EQ(sim.underruns_after_start, 0u) << c.name;
    // queued audio plus one device period stays under 100 ms
    EXPECT_LT(double(sim.max_level + 512) / 49716, 0.1) << c.name;
  }
}

// The machine catches up after a stall with all the audio it owes at
// once; what is too late is dropped, so the delay is short again.
TEST(DesktopPlayback, MachineStallGivesOneGapThenSteady) {
  host::PlaybackRing ring(49716 * 40 / 1000, 49716 * 150 / 1000, 49716 * 60 / 1000);
  PlaybackSim sim;
  sim.stall_at = 10;
  sim.stall_s = 0.3;
  sim.run(ring, 40);
  EXPECT_EQ(sim.underruns_after_start, 1u);
  EXPECT_LT(double(sim.max_level + 512) / 49716, 0.1);
}

TEST(DesktopPlayback, BeepSoundsOverSilence) {
  host::PlaybackRing ring(2000, 7000, 3000);
  ring.beep(1000);
  std::vector<std::int16_t> out(1500);
  ring.read(out.data(), out.size());
  int loud = 0;
  for (std::size_t k = 0; k < 1000; ++k) loud += std::abs(out[k]) > 3000;
  EXPECT_EQ(loud, 1000);
  for (std::size_t k = 1000; k < out.size(); ++k) ASSERT_EQ(out[k], 0) << k;
}

// ---- the real clock -----------------------------------------------------------------

// The FM chip's timer is read back after a hundred status reads; on the
// real clock those reads take their bus time too, so the chip is found.
TEST(DesktopClock, RealClockFindsTheFmChip) {
  ScratchDir dir;
  RunResult r = run_hellwave(dir, {"--clock", "real", "--rx", "silence", "--keys", "g4abc\n8\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("FM not detected"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Enter n <ret> :8"), std::string::npos) << r.out;
}

// ---- processes ---------------------------------------------------------------------

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string f = p.substr(start, end - start) + "/" + tool;
    if (access(f.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// A child process with extra environment, in a directory, output to files.
struct Child {
  pid_t pid = -1;
  int status = -1;

  void start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& dir, const std::string& out, const std::string& err) {
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
      for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::freopen("/dev/null", "r", stdin);
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  bool running() {
    if (pid <= 0) return false;
    int st;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pid = -1;
      return false;
    }
    return true;
  }
  // The exit status, or -1 when it did not end in time.
  int wait(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
  }
  void stop() {
    if (running()) {
      kill(-pid, SIGTERM);
      if (wait(3) < 0) {
        kill(-pid, SIGKILL);
        wait(3);
      }
    }
  }
  ~Child() { stop(); }
};



// A window dump from xwd: the XWD header (big-endian 32-bit words), the
// window name, the colour table, then the pixels.
bool read_xwd(const std::string& path, Png& out) {
  std::string d = read_file(path);
  auto word = [&](std::size_t k) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data()) + 4 * k;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
  };
  if (d.size() < 100) return false;
  std::uint32_t header = word(0), format = word(2), width = word(4), height = word(5), byte_order = word(7),
                bpp = word(11), bpl = word(12), rmask = word(14), gmask = word(15), bmask = word(16),
                ncolors = word(19);
  if (format != 2 || bpp != 32 || rmask != 0xFF0000 || gmask != 0xFF00 || bmask != 0xFF) return false;
  std::size_t off = header + std::size_t(ncolors) * 12;
  if (d.size() < off + std::size_t(bpl) * height) return false;
  out.width = int(width);
  out.height = int(height);
  out.rgb.resize(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data()) + off + y * bpl + 4 * x;
      std::uint32_t v = byte_order == 0 ? (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                                           std::uint32_t(p[1]) << 8 | p[0])
                                        : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                           std::uint32_t(p[2]) << 8 | p[3]);
      out.rgb[std::size_t(y) * width + x] = v & 0xFFFFFF;
    }
  return true;
}

// Empty when the window shows `want` in its middle, each pixel a whole
// square; otherwise what differs.
std::string same_picture(const Png& got, const Png& want) {
  int f = std::min(got.width / want.width, got.height / want.height);
  if (f < 1) return "the window is smaller than the picture";
  int ox = (got.width - want.width * f) / 2, oy = (got.height - want.height * f) / 2;
  int wrong = 0;
  std::string first;
  for (int y = 0; y < want.height * f; ++y)
    for (int x = 0; x < want.width * f; ++x)
      if (got.at(ox + x, oy + y) != want.at(x / f, y / f) && wrong++ == 0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "pixel (%d,%d) at scale %d: 0x%06x in the window, 0x%06x headless", x / f,
                      y / f, f, got.at(ox + x, oy + y), want.at(x / f, y / f));
        first = buf;
      }
  return wrong ? std::to_string(wrong) + " window pixels differ, first " + first : "";
}

// The row of the waterfall (y 0..256) brightest over the drawn columns of
// a picture file: two pixels a byte, high nibble first.
int brightest_row(const std::string& pix) {
  if (pix.size() != 153600) return -1;
  int best = -1;
  double best_sum = -1;
  for (int y = 0; y <= 256; ++y) {
    double sum = 0;
    for (int x = 0; x < 580; ++x) {
      unsigned char b = static_cast<unsigned char>(pix[std::size_t(y * 320 + x / 2)]);
      sum += x % 2 ? (b & 15) : (b >> 4);
    }
    if (sum > best_sum) {
      best_sum = sum;
      best = y;
    }
  }
  return best;
}

// The program's window, focused for typing; empty when none shows within
// ten seconds.
std::string find_window(const XDisplay& x, Child& prog) {
  std::string win;
  for (int k = 0; k < 200 && win.empty() && prog.running(); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    win = x.xdotool("search --name '^Hellwave$'");
    if (auto nl = win.find('\n'); nl != std::string::npos) win = win.substr(0, nl);
  }
  if (!win.empty()) x.xdotool("windowfocus --sync " + win);
  return win;
}

bool window_tools(std::string& missing) {
  for (const char* tool : {"Xvfb", "xdotool", "xwd"})
    if (!on_path(tool)) {
      missing = tool;
      return false;
    }
  return true;
}

// ---- the program in a window ----------------------------------------------------------

TEST(DesktopWindow, MenuWaterfallPictureAndExitUnderXvfb) {
  std::string missing;
  if (!window_tools(missing)) GTEST_SKIP() << missing << " is not installed: the window test skipped";
  ScratchDir xdir;
  XDisplay x;
  if (!x.start(xdir.file("xauth"))) GTEST_SKIP() << "Xvfb did not start: the window test skipped";

  // The same session headless, for the screen as it must look.
  ScratchDir ref;
  RunResult r = run_hellwave(ref, {"--rx", "tone:1000", "--keys",
                                   "g4abc\n2\n<WAIT 3s><F10><ESC><WAIT 1s><SHOT menu.png>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  Png want;
  ASSERT_TRUE(read_png(ref.file("menu.png"), want));
  ASSERT_EQ(want.width, 640);
  ASSERT_EQ(want.height, 400);

  ScratchDir dir;
  Child prog;
  prog.start({HELLWAVE_BIN, "--video", "sdl", "--rx", "tone:1000", "--tx", "none"},
             {{"DISPLAY", x.name()}, {"XAUTHORITY", xdir.file("xauth")}},
             dir.path().string(), dir.file(".stdout"), dir.file(".stderr"));
  std::string win = find_window(x, prog);
  ASSERT_FALSE(win.empty()) << "no window named Hellwave: " << dir.read(".stderr");
  auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  pause(500);
  x.xdotool("type --delay 40 g4abc");
  x.xdotool("key Return");
  pause(500);
  x.xdotool("type 2");
  x.xdotool("key Return");
  pause(3000);
  x.xdotool("key F10");
  pause(500);
  x.xdotool("key Escape");
  // The menu comes back as soon as the program gets to it; look until it
  // is there, a few seconds at most.
  std::string shot = dir.file("window.xwd"), why;
  for (int k = 0; k < 30; ++k) {
    pause(300);
    ASSERT_EQ(std::system(("DISPLAY=" + x.name() + " xwd -silent -id " + win + " -out " + shot).c_str()), 0);
    Png got;
    ASSERT_TRUE(read_xwd(shot, got));
    why = same_picture(got, want);
    if (why.empty()) break;
  }
  EXPECT_EQ(why, "") << "the window's menu against the headless shot";
  // Made smaller, the window shows the same picture at the factor that fits.
  x.xdotool("windowsize " + win + " 1000 700");
  for (int k = 0; k < 30; ++k) {
    pause(200);
    ASSERT_EQ(std::system(("DISPLAY=" + x.name() + " xwd -silent -id " + win + " -out " + shot).c_str()), 0);
    Png got;
    ASSERT_TRUE(read_xwd(shot, got));
    why = got.width == 1000 ? same_picture(got, want) : "the window keeps its size";
    if (why.empty()) break;
  }
  EXPECT_EQ(why, "") << "the resized window against the headless shot";
  x.xdotool("type 8");
  x.xdotool("key Return");
  int status = prog.wait(20);
  EXPECT_EQ(status, 0) << dir.read(".stderr");
  EXPECT_NE(dir.read("DEFAULT.TXT").find("G4ABC"), std::string::npos) << "the call sign typed";

  // The picture saved from the window shows the tone where headless does.
  ASSERT_TRUE(dir.exists("FS0.PIX"));
  int row = brightest_row(dir.read("FS0.PIX")), ref_row = brightest_row(ref.read("FS0.PIX"));
  EXPECT_GE(ref_row, 0);
  EXPECT_NEAR(row, ref_row, 1) << "the 1000 Hz line";
}

// The interrupt key in the terminal ends the windowed program as item 8
// does, with the signal's exit status (128 + SIGINT).
TEST(DesktopWindow, TheInterruptKeyEndsLikeItemEight) {
  std::string missing;
  if (!window_tools(missing)) GTEST_SKIP() << missing << " is not installed: the window test skipped";
  ScratchDir xdir;
  XDisplay x;
  if (!x.start(xdir.file("xauth"))) GTEST_SKIP() << "Xvfb did not start: the window test skipped";
  ScratchDir dir;
  Child prog;
  prog.start({HELLWAVE_BIN, "--video", "sdl", "--rx", "silence", "--tx", "none", "--keys", "g4abc\n2\n"},
             {{"DISPLAY", x.name()}, {"XAUTHORITY", xdir.file("xauth")}}, dir.path().string(),
             dir.file(".stdout"), dir.file(".stderr"));
  ASSERT_FALSE(find_window(x, prog).empty()) << dir.read(".stderr");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(prog.running());
  kill(prog.pid, SIGINT);
  EXPECT_EQ(prog.wait(10), 128 + SIGINT) << dir.read(".stderr");
  std::string settings = dir.read("DEFAULT.TXT");
  EXPECT_EQ(count_of(settings, "\n"), 13) << settings;
  EXPECT_NE(settings.find("G4ABC"), std::string::npos) << settings;
}

// ---- sound through a virtual sound card ---------------------------------------------------

// A private PulseAudio server with a null sink, and a source fed from it.
class SoundServer {
 public:
  bool start(const ScratchDir& dir) {
    dir_ = dir.path().string();
    std::ofstream conf(dir.file("pa.conf"));
    conf << "load-module module-native-protocol-unix socket=" << dir_ << "/native auth-anonymous=1\n"
         << "load-module module-null-sink sink_name=hwloop rate=48000 channels=1\n"
         << "load-module module-remap-source source_name=hwmic master=hwloop.monitor\n"
         << "set-default-sink hwloop\n"
         << "set-default-source hwmic\n";
    conf.close();
    server_.start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--use-pid-file=no", "-F", dir.file("pa.conf")},
                  {{"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_}, {"PULSE_RUNTIME_PATH", dir_}, {"PULSE_STATE_PATH", dir_}},
                  dir_, dir.file("pa.out"), dir.file("pa.err"));
    for (int k = 0; k < 100; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!server_.running()) return false;
      if (access((dir_ + "/native").c_str(), F_OK) == 0) return true;
    }
    return false;
  }
  std::string address() const { return "unix:" + dir_ + "/native"; }
  std::string log() const { return read_file(dir_ + "/pa.err"); }

 private:
  std::string dir_;
  Child server_;
};

TEST(DesktopSound, CwIdentPlayedAndCapturedBack) {
  if (!on_path("pulseaudio")) GTEST_SKIP() << "pulseaudio is not installed: the loopback test skipped";
  ScratchDir sdir;
  SoundServer pa;
  if (!pa.start(sdir)) GTEST_SKIP() << "no sound server could start: the loopback test skipped\n" << pa.log();

  // The test's own capture, as the emulated ADC takes it: a reading every
  // 238 clocks of the host clock.
  setenv("PULSE_SERVER", pa.address().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  std::string error;
  auto mic = host::CaptureSource::open("", error);
  ASSERT_TRUE(mic) << error;

  ScratchDir dir;
  Child prog;
  prog.start({HELLWAVE_BIN, "--video", "sdl", "--rx", "silence", "--tx", "playback", "--keys", "g4abc\n4\n8\n"},
             {{"PULSE_SERVER", pa.address()}, {"SDL_AUDIODRIVER", "pulseaudio"}, {"SDL_VIDEODRIVER", "offscreen"}},
             dir.path().string(), dir.file(".stdout"), dir.file(".stderr"));
  Audio heard;
  heard.rate = int(pc::kClockHz / 238);
  auto t0 = std::chrono::steady_clock::now();
  std::uint64_t next = 0;
  double after_end = -1;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::uint64_t now = std::uint64_t(s * double(pc::kClockHz));
    for (; next <= now; next += 238) heard.samples.push_back(mic->at(next));
    if (after_end < 0 && !prog.running()) after_end = s;
    if ((after_end >= 0 && s > after_end + 0.5) || s > 60) break;
  }
  mic.reset();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  unsetenv("PULSE_SERVER");
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(prog.status, 0) << dir.read(".stderr");
  EXPECT_EQ(dir.read(".stderr").find("no audio output"), std::string::npos) << dir.read(".stderr");

  // 850 Hz keyed on and off: 10 ms blocks, loud ones against quiet ones.
  const std::size_t block = std::size_t(heard.rate / 100);
  std::vector<double> p850;
  double peak = 0;
  for (std::size_t k = 0; k + block <= heard.samples.size(); k += block) {
    p850.push_back(tone_power(heard, 850, k, block));
    peak = std::max(peak, p850.back());
  }
  ASSERT_GT(peak, 1e-4) << "nothing heard at 850 Hz";
  int keyings = 0;
  bool on = false;
  double on_sum = 0, on_n = 0, off_other = 0;
  for (std::size_t b = 0; b < p850.size(); ++b) {
    bool now_on = p850[b] > peak * 0.25;
    if (now_on && !on) ++keyings;
    on = now_on;
    if (now_on) {
      on_sum += tone_power(heard, 850, b * block, block);
      off_other += tone_power(heard, 1300, b * block, block);
      ++on_n;
    }
  }
  // "DE G4ABC": 22 elements, each a keying of the tone
  EXPECT_GE(keyings, 15);
  EXPECT_GT(on_sum, 20 * off_other) << "the keyed tone is not at 850 Hz";
}

}  // namespace
