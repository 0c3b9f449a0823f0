// The receive displays sample about 5013 times a second from the timer
// interrupt: one interrupt, the sampler and the chained BIOS tick included,
// must cost well under a microsecond of host time (under 0.5 % of a core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "platform/host/audio_io.h"
#include "platform/host/rxsynth.h"
#include "tests/host_double.h"

namespace {

pc::Config receiving(std::shared_ptr<pc::RxSource> rx) {
  pc::Config cfg;
  cfg.rx = std::move(rx);
  return cfg;
}

struct Receiving {
  std::unique_ptr<pc::Machine> m;
  testing_hw::Attached attached;
  explicit Receiving(std::shared_ptr<pc::RxSource> rx)
      : m(std::make_unique<pc::Machine>(receiving(std::move(rx)))), attached(*m) {
    initdsp();
    GRABTIMER();
    SETTIMERHANDLER(0, 5000, sampler);
  }
  ~Receiving() { RESETTIMER(); }
};

// One iteration: machine time runs to the next timer edge and the interrupt
// is served there (internalHandler, sampler, every 275th or 276th time the
// BIOS routine).
void run(benchmark::State& state, std::shared_ptr<pc::RxSource> rx) {
  Receiving r(std::move(rx));
  pc::Machine& m = *r.m;
  for (auto _ : state) {
    m.advance_to(m.pit().next_edge());
    inbuf = outbuf;   // the foreground keeps up
  }
  state.counters["bios_ticks"] = double(m.bios_tick_calls());
  state.SetItemsProcessed(state.iterations());
}

void BM_SamplerInterruptSilence(benchmark::State& state) { run(state, std::make_shared<host::SilenceSource>()); }
BENCHMARK(BM_SamplerInterruptSilence);

void BM_SamplerInterruptDemo(benchmark::State& state) { run(state, std::make_shared<host::DemoSource>()); }
BENCHMARK(BM_SamplerInterruptDemo);

void BM_SamplerInterruptTone(benchmark::State& state) { run(state, std::make_shared<host::ToneSource>(1000.0)); }
BENCHMARK(BM_SamplerInterruptTone);

// A recording as the receiver's audio is commonly kept: 8000 samples a
// second, half an hour of a tone (more than the benchmark's run takes),
// read block by block and resampled.
void BM_SamplerInterruptFile(benchmark::State& state) {
  std::string path = (std::filesystem::temp_directory_path() / "hellwave_sampler_bench.wav").string();
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    state.SkipWithError("cannot write the recording");
    return;
  }
  std::vector<float> s(8000 * 60);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = float(0.4 * std::sin(6.2831853 * 1000.0 * double(k) / 8000.0));
  for (int minute = 0; minute < 30; ++minute) sf_writef_float(f, s.data(), sf_count_t(s.size()));
  sf_close(f);
  std::string error;
  std::shared_ptr<pc::RxSource> rx = host::make_rx_source(path, error);
  if (!rx) {
    state.SkipWithError(error.c_str());
    return;
  }
  run(state, rx);
  std::remove(path.c_str());
}
BENCHMARK(BM_SamplerInterruptFile);

}  // namespace
