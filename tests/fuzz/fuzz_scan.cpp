// The console's line input and the scanf conversions: vscan over any
// characters with each format the system and its files use, and scanf on
// any typed keys, as the menu and the call-sign prompt read them.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/scan.h"
#include "tests/fuzz/harness.h"

namespace {

// Reads the fuzz input byte by byte for vscan. The position also counts reads past the end, so an
// unget after a -1 takes back the -1 and not the last byte: with one byte, get gives it, get gives
// -1, unget, and get gives -1 again.
class Bytes : public dos::CharSource {
 public:
  Bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
  int get() override {
    if (pos_ >= n_) {
      ++pos_;
      return -1;
    }
    return d_[pos_++];
  }
  // The character handed back is ignored, since the source returns the same byte again. At
  // position 0 the unsigned count would wrap, so that stops the run first.
  void unget(int) override {
    if (pos_ == 0) fuzzing::fail("unget before the first character");
    --pos_;
  }

 private:
  const std::uint8_t* d_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

int scan(dos::CharSource& in, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = dos::vscan(in, fmt, ap);
  va_end(ap);
  return r;
}

// Each conversion writes inside its own guarded slot.
struct Slots {
  short h[4];
  int i[4];
  long l[2];
  unsigned u;
  float f[2];
  double d[2];
  // Fifteen characters and the terminator of %15s fill a slot exactly, as 127 and one do in w. The
  // %4c slot gets no terminator, so check_strings leaves it out.
  char s[2][16];
  char w[128];
  char c[4];
  int n;
};

// The slots start zeroed, so a string that no conversion reached passes as an empty one.
void check_strings(const Slots& v) {
  if (!std::memchr(v.w, 0, sizeof v.w)) fuzzing::fail("%127s unterminated");
  for (auto& s : v.s)
    if (!std::memchr(s, 0, sizeof s)) fuzzing::fail("%15s unterminated");
}

void fuzz_vscan(std::uint8_t which, const std::uint8_t* d, std::size_t n) {
  Bytes in(d, n);
  Slots v;
  std::memset(&v, 0, sizeof v);
  int r = 0, most = 0;
  switch (which % 10) {
    case 0: r = scan(in, "%hi", &v.h[0]); most = 1; break;
    case 1: r = scan(in, "%f\n", &v.f[0]); most = 1; break;
    case 2: r = scan(in, "%hi\n", &v.h[0]); most = 1; break;
    case 3: r = scan(in, "%127s\n", v.w); most = 1; break;
    case 4: r = scan(in, "%d %i %u %x %o", &v.i[0], &v.i[1], &v.u, &v.i[2], &v.i[3]); most = 5; break;
    case 5: r = scan(in, "%ld%lx %lf %le %g", &v.l[0], &v.l[1], &v.d[0], &v.d[1], &v.f[1]); most = 5; break;
    case 6: r = scan(in, "%3hd%2hx%15s%c", &v.h[1], &v.h[2], v.s[0], &v.c[0]); most = 4; break;
    // Of the five conversions only %4c and %15s count: the starred ones store nothing, and %n is
    // not part of the result.
    case 7: r = scan(in, "%*d %n%4c%*s %15s", &v.n, v.c, v.s[1]); most = 2; break;
    case 8: r = scan(in, "x=%hi, %% y=%5f;", &v.h[3], &v.f[1]); most = 2; break;
    // All reads share one source, so each starts where the one before stopped. Their results are
    // dropped and r stays 0.
    default: {
      // the settings file's thirteen reads, one after the other
      for (int k = 0; k < 5; ++k) scan(in, "%hi", &v.h[k % 4]);
      for (int k = 0; k < 4; ++k) scan(in, "%f\n", &v.f[k % 2]);
      scan(in, "%hi\n", &v.h[0]);
      scan(in, "%127s\n", v.w);
      scan(in, "%hi\n", &v.h[1]);
      scan(in, "%hi\n", &v.h[2]);
      most = 1;
    }
  }
  if (r < -1 || r > most) fuzzing::fail("vscan returned " + std::to_string(r));
  check_strings(v);
}

// Typed keys, two bytes a key, read the way the program's prompts read.
void fuzz_scanf(const std::uint8_t* d, std::size_t n) {
  std::vector<std::uint16_t> keys;
  for (std::size_t k = 0; k + 1 < n; k += 2) {
    // Low byte first: 0x41 0x1E is key 0x1E41. An odd last byte is left over.
    std::uint16_t code = std::uint16_t(d[k] | d[k + 1] << 8);
    if (code) keys.push_back(code);
  }
  fuzzing::Machine fm(keys);
  Slots v;
  std::memset(&v, 0, sizeof v);
  int status = fuzzing::run([&] {
    // Nothing here leaves the loop. It ends when the keys run out and a key wait throws ProgramEnd
    // with status 3, which run returns.
    for (;;) {
      int r = dos::scanf("%127s", v.w);
      if (r != 1 || std::strlen(v.w) > 127) fuzzing::fail("a typed word of " + std::to_string(std::strlen(v.w)));
      r = dos::scanf("%hi", &v.h[0]);
      if (r < 0 || r > 1) fuzzing::fail("scanf %hi returned " + std::to_string(r));
      // What was typed is no number, so the rest of it is dropped before the next prompt reads.
      if (r != 1) dos::flushin();
      r = dos::scanf("%d %f%c", &v.i[0], &v.f[0], v.c);
      if (r < 0 || r > 3) fuzzing::fail("scanf returned " + std::to_string(r));
      dos::flushin();
    }
  });
  if (status != 3) fuzzing::fail("typing ended with status " + std::to_string(status));
  check_strings(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the target: 0xF0 and up types keys, a lower one picks a format by its
  // remainder, so 23 takes case 3.
  if (data[0] >= 0xF0) fuzz_scanf(data + 1, size - 1);
  else fuzz_vscan(data[0], data + 1, size - 1);
  return 0;
}
