// The system's FFT against FFTW's single-precision complex transform of the
// same size (fftwf_plan_dft_1d, out of place, FFTW_MEASURE), in interleaved
// rounds: each round times a batch of each, in turn, the order rotating from
// round to round, so a change of clock speed or a neighbour's load falls on
// all of them alike. Prints rows of bench/run.sh's table: the median time a
// transform, the fastest and slowest round, the ratio of the medians.
//   hellwave_fft_bench [--rounds R] [--sizes 32,2048,...]
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "receive/fft.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double median, min, max;   // microseconds a transform
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// What the receiver transforms: a 1000 Hz tone with a little of 1900 Hz at
// the receive rate, as 8-bit readings less 128; no window.
void load_tone(int n, fftwf_complex* in) {
  nsamples = std::int16_t(n);
  windowtype = 1;
  for (int k = 0; k < n; ++k) {
    double t = k / 5013.37;
    int s = int(128.0 + 90.0 * std::sin(6.2831853 * 1000.0 * t) + 20.0 * std::sin(6.2831853 * 1900.0 * t));
    x[k] = std::int16_t(s - 128);
    in[k][0] = float(x[k]);
    in[k][1] = 0;
  }
}

template <typename F>
double batch_us(F&& f, int calls) {
  auto t0 = Clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

std::string fmt(const Stats& s) {
  char b[96];
  std::snprintf(b, sizeof b, "%.3f us (%.3f-%.3f)", s.median, s.min, s.max);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 31;
  std::vector<int> sizes = {32, 64, 128, 256, 512, 1024, 2048};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(3, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) {
      sizes.clear();
      for (const char* p = argv[++i]; *p;) {
        char* end;
        long n = std::strtol(p, &end, 10);
        if (end == p || n < 32 || n > 2048 || (n & (n - 1))) {
          std::fprintf(stderr, "hellwave_fft_bench: sizes must be powers of two from 32 to 2048\n");
          return 2;
        }
        sizes.push_back(int(n));
        p = *end == ',' ? end + 1 : end;
      }
    } else {
      std::fprintf(stderr, "usage: hellwave_fft_bench [--rounds R] [--sizes 32,2048,...]\n");
      return 2;
    }
  }

  const bool avx2 = fft_has_avx2();
  const char* build = avx2 ? "AVX2" : "SSE2";
  for (int n : sizes) {
    fftwf_complex* in = fftwf_alloc_complex(std::size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(std::size_t(n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_MEASURE);   // sign +1, as ours
    load_tone(n, in);   // after planning: FFTW_MEASURE overwrites the arrays

    // the batch: about a millisecond of ours
    int calls = 1;
    while (batch_us(fft, calls) * calls < 1000.0 && calls < (1 << 24)) calls *= 2;
    struct Side {
      void (*run)(fftwf_plan);
      std::vector<double> us;
    };
    Side sides[3] = {{[](fftwf_plan) { fft(); }, {}},
                     {[](fftwf_plan) { fft_sse2(); }, {}},
                     {[](fftwf_plan p) { fftwf_execute(p); }, {}}};
    for (int r = -1; r < rounds; ++r) {   // round -1 warms up and is not kept
      for (int k = 0; k < 3; ++k) {
        Side& s = sides[(k + r + 3) % 3];
        double us = batch_us([&] { s.run(plan); }, calls);
        if (r >= 0) s.us.push_back(us);
      }
    }
    const Stats ours = stats(sides[0].us), sse2 = stats(sides[1].us), peer = stats(sides[2].us);
    std::printf("| FFT alone (fft(): frame load and transform, %s build) vs FFTW fftwf_plan_dft_1d "
                "(complex, single, out of place, FFTW_MEASURE); %d interleaved rounds, median (min-max) "
                "| %d | %s | %s | %.2f | %s |\n",
                build, rounds, n, fmt(ours).c_str(), fmt(peer).c_str(), ours.median / peer.median,
                n == 2048 ? "<= 2.5, output bits unchanged" : "");
    if (avx2 && n == 2048)
      std::printf("| the same, SSE2 build (CPUs without AVX2) | %d | %s | %s | %.2f | |\n", n, fmt(sse2).c_str(),
                  fmt(peer).c_str(), sse2.median / peer.median);
    std::fflush(stdout);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  return 0;
}
