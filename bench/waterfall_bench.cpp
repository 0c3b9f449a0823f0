// One waterfall column: a frame from the sample ring, its FFT and 256 bins
// drawn. At N = 2048 it must stay below 50 microseconds of host time; the
// samples it takes arrive in about 400 ms at the receive rate.
#include <benchmark/benchmark.h>

#include <cmath>

#include "hw/sb.h"
#include "platform/graphics.h"
#include "platform/pc/machine.h"
#include "receive/fft.h"
#include "receive/waterfall.h"
#include "settings/settings.h"
#include "tests/host_double.h"

namespace {

struct Powered {
  pc::Machine m{pc::Config{}};
  testing_hw::Attached attached{m};
};

// What the timer callback leaves in the ring: a 1000 Hz tone with a little
// of 1900 Hz, about 5013 samples a second.
struct Tone {
  std::uint8_t s[8192];
  Tone() {
    for (int k = 0; k < 8192; ++k) {
      double t = double(k) / 5013.37;
      s[k] = std::uint8_t(128.0 + 90.0 * std::sin(6.2831853 * 1000.0 * t) + 20.0 * std::sin(6.2831853 * 1900.0 * t));
    }
  }
};
const Tone kTone;

void BM_SpectrumColumn(benchmark::State& state) {
  Powered p;
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  setviewport(0, 0, 639, 289, 1);
  nsamples = std::int16_t(state.range(0));
  arrayfac = 1;
  windowtype = 1;
  botty = 1;
  dispupdown = 0;
  lg = std::int16_t(state.range(1));   // 1: a logarithm for every bin
  outbuf = 0;
  inbuf = 0;
  long k = 0;
  int lc = 0;
  for (auto _ : state) {
    // the hop arrives, as the sampler stores it
    for (int i = 0; i < nsamples; ++i) {
      indat[outbuf] = kTone.s[k++ & 8191];
      outbuf = std::int16_t((outbuf + 1) & 0xFFF);
    }
    spectrumcolumn(lc);
    if (++lc == 580) lc = 0;
    benchmark::DoNotOptimize(dat[3]);
  }
  state.counters["columns/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  nsamples = 512;
  lg = 0;
}
BENCHMARK(BM_SpectrumColumn)
    ->ArgNames({"N", "log"})
    ->ArgsProduct({{32, 64, 128, 256, 512, 1024, 2048}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The transform alone, on a frame of the tone.
void BM_Fft(benchmark::State& state) {
  nsamples = std::int16_t(state.range(0));
  windowtype = 1;
  for (int i = 0; i < nsamples; ++i) x[i] = std::int16_t(kTone.s[i] - 128);
  for (auto _ : state) {
    fft();
    benchmark::DoNotOptimize(dat[3]);
  }
  nsamples = 512;
}
BENCHMARK(BM_Fft)->RangeMultiplier(2)->Range(32, 2048)->Unit(benchmark::kMicrosecond);

}  // namespace
