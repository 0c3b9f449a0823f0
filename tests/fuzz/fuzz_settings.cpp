// The settings reader on a hand-edited DEFAULT.TXT of any bytes: the values
// that would take the displays outside their arrays keep their defaults, a
// save writes what was read, and the next read gives the same file again.
#include <cstring>
#include <string>

#include "hw/sb.h"
#include "platform/graphics.h"
#include "receive/fft.h"
#include "receive/panel.h"
#include "receive/waterfall.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/fuzz/harness.h"

namespace {

void check_limits(const char* when) {
  std::string w = when;
  if (nsamples < 2 || nsamples > 2048 || (nsamples & (nsamples - 1)) != 0)
    fuzzing::fail(w + ": nsamples " + std::to_string(nsamples));
  if (decim == 0) fuzzing::fail(w + ": decim 0");
  if (botty < 1 || botty + 255 > 2048) fuzzing::fail(w + ": botty " + std::to_string(botty));
  if (std::memchr(callsign, 0, sizeof callsign) == nullptr) fuzzing::fail(w + ": call sign unterminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::enter_scratch_dir();
  fuzzing::put_file("DEFAULT.TXT", data, size);
  builtindefaults();
  fuzzing::Machine fm;
  int status = fuzzing::run([] {
    getdefaults();
    check_limits("read");
    savefoursettings();
    check_limits("saved");
    std::string first = fuzzing::get_file("DEFAULT.TXT");
    getdefaults();
    savefoursettings();
    if (fuzzing::get_file("DEFAULT.TXT") != first)
      fuzzing::fail("a saved file does not read back as itself");
    // what a display start does with the values: the window table and the panel
    reset_fft();
    setupgraph();
    printsettings();
    // two columns of the waterfall on silence: every bin is zero, the
    // case where odd conversion values meet
    for (int lc : {0, 579}) {
      // a whole frame waiting in the ring, as the sampler leaves it
      for (int k = 0; k < 4096; ++k) indat[k] = 128;
      inbuf = 0;
      outbuf = 2048;
      spectrumcolumn(lc);
    }
    closegraph();
  });
  if (status != -1) fuzzing::fail("the run ended with status " + std::to_string(status));
  return 0;
}
