// The screen as the eye sees it: the text screen in the 8 x 16 font with its
// colours, or the 640 x 480 graphics screen through the attribute palette
// and the DAC. Both hosts show and save exactly this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace pc {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;   // 0x00RRGGBB, row by row from the top
};

// 640 x 400 for the text screen (80 x 25 cells of 8 x 16), 640 x 480 for
// graphics.
void render_screen(Machine& m, Picture& out);

// A picture that shows the graphics screen brought up to date by rendering
// only what was written since the last call: the rectangles that changed
// (at most four) into changed, and their count. -1 when it cannot (the text
// screen, or a picture not of the graphics screen): nothing is rendered
// then, and render_screen draws it whole.
struct Rect {
  int x, y, w, h;
};
constexpr int kMaxRects = 4;
int update_screen(Machine& m, Picture& pic, Rect* changed);

class Vga;
// What the eye sees of colour index 0..15: its EGA code through the DAC.
std::uint32_t shown_colour(const Vga& v, int index);

// Bumped whenever what render_screen would show may have changed.
std::uint64_t screen_generation(Machine& m);

}  // namespace pc
