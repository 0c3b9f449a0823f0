// Writes the manual page hellwave.1 from the machine's manual, the same
// source that --help prints.
#include <cstdio>
#include <string>

#include "hellwave_version.h"
#include "platform/host/manual.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hellwave_mangen OUT.1\n");
    return 2;
  }
  std::string page = host::man_page(HELLWAVE_VERSION, HELLWAVE_RELEASE_DATE);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "hellwave_mangen: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
