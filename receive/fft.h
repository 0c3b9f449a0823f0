// Capture frames, windows and the FFT.
#pragma once

#include <cstdint>

extern std::int16_t x[2048];
extern float windcon[2049];
extern float dat[4097];

void reset_fft();
void readadc2(std::int16_t nsamples, std::int16_t arrayfac);
void fft();

// The transform's two builds, which give the same bits: fft() takes the
// AVX2 one when the CPU has it. For the tests and the benchmarks.
void fft_sse2();
void fft_avx2();      // only where fft_has_avx2()
bool fft_has_avx2();
// The recurrence's twiddles, computed once: stage mmax (floats) from
// [mmax - 2], as wr, wi pairs.
const float* fft_twiddles();
