// Key-on edges of the CW ident on the real clock, for each TX sink: how far
// the host's time of each key-on write strays from its machine time (the
// jitter a station hears), and how long the ident lasts against the virtual
// clock's (the schedule the waits keep). One line a sink:
//   SINK MEDIAN_MS MAX_MS LENGTH_PERCENT     or   SINK skipped WHY
//   keyon_jitter [none|wav|playback ...]     (default: all three)
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hw/fm.h"
#include "hw/sb.h"
#include "platform/dos.h"
#include "platform/host/audio_io.h"
#include "platform/host/clock.h"
#include "platform/host/sdl/audio.h"
#include "platform/pc/machine.h"
#include "settings/settings.h"
#include "tests/fm_log.h"
#include "tests/host_double.h"
#include "transmit/cwid.h"

namespace {

class Bench : public pc::Host {
 public:
  void poll(pc::Machine&) override {}
  std::uint64_t clock() const override { return clock_.clocks(); }
  void sleep_until(pc::Machine&, std::uint64_t t) override { clock_.sleep_until(t); }
  host::HostClock clock_;
};

struct Edge {
  std::uint64_t machine, host;
};

// The ident of K1ABC with the sound hardware set up as the program does.
std::vector<Edge> ident(pc::ClockMode mode, std::shared_ptr<pc::AudioSink> sink, std::uint64_t& end) {
  pc::Config cfg;
  cfg.clock = mode;
  cfg.tx = sink;
  pc::Machine m(cfg);
  Bench host;
  testing_hw::Attached attached(m);
  m.set_host(&host);
  std::vector<Edge> edges;
  testing_hw::FmLog fm(m);
  fm.on_write = [&](const testing_hw::FmWrite& w) {
    if ((w.reg & 0xF0) == 0xB0 && (w.v & 0x20)) edges.push_back({w.t, host.clock()});
  };
  try {
    initdsp();
    if (FM_DETECT() != 1) std::fprintf(stderr, "keyon_jitter: no FM chip\n");
    fm_setup();
    mixerwrite(0x34, 0xD0);
    mixerwrite(0x35, 0xD0);
    mixerwrite(0x30, 0xD0);
    mixerwrite(0x31, 0xD0);
    std::strcpy(callsign, "K1ABC");
    delay(100);   // the menu's wait: the detection's bus time is caught up
    cwid();
  } catch (const pc::ProgramEnd&) {
  }
  end = m.now();
  if (sink) sink->close();
  return edges;
}

double ms(double clocks) { return clocks * 1000.0 / double(pc::kClockHz); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sinks;
  for (int i = 1; i < argc; ++i) sinks.push_back(argv[i]);
  if (sinks.empty()) sinks = {"none", "wav", "playback"};
  std::uint64_t vend = 0;
  std::vector<Edge> want = ident(pc::ClockMode::Virtual, nullptr, vend);
  if (want.empty()) return 1;
  double vlen = double(vend - want.front().machine);
  for (const std::string& s : sinks) {
    std::shared_ptr<pc::AudioSink> sink;
    std::string error;
    std::string wav = "/tmp/keyon_jitter_" + std::to_string(::getpid()) + ".wav";
    if (s == "wav") {
      sink = host::make_tx_sink(wav, 0, error);
    } else if (s == "playback") {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) error = SDL_GetError();
      else sink = host::PlaybackSink::open("", error);
    }
    if (s != "none" && !sink) {
      std::printf("%s skipped %s\n", s.c_str(), error.c_str());
      continue;
    }
    std::uint64_t end = 0;
    std::vector<Edge> got = ident(pc::ClockMode::Real, sink, end);
    sink.reset();
    std::remove(wav.c_str());
    if (got.size() != want.size()) {
      std::printf("%s skipped %zu key-ons, %zu on the virtual clock\n", s.c_str(), got.size(), want.size());
      continue;
    }
    std::vector<double> off;
    for (const Edge& e : got) off.push_back(double(e.host) - double(e.machine));
    std::vector<double> sorted = off;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    std::vector<double> dev;
    for (double o : off) dev.push_back(std::fabs(o - median));
    std::sort(dev.begin(), dev.end());
    double len = double(end - got.front().machine);
    std::printf("%s %.3f %.3f %+.3f\n", s.c_str(), ms(dev[dev.size() / 2]), ms(dev.back()), (len / vlen - 1) * 100);
    std::fflush(stdout);
  }
  if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return 0;
}
