#include "receive/fft.h"

#include <cmath>
#include <cstring>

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
      float th = float(i * 6.2831852 / 2048.0);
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

void fft() {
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
  float theta, wtemp, wpr, wpi, wr, wi, tempr, tempi;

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

  mmax = 2;
  while (n > mmax) {
    istep = mmax << 1;
    theta = float(6.2831852 / mmax);
    wtemp = float(std::sin(0.5 * theta));
    wpr = float(-2.0 * wtemp * wtemp);
    wpi = float(std::sin(double(theta)));
    wr = 1.0f;
    wi = 0.0f;
    for (m = 1; m < mmax; m += 2) {
      for (i = m; i <= n; i += istep) {
        j = i + mmax;
        tempr = wr * dat[j] - wi * dat[j + 1];
        tempi = wr * dat[j + 1] + wi * dat[j];
        dat[j] = dat[i] - tempr;
        dat[j + 1] = dat[i + 1] - tempi;
        dat[i] += tempr;
        dat[i + 1] += tempi;
      }
      wtemp = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
    mmax = istep;
  }
}
