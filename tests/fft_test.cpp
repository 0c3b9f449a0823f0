// Frames from the sample ring, the window tables and the transform.
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "hw/sb.h"
#include "receive/fft.h"
#include "settings/settings.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

// The settings code runs in a scratch directory, on an emulated PC.
class Fft : public ::testing::Test {
 protected:
  void SetUp() override {
    builtin_settings();
    outbuf = 0;
    inbuf = 0;
  }
  void TearDown() override {
    nsamples = 512, windowtype = 1, arrayfac = 1;
  }
  // reset_fft reads DEFAULT.TXT, so a setting reaches it through the file.
  void use(int n, int window) {
    nsamples = std::int16_t(n);
    windowtype = std::int16_t(window);
    savefoursettings();
    reset_fft();
  }
  // What the timer callback does with one ADC reading.
  static void arrive(int s) {
    indat[outbuf] = std::uint8_t(s);
    outbuf = std::int16_t((outbuf + 1) & 0xFFF);
  }
  static std::complex<double> bin(int k) { return {dat[2 * k + 1], dat[2 * k + 2]}; }

  ScratchDir dir_;
  WorkingDir cwd_{dir_};
  TestMachine tm_;

};

}  // namespace

TEST_F(Fft, HanningTable) {
  use(512, 2);
  EXPECT_EQ(windcon[1], 0.0f);
  EXPECT_FLOAT_EQ(windcon[257], 1.0f);
  EXPECT_NEAR(windcon[2], 3.765e-05, 0.001e-05);
  EXPECT_NEAR(windcon[512], 3.765e-05, 0.001e-05);
  // 6.2831852 is a little short of two pi, so the two ends differ in the
  // sixth digit
  EXPECT_NE(windcon[2], windcon[512]);
}

TEST_F(Fft, BlackmanHarrisTableStepsByTwoPiOver2048AtEveryLength) {
  struct Case {
    int i;
    double want;
  };
  const Case cases[] = {{1, 0.57149}, {256, 0.35705}, {512, 1.17305}, {1024, 5.54700}, {2048, 0.57150}};
  use(2048, 3);
  for (const Case& c : cases) EXPECT_NEAR(windcon[c.i], c.want, 0.00001) << "windcon[" << c.i << "]";
  // Exact bits, worked out apart from this program with the angle rounded to
  // a float and the cosines in double; entries 2, 3, 6, 11 and 256 come out
  // one float step off when the first cosine is taken in single precision.
  struct Bits {
    int i;
    std::uint32_t want;
  };
  const Bits bits[] = {{1, 0x3f124d1e},   {2, 0x3f124bed},    {3, 0x3f1249f2},    {6, 0x3f123f41},
                       {11, 0x3f121d9d},  {256, 0x3eb6ce9e},  {512, 0x3f9626a7},  {700, 0x4045cc67},
                       {1024, 0x40b180fc}, {1500, 0x3fbc2ebb}, {2047, 0x3f124d1e}, {2048, 0x3f124d83}};
  for (const Bits& b : bits) {
    std::uint32_t got;
    std::memcpy(&got, &windcon[b.i], sizeof got);
    EXPECT_EQ(got, b.want) << "windcon[" << b.i << "] is " << windcon[b.i];
  }
  float at2048[2049];
  std::memcpy(at2048, windcon, sizeof at2048);

  // A shorter frame fills the table only up to its length, with the same
  // values; the rest stays as the longer one left it.
  windcon[1024] = -1.0f;
  use(512, 3);
  for (int i = 1; i <= 512; ++i) ASSERT_EQ(windcon[i], at2048[i]) << "windcon[" << i << "]";
  EXPECT_EQ(windcon[1024], -1.0f);
}

TEST_F(Fft, NoWindowKeepsTheTableAndIsNotRead) {
  use(512, 2);
  float hann[2049];
  std::memcpy(hann, windcon, sizeof hann);
  use(512, 1);
  EXPECT_EQ(std::memcmp(hann, windcon, sizeof hann), 0);
  // were it read, the first sample would be weighted 0
  windcon[1] = 0.0f;
  x[0] = 7;
  fft();
  for (int k = 0; k < 512; ++k) ASSERT_FLOAT_EQ(float(bin(k).real()), 7.0f) << "bin " << k;
}

TEST_F(Fft, ResetClearsTheFrameAndTheTransform) {
  use(2048, 1);
  for (auto& v : x) v = 99;
  for (int i = 1; i <= 4096; ++i) dat[i] = 5.0f;
  dat[0] = 3.0f;   // never used: left as it is
  reset_fft();
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(x[i], 0) << "x[" << i << "]";
  for (int i = 1; i <= 4096; ++i) ASSERT_EQ(dat[i], 0.0f) << "dat[" << i << "]";
}

TEST_F(Fft, QuietInputConstantAndImpulse) {
  for (int n : {2, 32, 512, 2048}) {
    use(n, 1);
    // an ADC that stays at 128 gives zeros all through
    for (int i = 0; i < n; ++i) x[i] = 99;
    for (int i = 0; i < n; ++i) arrive(128);
    readadc2(nsamples, arrayfac);
    outbuf = 0;
    inbuf = 0;
    fft();
    for (int i = 1; i <= 2 * n; ++i) ASSERT_EQ(dat[i], 0.0f) << "N " << n << " dat[" << i << "]";

    for (int c : {-128, 1, 127}) {
      for (int i = 0; i < n; ++i) x[i] = std::int16_t(c);
      fft();
      EXPECT_EQ(bin(0), std::complex<double>(double(n) * c, 0)) << "N " << n << " c " << c;
      for (int k = 1; k < n; ++k) ASSERT_EQ(bin(k), std::complex<double>(0, 0)) << "N " << n << " c " << c << " bin " << k;
    }

    std::memset(x, 0, sizeof x);
    x[0] = 1;
    fft();
    for (int k = 0; k < n; ++k) ASSERT_EQ(bin(k), std::complex<double>(1, 0)) << "N " << n << " bin " << k;
  }
}

// X[k] = sum a[n] exp(+2 pi i n k / N), unscaled, against a direct sum in
// double precision, for every frame length.
TEST_F(Fft, AgreesWithTheDirectTransform) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> sample(-128, 127);
  std::uniform_real_distribution<float> any(-100.0f, 100.0f);
  for (int n = 2; n <= 2048; n *= 2) {
    use(n, 1);
    for (int pass = 0; pass < 2; ++pass) {
      // pass 0: a real frame as the receiver loads it; pass 1: complex data
      // left in the array by a window type that loads nothing
      std::vector<std::complex<double>> a(static_cast<std::size_t>(n));
      if (pass == 0) {
        for (int i = 0; i < n; ++i) a[std::size_t(i)] = x[i] = std::int16_t(sample(rng));
      } else {
        windowtype = 0;
        for (int i = 0; i < n; ++i) {
          dat[2 * i + 1] = any(rng);
          dat[2 * i + 2] = any(rng);
          a[std::size_t(i)] = {dat[2 * i + 1], dat[2 * i + 2]};
        }
      }
      fft();
      double energy = 0;
      for (auto& v : a) energy += std::norm(v);
      // single precision: a few units of 2^-24 per stage, on the scale of
      // the output's root mean square
      double tol = 4.0 * std::log2(double(n)) * 6.0e-8 * std::sqrt(energy * n) + 1e-6;
      double worst = 0;
      for (int k = 0; k < n; ++k) {
        std::complex<double> want = 0;
        for (int i = 0; i < n; ++i)
          want += a[std::size_t(i)] * std::polar(1.0, 2.0 * M_PI * double(i) * double(k) / double(n));
        worst = std::max(worst, std::abs(bin(k) - want));
      }
      EXPECT_LT(worst, tol) << "N " << n << (pass ? " complex" : " real");
      windowtype = 1;
    }
  }
}

TEST_F(Fft, WindowedFrameIsWeightedSampleBySample) {
  for (int w : {2, 3}) {
    use(64, w);
    for (int i = 0; i < 64; ++i) x[i] = std::int16_t(i - 32);
    std::vector<double> a(64);
    for (int i = 0; i < 64; ++i) a[std::size_t(i)] = double(float(x[i] * windcon[i + 1]));
    fft();
    for (int k = 0; k < 64; ++k) {
      std::complex<double> want = 0;
      for (int i = 0; i < 64; ++i) want += a[std::size_t(i)] * std::polar(1.0, 2.0 * M_PI * i * k / 64.0);
      ASSERT_NEAR(std::abs(bin(k) - want), 0.0, 1e-3) << "window " << w << " bin " << k;
    }
  }
}

// The hop and the part kept, for every array factor: new samples arrive in
// order at the end of the frame, the older part moves down.
TEST_F(Fft, HopAndKeptPartFollowTheArrayFactor) {
  struct Case {
    int n, arrayfac, hop;
  };
  const Case cases[] = {
      {32, 1, 32},     {32, 2, 16},     {32, 3, 8},     {32, 4, 4},   // 28 kept
      {512, 1, 512},   {512, 2, 256},   {512, 3, 128},  {512, 4, 64},
      {2048, 1, 2048}, {2048, 2, 1024}, {2048, 3, 512}, {2048, 4, 256},   // 1536 moved
  };
  for (const Case& c : cases) {
    use(c.n, 1);
    std::vector<int> stream;   // every value taken so far, oldest first
    int next = 0;
    for (int call = 0; call < 3 * c.n / c.hop; ++call) {
      for (int k = 0; k < c.hop; ++k) {
        int s = (next++ * 37 + 11) & 0xFF;
        stream.push_back(s - 128);
        arrive(s);
      }
      readadc2(std::int16_t(c.n), std::int16_t(c.arrayfac));
      ASSERT_EQ(inbuf, outbuf) << "N " << c.n << " arrayfac " << c.arrayfac << ": took more or less than the hop";
      // the frame is the newest N values, zeros where none came yet
      for (int i = 0; i < c.n; ++i) {
        long from = long(stream.size()) - c.n + i;
        int want = from < 0 ? 0 : stream[std::size_t(from)];
        ASSERT_EQ(x[i], want) << "N " << c.n << " arrayfac " << c.arrayfac << " call " << call << " x[" << i << "]";
      }
    }
  }
}

TEST_F(Fft, FirstFrameAfterResetIsMostlyZeros) {
  use(512, 1);
  for (int k = 0; k < 64; ++k) arrive(200);
  readadc2(512, 4);
  for (int i = 0; i < 448; ++i) ASSERT_EQ(x[i], 0) << "x[" << i << "]";
  for (int i = 448; i < 512; ++i) ASSERT_EQ(x[i], 72) << "x[" << i << "]";
}

TEST_F(Fft, OtherArrayFactorsTakeNothing) {
  use(32, 1);
  for (int i = 0; i < 32; ++i) x[i] = std::int16_t(i);
  for (int k = 0; k < 10; ++k) arrive(0);
  for (int af : {0, 5, -1}) {
    readadc2(32, std::int16_t(af));
    EXPECT_EQ(inbuf, 0) << "arrayfac " << af;
    for (int i = 0; i < 32; ++i) ASSERT_EQ(x[i], i) << "arrayfac " << af;
  }
}

// The routine exactly as the receiver has always run it: butterflies in the
// m-then-i order, the recurrence stepping between them. Each build of the
// transform must give these very bits (below).
namespace {
void four1_reference(float* d, std::uint32_t nn) {
  std::uint32_t n = nn << 1, mmax, m, j = 1, istep, i;
  float theta, wtemp, wpr, wpi, wr, wi, tempr, tempi;
  for (i = 1; i < n; i += 2) {
    if (j > i) {
      std::swap(d[j], d[i]);
      std::swap(d[j + 1], d[i + 1]);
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
        tempr = wr * d[j] - wi * d[j + 1];
        tempi = wr * d[j + 1] + wi * d[j];
        d[j] = d[i] - tempr;
        d[j + 1] = d[i + 1] - tempi;
        d[i] += tempr;
        d[i + 1] += tempi;
      }
      wtemp = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
    mmax = istep;
  }
}
}  // namespace

// The output floats, bit for bit, against a committed file of them: frames
// made of integers only, so every build transforms the same input bits. The
// file was written once by the routine in the reference order and checked
// against a double-precision DFT of the same frames (tests/data/fft_golden_check.py).
namespace {
struct GoldenCase {
  int n, window;   // window 0: complex data that no window type loads
};
constexpr GoldenCase kGolden[] = {
    {2, 1},    {4, 2},    {8, 3},    {16, 1},   {32, 2},   {64, 3},   {128, 1},   {256, 2},
    {512, 3},  {1024, 1}, {2048, 1}, {2048, 2}, {2048, 3}, {8, 0},    {512, 0},   {2048, 0},
};

std::uint32_t lcg(std::uint32_t& s) { return s = s * 1664525u + 1013904223u; }

void golden_input(const GoldenCase& c) {
  std::uint32_t s = std::uint32_t(c.n * 4 + c.window);
  if (c.window == 0) {
    for (int i = 1; i <= 2 * c.n; ++i) dat[i] = float(std::int32_t(lcg(s)) >> 8) * (1.0f / 8192);
  } else {
    // a sawtooth with noise, -128..126
    for (int i = 0; i < c.n; ++i) x[i] = std::int16_t(std::int8_t(lcg(s) >> 24) / 2 + (i * 13) % 128 - 64);
  }
}
}  // namespace

// Both builds of the transform, the SSE2 one on every CPU and the AVX2 one
// where the CPU has it, give the bits of the reference order and of the file.
class FftBits : public Fft {
 protected:
  using Transform = void (*)();

  // Random frames through every window type at every length, against the
  // reference routine run on what the load leaves in the array.
  void reference_order(Transform transform, const char* build) {
    std::mt19937 rng(777);
    std::uniform_real_distribution<float> any(-1000.0f, 1000.0f);
    std::uniform_int_distribution<int> sample(-128, 127);
    static float want[4097];
    for (int n = 2; n <= 2048; n *= 2) {
      for (int window = 0; window <= 3; ++window) {
        use(n, window == 0 ? 1 : window);
        windowtype = std::int16_t(window);   // 0: transform what the array holds
        for (int i = 0; i < n; ++i) x[i] = std::int16_t(sample(rng));
        x[0] = -5;   // a negative sample where the Hanning window is 0 loads -0
        for (int i = 1; i <= 2 * n; ++i) want[i] = dat[i] = any(rng);
        if (window != 0) {
          for (int i = 1; i <= n; ++i) {
            want[2 * i - 1] = window == 1 ? float(x[i - 1]) : x[i - 1] * windcon[i];
            want[2 * i] = 0;
          }
        }
        four1_reference(want, std::uint32_t(n));
        transform();
        for (int i = 1; i <= 2 * n; ++i)
          ASSERT_EQ(std::memcmp(&dat[i], &want[i], sizeof(float)), 0)
              << build << " N " << n << " window " << window << " dat[" << i << "] " << dat[i] << " want " << want[i];
      }
    }
  }

  void golden(Transform transform, const char* build, bool may_write) {
    const std::string path = HELLWAVE_TESTDATA "/fft_golden.bin";   // float32 little-endian, the cases in order
    std::vector<float> got;
    for (const GoldenCase& c : kGolden) {
      use(c.n, c.window == 0 ? 1 : c.window);
      windowtype = std::int16_t(c.window);
      golden_input(c);
      transform();
      got.insert(got.end(), &dat[1], &dat[2 * c.n + 1]);
    }
    if (may_write && std::getenv("HELLWAVE_UPDATE_GOLDEN")) {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr) << path;
      ASSERT_EQ(std::fwrite(got.data(), sizeof(float), got.size(), f), got.size());
      std::fclose(f);
      GTEST_SKIP() << "wrote " << path << "; check it with tests/data/fft_golden_check.py";
    }
    const std::string bytes = read_file(path);
    ASSERT_EQ(bytes.size(), got.size() * sizeof(float)) << path;
    std::size_t at = 0;
    for (const GoldenCase& c : kGolden) {
      int differ = 0, first = -1;
      for (int i = 0; i < 2 * c.n; ++i, ++at)
        if (std::memcmp(&got[at], &bytes[at * sizeof(float)], sizeof(float)) != 0 && differ++ == 0) first = i + 1;
      EXPECT_EQ(differ, 0) << build << " N " << c.n << " window " << c.window << ": first at dat[" << first << "] "
                           << got[at - 2 * c.n + first - 1];
    }
  }
};

TEST_F(FftBits, Sse2BuildGivesTheBitsOfTheReferenceOrderAndTheFile) {
  reference_order(fft_sse2, "SSE2");
  golden(fft_sse2, "SSE2", true);
}

TEST_F(FftBits, Avx2BuildGivesTheBitsOfTheReferenceOrderAndTheFile) {
  if (!fft_has_avx2()) GTEST_SKIP() << "this CPU has no AVX2: only the SSE2 build was tested";
  reference_order(fft_avx2, "AVX2");
  golden(fft_avx2, "AVX2", false);
}

// What the program calls: the build this CPU takes.
TEST_F(FftBits, TransformGivesTheBitsOfTheFile) { golden(fft, "fft", false); }
