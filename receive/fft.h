// Capture frames, windows and the FFT.
#pragma once

#include <cstdint>

extern std::int16_t x[2048];
extern float windcon[2049];
extern float dat[4097];

void reset_fft();
void readadc2(std::int16_t nsamples, std::int16_t arrayfac);
void fft();

// The transform's builds, which give the same bits: fft() takes the AVX2
// one when the CPU has it, else the SSE2 one; both hand frames shorter than
// their loads take to the plain routine. For the tests and the benchmarks.
void fft_sse2();
void fft_avx2();      // only where fft_has_avx2()
bool fft_has_avx2();
void fft_plain();
// What the builds share: the recurrence's twiddles, computed once (stage
// mmax, in floats, from [mmax - 2], as wr, wi pairs), and the reversal of
// 11 bits.
const float* fft_twiddles();
extern const std::uint16_t* const fft_rev11;
