/*
 * Enters VGA graphics and loads newpalette, then replaces it with sixteen greys when grey is -1.
 */
#include "screen/setup.h"

#include "platform/dos.h"
#include "settings/settings.h"

int g_driver = VGA;
int g_mode = VGAHI;
struct palettetype newpalette;

namespace {
union REGS regs;
int r, g, b;
}  // namespace

int setupgraph() {
  initgraph(&g_driver, &g_mode, "");
  if (graphresult() != 0) return 0;
  setallpalette(&newpalette);
  if (grey == -1) greypal();
  return -1;
}

void greypal() {
  for (int i = 0; i < 16; ++i) {
    // DAC levels are 6 bits wide: colour 0 gets 3, colour 15 gets 63.
    r = g = b = 4 * i + 3;
    regs.x.ax = 0x1010;
    regs.x.bx = std::uint16_t(i);
    regs.x.cx = std::uint16_t(g * 256 + b);
    regs.h.dh = std::uint8_t(r);
    int86(0x10, &regs, &regs);
    setpalette(i, i);
  }
}
