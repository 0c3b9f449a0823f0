// Capture frames, windows and the FFT.
#pragma once

#include <cstdint>

extern std::int16_t x[2048];
extern float windcon[2049];
extern float dat[4097];

void reset_fft();
void readadc2(std::int16_t nsamples, std::int16_t arrayfac);
void fft();
