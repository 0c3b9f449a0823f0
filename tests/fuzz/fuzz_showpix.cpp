// The picture viewer on picture files of any length and content: every
// pixel shown is the file's nibble, white past the end, and the viewer
// comes back to the menu.
#include <string>

#include "platform/pc/vga.h"
#include "screen/pictures.h"
#include "tests/fuzz/harness.h"

namespace {

const std::uint8_t* g_data;
std::size_t g_size;

// At each key wait of the viewer the picture is complete on the screen.
class Viewer : public fuzzing::Machine {
 public:
  Viewer() : fuzzing::Machine({}, true) {}
  void poll(pc::Machine& m) override {
    pc::Vga& v = *m.vga();
    if (v.graphics() && m.keyboard().empty() && v.generation() != checked_) {
      checked_ = v.generation();
      for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
          std::size_t k = std::size_t(y) * 320 + std::size_t(x / 2);
          int want = k < g_size ? (x % 2 ? g_data[k] & 15 : g_data[k] >> 4) : 15;
          if (v.pixel(x, y) != want)
            fuzzing::fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " shows " +
                          std::to_string(v.pixel(x, y)) + ", the file holds " + std::to_string(want));
        }
      ++pictures;
    }
    fuzzing::Machine::poll(m);
  }
  int pictures = 0;

 private:
  std::uint64_t checked_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::enter_scratch_dir();
  // longer files show their first picture's worth only
  if (size > 153600 + 64) size = 153600 + 64;
  g_data = data;
  g_size = size;
  fuzzing::put_file("FS0.PIX", data, size);
  Viewer fm;
  int status = fuzzing::run([] { showpix(); });
  if (status != -1) fuzzing::fail("the viewer ended the run with status " + std::to_string(status));
  if (fm.pictures != 1) fuzzing::fail("the picture was not shown once");
  if (fm.m().vga()->graphics()) fuzzing::fail("the viewer left graphics open");
  return 0;
}
