// The window redraws about 60 times a second: one render of each kind of
// screen must stay far below 16 ms.
#include <benchmark/benchmark.h>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/pc/machine.h"
#include "platform/pc/render.h"
#include "tests/host_double.h"

namespace {

// Members are built in order and destroyed in reverse, so m must stay above attached, which is
// built from it.
struct Powered {
  pc::Machine m{pc::Config{}};
  testing_hw::Attached attached{m};
};

void BM_RenderText(benchmark::State& state) {
  Powered p;
  // Filled before the loop, so only render_screen is timed.
  for (int k = 0; k < 25; ++k) dos::printf("The quick brown fox jumps over the lazy dog %d\n", k);
  pc::Picture pic;
  for (auto _ : state) {
    pc::render_screen(p.m, pic);
    benchmark::DoNotOptimize(pic.rgb.data());
  }
}
BENCHMARK(BM_RenderText);

void BM_RenderGraphics(benchmark::State& state) {
  Powered p;
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  // Full-height lines in all 640 columns, with colours cycling through 0 to 15, so neighbouring
  // columns differ.
  for (int x = 0; x < 640; ++x) {
    setcolor(x & 15);
    moveto(x, 0);
    lineto(x, 479);
  }
  pc::Picture pic;
  for (auto _ : state) {
    pc::render_screen(p.m, pic);
    benchmark::DoNotOptimize(pic.rgb.data());
  }
}
BENCHMARK(BM_RenderGraphics);

// One waterfall column: 256 one-pixel segments.
void BM_WaterfallColumn(benchmark::State& state) {
  Powered p;
  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");
  int x = 0;
  for (auto _ : state) {
    for (int b = 0; b < 256; ++b) {
      setcolor(b & 15);
      // Bin 0 lands on row 300, bin 255 on row 45.
      moveto(x, 300 - b);
      lineto(x, 300 - b);
    }
    // Wraps from column 639 to 0, so x stays on screen however many iterations run.
    x = (x + 1) % 640;
  }
}
BENCHMARK(BM_WaterfallColumn);

}  // namespace
