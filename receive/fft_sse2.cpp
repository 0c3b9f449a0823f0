// The transform with SSE2, for CPUs without AVX2: the structure of the AVX2
// build (fft_avx2.cpp) at half the width, two butterflies a register; the
// same butterflies and twiddles as the plain routine, each product and sum
// rounded to float in the same order, so the output bits are the same.
#include "receive/fft.h"

#include "settings/settings.h"

#ifdef __SSE2__
#include <emmintrin.h>

namespace {

alignas(16) float work[4096];   // complex k at 2k, 2k+1; 0-based

// Twiddles laid out in pass order, as in the AVX2 build, for steps of two
// butterflies: wr, wr, wr', wr' then wi, wi, wi', wi'.
struct Laid {
  alignas(16) float pair[12 * (4 + 16 + 64 + 256)];
  alignas(16) float single[4 * (4 + 16 + 64 + 256 + 1024)];
  int pair_at[12], single_at[12];   // by stage s
};

void dup2(float* to, const float* wtab, int h, int j) {
  const float* w = &wtab[2 * h - 2 + 2 * j];
  for (int k = 0; k < 2; ++k) {
    to[2 * k] = to[2 * k + 1] = w[2 * k];
    to[4 + 2 * k] = to[4 + 2 * k + 1] = w[2 * k + 1];
  }
}

const Laid& laid() {
  static const Laid t = [] {
    Laid l{};
    const float* wtab = fft_twiddles();
    int p = 0, q = 0;
    for (int s = 3; s <= 11; s += 2) {
      const int h = 1 << (s - 1);
      if (s < 11) {
        l.pair_at[s] = p;
        for (int m = 0; m < h; m += 2, p += 24) {
          dup2(&l.pair[p], wtab, h, m);
          dup2(&l.pair[p + 8], wtab, 2 * h, m);
          dup2(&l.pair[p + 16], wtab, 2 * h, m + h);
        }
      }
      l.single_at[s] = q;
      for (int m = 0; m < h; m += 2, q += 8) dup2(&l.single[q], wtab, h, m);
    }
    return l;
  }();
  return t;
}

inline void bfly(__m128& ar, __m128& ai, __m128& br, __m128& bi, __m128 wr, __m128 wi) {
  __m128 tr = _mm_sub_ps(_mm_mul_ps(wr, br), _mm_mul_ps(wi, bi));
  __m128 ti = _mm_add_ps(_mm_mul_ps(wr, bi), _mm_mul_ps(wi, br));
  br = _mm_sub_ps(ar, tr);
  bi = _mm_sub_ps(ai, ti);
  ar = _mm_add_ps(ar, tr);
  ai = _mm_add_ps(ai, ti);
}

// Two butterflies on interleaved points; wr br - wi bi as wr br + -(wi bi),
// which is the same sum.
inline void bfly2(__m128& a, __m128& b, const float* w) {
  const __m128 flip = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
  __m128 p = _mm_mul_ps(_mm_load_ps(w), b);
  __m128 q = _mm_mul_ps(_mm_load_ps(w + 4), _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
  __m128 t = _mm_add_ps(p, _mm_xor_ps(q, flip));
  b = _mm_sub_ps(a, t);
  a = _mm_add_ps(a, t);
}

struct First {
  __m128 w[6];
  First() {
    const float* wtab = fft_twiddles();
    for (int k = 0; k < 6; ++k) w[k] = _mm_set1_ps(wtab[k]);
  }
};

// Stages 1 and 2 on four groups of four points split by their place j in
// the group; lane l goes to group g0 + rev2(l) * stride.
inline void first_stages(const First& f, __m128 r[4], __m128 i[4], int g0, int stride) {
  bfly(r[0], i[0], r[1], i[1], f.w[0], f.w[1]);
  bfly(r[2], i[2], r[3], i[3], f.w[0], f.w[1]);
  bfly(r[0], i[0], r[2], i[2], f.w[2], f.w[3]);
  bfly(r[1], i[1], r[3], i[3], f.w[4], f.w[5]);
  _MM_TRANSPOSE4_PS(r[0], i[0], r[1], i[1]);
  _MM_TRANSPOSE4_PS(r[2], i[2], r[3], i[3]);
  float* base = &work[8 * g0];
  const int st = 8 * stride;
  _mm_store_ps(base, r[0]);
  _mm_store_ps(base + 4, r[2]);
  _mm_store_ps(base + 2 * st, i[0]);
  _mm_store_ps(base + 2 * st + 4, i[2]);
  _mm_store_ps(base + st, r[1]);
  _mm_store_ps(base + st + 4, r[3]);
  _mm_store_ps(base + 3 * st, i[1]);
  _mm_store_ps(base + 3 * st + 4, i[3]);
}

constexpr int kFrom[4] = {0, 2, 1, 3};   // rev2(j): quarter of the frame point j comes from

template <bool windowed>
void load_frame(int n, int bits) {
  const int q = n / 4, stride = n / 16;
  const __m128 zero = _mm_setzero_ps();
  const First f;
  for (int p0 = 0; p0 < q; p0 += 4) {
    __m128 r[4], i[4];
    for (int j = 0; j < 4; ++j) {
      const int at = kFrom[j] * q + p0;
      __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&x[at]));
      __m128 s = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
      if (windowed) s = _mm_mul_ps(s, _mm_loadu_ps(&windcon[at + 1]));
      r[j] = s;
      i[j] = zero;
    }
    first_stages(f, r, i, fft_rev11[p0] >> (11 - bits), stride);
  }
}

void load_dat(int n, int bits) {
  const int q = n / 4, stride = n / 16;
  const float* d = &dat[1];
  const First f;
  for (int p0 = 0; p0 < q; p0 += 4) {
    __m128 r[4], i[4];
    for (int j = 0; j < 4; ++j) {
      const float* at = d + 2 * (kFrom[j] * q + p0);
      __m128 v0 = _mm_loadu_ps(at), v1 = _mm_loadu_ps(at + 4);
      r[j] = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
      i[j] = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    }
    first_stages(f, r, i, fft_rev11[p0] >> (11 - bits), stride);
  }
}

void pair_pass(float* to, int n, int h, const float* tw) {
  for (int blk = 0; blk < n; blk += 4 * h) {
    const float* w = tw;
    for (int m = 0; m < h; m += 2, w += 24) {
      const float* s = &work[2 * (blk + m)];
      float* d = to + 2 * (blk + m);
      __m128 a = _mm_load_ps(s), b = _mm_load_ps(s + 2 * h);
      __m128 c = _mm_load_ps(s + 4 * h), e = _mm_load_ps(s + 6 * h);
      bfly2(a, b, w);
      bfly2(c, e, w);
      bfly2(a, c, w + 8);
      bfly2(b, e, w + 16);
      _mm_storeu_ps(d, a);
      _mm_storeu_ps(d + 2 * h, b);
      _mm_storeu_ps(d + 4 * h, c);
      _mm_storeu_ps(d + 6 * h, e);
    }
  }
}

void single_pass(float* to, int n, int h, const float* tw) {
  for (int blk = 0; blk < n; blk += 2 * h) {
    const float* w = tw;
    for (int m = 0; m < h; m += 2, w += 8) {
      const float* s = &work[2 * (blk + m)];
      float* d = to + 2 * (blk + m);
      __m128 a = _mm_load_ps(s), b = _mm_load_ps(s + 2 * h);
      bfly2(a, b, w);
      _mm_storeu_ps(d, a);
      _mm_storeu_ps(d + 2 * h, b);
    }
  }
}

}  // namespace

void fft_sse2() {
  const int n = nsamples;
  if (n < 16 || n > 2048 || (n & (n - 1))) {
    fft_plain();   // a frame too short for four groups of four
    return;
  }
  const int bits = __builtin_ctz(unsigned(n));
  if (windowtype == 1) load_frame<false>(n, bits - 2);
  else if (windowtype == 2 || windowtype == 3) load_frame<true>(n, bits - 2);
  else load_dat(n, bits - 2);

  const Laid& t = laid();
  float* out = &dat[1];
  int s = 3;
  for (; s + 1 <= bits; s += 2) pair_pass(s + 1 == bits ? out : work, n, 1 << (s - 1), &t.pair[t.pair_at[s]]);
  if (s == bits) single_pass(out, n, 1 << (s - 1), &t.single[t.single_at[s]]);
}

#else

void fft_sse2() { fft_plain(); }

#endif
