// The peer of the system's FFT: FFTW's single-precision complex transform of
// the same size, planned for speed, out of place (its faster form here, and
// the frame stays as it was, as ours is reloaded from x each time).
// bench/run.sh prints the ratio; hellwave_fft_bench pairs the two in one
// process.
#ifdef HELLWAVE_HAVE_FFTW
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

namespace {

void BM_Fftw(benchmark::State& state) {
  int n = int(state.range(0));
  fftwf_complex* a = fftwf_alloc_complex(std::size_t(n));
  fftwf_complex* out = fftwf_alloc_complex(std::size_t(n));
  fftwf_plan plan = fftwf_plan_dft_1d(n, a, out, FFTW_BACKWARD, FFTW_MEASURE);
  // the same kind of frame as the system's: a tone, real samples
  for (int k = 0; k < n; ++k) {
    a[k][0] = float(90.0 * std::sin(6.2831853 * 1000.0 * k / 5013.37));
    a[k][1] = 0;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out[1][0]);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(a);
  fftwf_free(out);
}
BENCHMARK(BM_Fftw)->RangeMultiplier(2)->Range(32, 2048)->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
