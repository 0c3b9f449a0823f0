// The transform on CPUs with AVX2: the same butterflies and twiddles as the
// plain routine, each product and sum rounded to float in the same order
// (no fused multiply-add), so the output bits are the same.
//
//   load     frame (windowed) or dat, read in order and written straight
//            into bit-reversed slots of an aligned work array, stages 1
//            and 2 done on the way, eight groups of four points at a time
//   passes   stages 3, 4, ... two a pass over memory, four butterflies a
//            register, their twiddles laid out beside them in pass order;
//            an odd stage left over gets a pass of its own; the last pass
//            writes dat
#include "receive/fft.h"

#include "settings/settings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

namespace {

alignas(32) float work[4096];   // complex k at 2k, 2k+1; 0-based

// Twiddles of stage s (half span h = 2^(s-1) points, mmax = 2h floats) as
// the recurrence made them: w_j at wtab[2h - 2 + 2j].
struct Laid {
  // pair pass starting at stage s, for each step of four butterflies m:
  // stage s at m, stage s+1 at m and at m+h; each as wr, wr, ... then
  // wi, wi, ... (8 floats each)
  alignas(32) float pair[12 * (4 + 16 + 64 + 256)];
  // single-stage pass at stage s: for each step of four, wr then wi
  alignas(32) float single[4 * (4 + 16 + 64 + 256 + 1024)];
  int pair_at[12], single_at[12];   // by stage s
};

void dup4(float* to, const float* wtab, int h, int j) {
  const float* w = &wtab[2 * h - 2 + 2 * j];
  for (int k = 0; k < 4; ++k) {
    to[2 * k] = to[2 * k + 1] = w[2 * k];
    to[8 + 2 * k] = to[8 + 2 * k + 1] = w[2 * k + 1];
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
        for (int m = 0; m < h; m += 4, p += 48) {
          dup4(&l.pair[p], wtab, h, m);
          dup4(&l.pair[p + 16], wtab, 2 * h, m);
          dup4(&l.pair[p + 32], wtab, 2 * h, m + h);
        }
      }
      l.single_at[s] = q;
      for (int m = 0; m < h; m += 4, q += 16) dup4(&l.single[q], wtab, h, m);
    }
    return l;
  }();
  return t;
}

// One butterfly on split parts: t = w * b; b = a - t; a = a + t.
AVX2 inline void bfly(__m256& ar, __m256& ai, __m256& br, __m256& bi, __m256 wr, __m256 wi) {
  __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, br), _mm256_mul_ps(wi, bi));
  __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, bi), _mm256_mul_ps(wi, br));
  br = _mm256_sub_ps(ar, tr);
  bi = _mm256_sub_ps(ai, ti);
  ar = _mm256_add_ps(ar, tr);
  ai = _mm256_add_ps(ai, ti);
}

// Four butterflies on interleaved points: tempr = wr br - wi bi and
// tempi = wr bi + wi br come out of one alternating subtract and add.
AVX2 inline void bfly4(__m256& a, __m256& b, const float* w) {
  __m256 p = _mm256_mul_ps(_mm256_load_ps(w), b);
  __m256 q = _mm256_mul_ps(_mm256_load_ps(w + 8), _mm256_permute_ps(b, _MM_SHUFFLE(2, 3, 0, 1)));
  __m256 t = _mm256_addsub_ps(p, q);
  b = _mm256_sub_ps(a, t);
  a = _mm256_add_ps(a, t);
}

// Stages 1 and 2 on eight groups of four points, given split by their
// place j in the group (point j of a group sits at work slot 4g + j), then
// written to the groups' slots: lane l to group g0 + lane[l] * stride.
// The twiddles of stages 1 and 2, each part in every lane.
struct First {
  __m256 w[6];
  AVX2 First() {
    const float* wtab = fft_twiddles();
    for (int k = 0; k < 6; ++k) w[k] = _mm256_set1_ps(wtab[k]);
  }
};

AVX2 inline void first_stages(const First& f, __m256 r[4], __m256 i[4], int g0, int stride, const int lane[8]) {
  bfly(r[0], i[0], r[1], i[1], f.w[0], f.w[1]);
  bfly(r[2], i[2], r[3], i[3], f.w[0], f.w[1]);
  bfly(r[0], i[0], r[2], i[2], f.w[2], f.w[3]);
  bfly(r[1], i[1], r[3], i[3], f.w[4], f.w[5]);

  // transpose the eight rows r0 i0 r1 i1 r2 i2 r3 i3 into one group a row
  __m256 t0 = _mm256_unpacklo_ps(r[0], i[0]), t1 = _mm256_unpackhi_ps(r[0], i[0]);
  __m256 t2 = _mm256_unpacklo_ps(r[1], i[1]), t3 = _mm256_unpackhi_ps(r[1], i[1]);
  __m256 t4 = _mm256_unpacklo_ps(r[2], i[2]), t5 = _mm256_unpackhi_ps(r[2], i[2]);
  __m256 t6 = _mm256_unpacklo_ps(r[3], i[3]), t7 = _mm256_unpackhi_ps(r[3], i[3]);
  __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
  __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
  float* base = &work[8 * g0];
  const int st = 8 * stride;
  _mm256_store_ps(base + lane[0] * st, _mm256_permute2f128_ps(u0, u4, 0x20));
  _mm256_store_ps(base + lane[1] * st, _mm256_permute2f128_ps(u1, u5, 0x20));
  _mm256_store_ps(base + lane[2] * st, _mm256_permute2f128_ps(u2, u6, 0x20));
  _mm256_store_ps(base + lane[3] * st, _mm256_permute2f128_ps(u3, u7, 0x20));
  _mm256_store_ps(base + lane[4] * st, _mm256_permute2f128_ps(u0, u4, 0x31));
  _mm256_store_ps(base + lane[5] * st, _mm256_permute2f128_ps(u1, u5, 0x31));
  _mm256_store_ps(base + lane[6] * st, _mm256_permute2f128_ps(u2, u6, 0x31));
  _mm256_store_ps(base + lane[7] * st, _mm256_permute2f128_ps(u3, u7, 0x31));
}

// Slot 4g + j holds frame point rev2(j) N/4 + p with g = rev(p) over
// log2(N) - 2 bits: point j of eight groups comes from eight points in a row.
// For p = p0 + l the group is rev(p0) + rev3(l) N/32.
constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kFrom[4] = {0, 2, 1, 3};   // rev2(j): quarter of the frame point j comes from

template <bool windowed>
AVX2 void load_frame(int n, int bits) {
  const int q = n / 4, stride = n / 32;
  const __m256 zero = _mm256_setzero_ps();
  const First f;
  for (int p0 = 0; p0 < q; p0 += 8) {
    __m256 r[4], i[4];
    for (int j = 0; j < 4; ++j) {
      const int at = kFrom[j] * q + p0;
      __m256 v = _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&x[at]))));
      if (windowed) v = _mm256_mul_ps(v, _mm256_loadu_ps(&windcon[at + 1]));
      r[j] = v;
      i[j] = zero;
    }
    first_stages(f, r, i, fft_rev11[p0] >> (11 - bits), stride, kRev3);
  }
}

// What dat holds, as complex points: a pair of registers splits into real
// and imaginary parts of points 0 1 4 5 2 3 6 7.
AVX2 void load_dat(int n, int bits) {
  static constexpr int lane[8] = {kRev3[0], kRev3[1], kRev3[4], kRev3[5], kRev3[2], kRev3[3], kRev3[6], kRev3[7]};
  const int q = n / 4, stride = n / 32;
  const float* d = &dat[1];
  const First f;
  for (int p0 = 0; p0 < q; p0 += 8) {
    __m256 r[4], i[4];
    for (int j = 0; j < 4; ++j) {
      const float* at = d + 2 * (kFrom[j] * q + p0);
      __m256 v0 = _mm256_loadu_ps(at), v1 = _mm256_loadu_ps(at + 8);
      r[j] = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
      i[j] = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    }
    first_stages(f, r, i, fft_rev11[p0] >> (11 - bits), stride, lane);
  }
}

// Stages s and s+1 (half span h of stage s) from work to `to`.
AVX2 void pair_pass(float* to, int n, int h, const float* tw) {
  for (int blk = 0; blk < n; blk += 4 * h) {
    const float* w = tw;
    for (int m = 0; m < h; m += 4, w += 48) {
      const float* s = &work[2 * (blk + m)];
      float* d = to + 2 * (blk + m);
      __m256 a = _mm256_load_ps(s), b = _mm256_load_ps(s + 2 * h);
      __m256 c = _mm256_load_ps(s + 4 * h), e = _mm256_load_ps(s + 6 * h);
      bfly4(a, b, w);
      bfly4(c, e, w);
      bfly4(a, c, w + 16);
      bfly4(b, e, w + 32);
      _mm256_storeu_ps(d, a);
      _mm256_storeu_ps(d + 2 * h, b);
      _mm256_storeu_ps(d + 4 * h, c);
      _mm256_storeu_ps(d + 6 * h, e);
    }
  }
}

AVX2 void single_pass(float* to, int n, int h, const float* tw) {
  for (int blk = 0; blk < n; blk += 2 * h) {
    const float* w = tw;
    for (int m = 0; m < h; m += 4, w += 16) {
      const float* s = &work[2 * (blk + m)];
      float* d = to + 2 * (blk + m);
      __m256 a = _mm256_load_ps(s), b = _mm256_load_ps(s + 2 * h);
      bfly4(a, b, w);
      _mm256_storeu_ps(d, a);
      _mm256_storeu_ps(d + 2 * h, b);
    }
  }
}

}  // namespace

bool fft_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

AVX2 void fft_avx2() {
  const int n = nsamples;
  if (n < 32 || n > 2048 || (n & (n - 1))) {
    fft_sse2();   // a frame too short for eight groups of four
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

bool fft_has_avx2() { return false; }
void fft_avx2() { fft_sse2(); }

#endif
