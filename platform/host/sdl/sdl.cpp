#include <cstdio>

#include "platform/host/run.h"

namespace host {

int run_sdl(Options& o) {
  std::fprintf(stderr, "hellwave: no window in this build; running headless\n");
  return run_headless(o);
}

}  // namespace host
