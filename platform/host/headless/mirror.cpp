/*
 * Passes console text on through copy(), which remembers the last character sent so that placed()
 * breaks a line only when one is open.
 */
#include "platform/host/headless/mirror.h"

namespace host {

void Mirror::copy(const char* s, std::size_t n) {
  if (n == 0) return;
  out_(s, n);
  last_ = s[n - 1];
}

void Mirror::text(const char* s, std::size_t n, bool shows, bool typed) {
  bool moves = false;
  for (std::size_t k = 0; k < n && !moves; ++k) moves = s[k] == '\n' || s[k] == '\r' || s[k] == '\b';
  if (shows || typed || moves) copy(s, n);
}

void Mirror::placed() {
  if (last_ != '\n') copy("\n", 1);
}

}  // namespace host
