// The scanf conversions of the run time, over any character source: the
// console's typed line and text files share them.
#pragma once

#include <cstdarg>

namespace dos {

class CharSource {
 public:
  virtual ~CharSource() = default;
  virtual int get() = 0;          // next character, or -1 at the end
  virtual void unget(int c) = 0;  // at most one character back
};

// C's rules: white space in the format skips any white space; %d %i %u %x
// %o (with h and l), %f %e %g (with l), %s, %c, %n (the characters taken so
// far), %%, field widths and * suppression; %[ is not supported. Returns the
// number of assignments, or -1 when the input ended before the first
// conversion.
int vscan(CharSource& in, const char* fmt, va_list ap);

}  // namespace dos
