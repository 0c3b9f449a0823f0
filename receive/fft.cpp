#include "receive/fft.h"

#include <cmath>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "hw/sb.h"
#include "settings/settings.h"

std::int16_t x[2048];
float windcon[2049];   // from index 1: entry i weights frame sample i-1
float dat[4097];       // from index 1: X[k] at 2k+1 (real) and 2k+2 (imaginary)

void reset_fft() {
  settingsstartup();

  // 6.2831852 is the two pi of these tables and of the transform.
  if (windowtype == 2) {
    for (int i = 1; i <= nsamples; ++i)
      windcon[i] = float(0.5 * (1 - std::cos((i - 1) * 6.2831852 / nsamples)));
  } else if (windowtype == 3) {
    // The step is two pi over 2048 at every frame length, and the sum is
    // scaled by five, as the receiver has always used it.
    for (int i = 1; i <= nsamples; ++i) {
      // the angle is rounded to a float, the cosines taken in double
      const double th = float(i * 6.2831852 / 2048.0);
      windcon[i] = float((0.42323 - 0.49755 * std::cos(th) + 0.07922 * std::cos(2.0 * th) / 0.42) * 5.0);
    }
  }
  // windowtype 1 (and anything else) leaves the table as it is; fft does
  // not read it then.

  std::memset(x, 0, sizeof x);
  for (int i = 1; i <= 4096; ++i) dat[i] = 0.0f;
}

void readadc2(std::int16_t nsamples, std::int16_t arrayfac) {
  const int n = nsamples;
  int ip1, ip2 = 0, ip3;
  switch (arrayfac) {
    case 1:
      ip3 = 0;
      break;
    case 2:
      ip1 = n / 2;
      ip3 = n / 2;
      std::memmove(&x[ip2], &x[ip1], std::size_t(ip3) * sizeof x[0]);
      break;
    case 3:
      // the newest three quarters are kept: a hop of a quarter frame
      ip1 = n / 4;
      ip3 = 3 * n / 4;
      std::memmove(&x[ip2], &x[ip1], std::size_t(ip3) * sizeof x[0]);
      break;
    case 4:
      ip1 = n / 8;
      ip3 = 7 * n / 8;
      std::memmove(&x[ip2], &x[ip1], std::size_t(ip3) * sizeof x[0]);
      break;
    default:
      return;   // no new samples: the same frame is transformed again
  }
  for (int i = ip3; i < n; ++i) x[i] = std::int16_t(getdat() - 128);
}

// The twiddles of a stage depend on mmax alone: the recurrence runs once for
// each stage of the longest frame, and every transform reads its results.
// The stage's butterflies touch disjoint pairs, so taking them block by
// block gives exactly the sums of the m-then-i order.
const float* fft_twiddles() {
  static float wtab[4096];   // stage mmax from wtab[mmax - 2], as wr, wi pairs
  static const bool twiddled = [] {
    float theta, wtemp, wpr, wpi, wr, wi;
    for (std::uint32_t mmax = 2; mmax <= 2048; mmax <<= 1) {
      theta = float(6.2831852 / mmax);
      wtemp = float(std::sin(0.5 * theta));
      wpr = float(-2.0 * wtemp * wtemp);
      wpi = float(std::sin(double(theta)));
      wr = 1.0f;
      wi = 0.0f;
      for (std::uint32_t m = 1; m < mmax; m += 2) {
        wtab[mmax - 2 + m - 1] = wr;
        wtab[mmax - 2 + m] = wi;
        wtemp = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
      }
    }
    return true;
  }();
  (void)twiddled;
  return wtab;
}

namespace {
constexpr auto kRev11 = [] {
  struct {
    std::uint16_t v[2048];
  } r{};
  for (int i = 0; i < 2048; ++i) {
    int v = 0;
    for (int b = 0; b < 11; ++b) v |= ((i >> b) & 1) << (10 - b);
    r.v[i] = std::uint16_t(v);
  }
  return r;
}();
}  // namespace

const std::uint16_t* const fft_rev11 = kRev11.v;

void fft() {
  if (fft_has_avx2()) fft_avx2();
  else fft_sse2();
}

// The routine as written, the butterflies of a stage block by block; the
// builds above take it for frames too short for their loads.
void fft_plain() {
  const std::uint32_t nn = std::uint32_t(nsamples);
  if (windowtype == 1) {
    for (std::uint32_t i = 1; i <= nn; ++i) {
      dat[2 * i - 1] = x[i - 1];
      dat[2 * i] = 0;
    }
  } else if (windowtype == 2 || windowtype == 3) {
    for (std::uint32_t i = 1; i <= nn; ++i) {
      dat[2 * i - 1] = x[i - 1] * windcon[i];
      dat[2 * i] = 0;
    }
  }

  // In-place radix-2 decimation in time, sign +1, unscaled; 1-based over
  // n = 2N floats. Twiddles by the trigonometric recurrence: two sines a
  // stage, none a butterfly.
  std::uint32_t n, mmax, m, j, istep, i;
  float wr, wi, tempr, tempi;

  n = nn << 1;
  j = 1;
  for (i = 1; i < n; i += 2) {
    if (j > i) {
      std::swap(dat[j], dat[i]);
      std::swap(dat[j + 1], dat[i + 1]);
    }
    m = n >> 1;
    while (m >= 2 && j > m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }

  const float* wtab = fft_twiddles();
  mmax = 2;
  while (n > mmax) {
    istep = mmax << 1;
    const float* w = &wtab[mmax - 2];
    for (i = 1; i <= n; i += istep) {
      float* a = &dat[i];
      float* b = &dat[i + mmax];
      m = 0;
#ifdef __SSE2__
      // two butterflies at a time, each product and sum as the scalar
      // code forms it (a - b is a + -b exactly)
      const __m128 flip = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
      for (; m + 4 <= mmax; m += 4) {
        __m128 wv = _mm_loadu_ps(&w[m]);
        __m128 wrr = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(2, 2, 0, 0));
        __m128 wii = _mm_shuffle_ps(wv, wv, _MM_SHUFFLE(3, 3, 1, 1));
        __m128 bv = _mm_loadu_ps(&b[m]);
        __m128 bs = _mm_shuffle_ps(bv, bv, _MM_SHUFFLE(2, 3, 0, 1));
        __m128 t = _mm_add_ps(_mm_mul_ps(wrr, bv), _mm_xor_ps(_mm_mul_ps(wii, bs), flip));
        __m128 av = _mm_loadu_ps(&a[m]);
        _mm_storeu_ps(&b[m], _mm_sub_ps(av, t));
        _mm_storeu_ps(&a[m], _mm_add_ps(av, t));
      }
#endif
      for (; m < mmax; m += 2) {
        wr = w[m];
        wi = w[m + 1];
        tempr = wr * b[m] - wi * b[m + 1];
        tempi = wr * b[m + 1] + wi * b[m];
        b[m] = a[m] - tempr;
        b[m + 1] = a[m + 1] - tempi;
        a[m] += tempr;
        a[m + 1] += tempi;
      }
    }
    mmax = istep;
  }
}
