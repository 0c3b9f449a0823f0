/*
 * Reads formatted input in the manner of scanf from a source that gives one character at a time,
 * with -1 for its end. The format is walked once, and each conversion takes its text through a
 * counting wrapper, so that %n can tell how much was used. The number readers look one character
 * ahead and put back what they do not use, which leaves the next conversion to start exactly where
 * the last one stopped.
 */
#include "platform/scan.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace dos {

namespace {

// The character returned has already been taken from the source, so the caller must use it or put
// it back.
int skip_space(CharSource& in) {
  int c;
  do c = in.get();
  while (c != -1 && std::isspace(c));
  return c;
}

// Any base other than 8 or 10 tests as hex, so base 0 has to be settled before digits are read.
bool is_digit_in(int c, int base) {
  if (c < 0) return false;
  if (base == 8) return c >= '0' && c <= '7';
  if (base == 10) return std::isdigit(c);
  return std::isxdigit(c);
}

// Reads an integer in C's manner; base 0 takes 0x for hex and 0 for octal.
// Returns false when no digit could be read.
bool scan_int(CharSource& in, int base, int width, unsigned long long& mag, bool& neg) {
  int n = 0;
  // A width of 0 means no limit. Sign, prefix and digits all count towards it, leading space does
  // not: "0x1F" under %3i gives 1 and leaves the F unread.
  auto room = [&] { return width <= 0 || n < width; };
  int c = skip_space(in);
  neg = false;
  if ((c == '-' || c == '+') && room()) {
    neg = c == '-';
    ++n;
    // With the width used up, c becomes -1 without a read, so nothing is put back at the end.
    c = room() ? in.get() : -1;
  }
  bool any = false;
  if ((base == 0 || base == 16) && c == '0' && room()) {
    ++n;
    // The leading zero is itself a digit, so a lone "0" succeeds.
    any = true;
    c = room() ? in.get() : -1;
    if ((c == 'x' || c == 'X') && room()) {
      ++n;
      int d = room() ? in.get() : -1;
      if (is_digit_in(d, 16)) {
        base = 16;
        c = d;
      } else {
        // "0x" with no hex digit: the 0 is the number, the x stays unread
        if (d != -1) in.unget(d);
        mag = 0;
        return true;
      }
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  mag = 0;
  while (room() && is_digit_in(c, base)) {
    int v = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    // Unsigned arithmetic, so too many digits wrap modulo 2 to the 64th; the caller applies the
    // sign.
    mag = mag * unsigned(base) + unsigned(v);
    any = true;
    ++n;
    c = room() ? in.get() : -1;
  }
  if (c != -1) in.unget(c);
  return any;
}

// Gathers the accepted characters as text and lets strtod convert them. Without a digit it fails
// and leaves out untouched.
bool scan_float(CharSource& in, int width, double& out) {
  std::string s;
  auto room = [&] { return width <= 0 || int(s.size()) < width; };
  int c = skip_space(in);
  if ((c == '-' || c == '+') && room()) {
    s += char(c);
    c = in.get();
  }
  bool digits = false;
  while (room() && c != -1 && std::isdigit(c)) {
    s += char(c);
    digits = true;
    c = in.get();
  }
  if (room() && c == '.') {
    s += char(c);
    c = in.get();
    while (room() && c != -1 && std::isdigit(c)) {
      s += char(c);
      digits = true;
      c = in.get();
    }
  }
  if (digits && room() && (c == 'e' || c == 'E')) {
    // Held apart until a digit follows: "1e+z" gives 1, with only the z put back.
    std::string e(1, char(c));
    int d = in.get();
    if (d == '+' || d == '-') {
      e += char(d);
      d = in.get();
    }
    if (d != -1 && std::isdigit(d)) {
      while (room() && d != -1 && std::isdigit(d)) {
        e += char(d);
        d = in.get();
      }
      s += e;
    }
    c = d;   // an exponent without digits is dropped with its letter
  }
  if (c != -1) in.unget(c);
  if (!digits) return false;
  out = std::strtod(s.c_str(), nullptr);
  return true;
}

// The characters taken so far, for %n.
class Counted : public CharSource {
 public:
  explicit Counted(CharSource& in) : in_(in) {}
  int get() override {
    int c = in_.get();
    if (c != -1) ++taken;
    return c;
  }
  void unget(int c) override {
    in_.unget(c);
    // A character looked at and put back must not show in %n.
    --taken;
  }
  int taken = 0;

 private:
  CharSource& in_;
};

}  // namespace

int vscan(CharSource& source, const char* fmt, va_list ap) {
  Counted in(source);
  int assigned = 0;
  // Set by matched literals and suppressed conversions too: "%*d %d" on "5" returns 0, not -1,
  // when the input runs out.
  bool any_input = false;
  for (const char* p = fmt; *p; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      int c = skip_space(in);
      if (c != -1) in.unget(c);
      continue;
    }
    if (*p != '%' || p[1] == '%') {
      if (*p == '%') ++p;
      int c = in.get();
      if (c == -1) return assigned == 0 && !any_input ? -1 : assigned;
      if (c != *p) {
        in.unget(c);
        return assigned;
      }
      any_input = true;
      continue;
    }
    ++p;
    bool suppress = false;
    if (*p == '*') {
      suppress = true;
      ++p;
    }
    int width = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) width = width * 10 + (*p++ - '0');
    char len = 0;
    if (*p == 'h' || *p == 'l') len = *p++;
    char conv = *p;
    if (!conv) break;
    switch (conv) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
        int base = conv == 'd' || conv == 'u' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16;
        unsigned long long mag;
        bool neg;
        int c = skip_space(in);
        if (c == -1) return assigned == 0 && !any_input ? -1 : assigned;
        // Looking ahead here tells the end of input, which may return -1, from a mismatch, which
        // returns the count so far.
        in.unget(c);
        if (!scan_int(in, base, width, mag, neg)) return assigned;
        any_input = true;
        // wraps like the old machine's registers, never overflows
        long long v = static_cast<long long>(neg ? 0ULL - mag : mag);
        // With a 16-bit short, 70000 under %hd is stored as 4464.
        if (!suppress) {
          // stores wrap to the variable's width, as on the old machine
          if (len == 'h') *va_arg(ap, short*) = static_cast<short>(v);
          else if (len == 'l') *va_arg(ap, long*) = static_cast<long>(v);
          else *va_arg(ap, int*) = static_cast<int>(v);
          ++assigned;
        }
        break;
      }
      case 'f': case 'e': case 'g': case 'E': case 'G': {
        int c = skip_space(in);
        if (c == -1) return assigned == 0 && !any_input ? -1 : assigned;
        in.unget(c);
        double v;
        if (!scan_float(in, width, v)) return assigned;
        any_input = true;
        if (!suppress) {
          // Converting a double beyond float's range is undefined, so such a value becomes an
          // infinity of its own sign.
          if (len == 'l') *va_arg(ap, double*) = v;
          else if (std::fabs(v) > double(FLT_MAX)) *va_arg(ap, float*) = v > 0 ? HUGE_VALF : -HUGE_VALF;
          else *va_arg(ap, float*) = static_cast<float>(v);
          ++assigned;
        }
        break;
      }
      case 's': {
        int c = skip_space(in);
        if (c == -1) return assigned == 0 && !any_input ? -1 : assigned;
        // A suppressed conversion takes no argument from the list. Otherwise the buffer needs room
        // for the width plus the closing zero; without a width the input alone sets the length.
        char* dst = suppress ? nullptr : va_arg(ap, char*);
        int n = 0;
        while (c != -1 && !std::isspace(c) && (width <= 0 || n < width)) {
          if (dst) dst[n] = char(c);
          ++n;
          c = in.get();
        }
        if (c != -1) in.unget(c);
        if (dst) {
          dst[n] = 0;
          ++assigned;
        }
        any_input = true;
        break;
      }
      case 'c': {
        // Unlike the other conversions that read input, this one keeps white space, and it adds no
        // closing zero. If the input ends early, the characters already stored remain but are not
        // counted as an assignment.
        int w = width <= 0 ? 1 : width;
        char* dst = suppress ? nullptr : va_arg(ap, char*);
        for (int i = 0; i < w; ++i) {
          int c = in.get();
          if (c == -1) return assigned == 0 && !any_input ? -1 : assigned;
          if (dst) dst[i] = char(c);
        }
        any_input = true;
        if (dst) ++assigned;
        break;
      }
      // Takes no input and does not add to the returned count.
      case 'n':
        if (!suppress) {
          if (len == 'h') *va_arg(ap, short*) = static_cast<short>(in.taken);
          else if (len == 'l') *va_arg(ap, long*) = in.taken;
          else *va_arg(ap, int*) = in.taken;
        }
        break;
      // An unknown conversion ends the scan, since the type of its argument cannot be known.
      default:
        return assigned;
    }
  }
  return assigned;
}

}  // namespace dos
