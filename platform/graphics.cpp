// The graphics library, its driver built in, drawing on the machine's VGA.
#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/pc/fonts.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"
#include "platform/runtime.h"

namespace {

constexpr int kMaxX = pc::Vga::kWidth - 1, kMaxY = pc::Vga::kHeight - 1;
constexpr int grError = -11;   // a bad viewport

// The card drawn on and the library's state.
struct Lib {
  pc::Vga& v;
  platform::Graphics& g;
};

// Every drawing call starts here: without initgraph the library ends the
// program, as its own error handler does.
Lib card() {
  pc::Machine& m = pc::machine();
  pc::Vga* v = m.vga();
  if (!v || !v->graphics()) {
    if (m.console().cursor_col() != 0) dos::printf("\n");
    dos::printf("BGI Error: Graphics not initialized (use 'initgraph')\n");
    dos::exit(255);
  }
  return {*v, platform::runtime(m).graphics};
}

// The drawable rectangle in screen coordinates: the viewport when clipping,
// else the whole screen.
struct Rect {
  int l, t, r, b;
};
Rect clip_rect(const platform::Graphics& g) {
  if (g.clip) return {g.vl, g.vt, g.vr, g.vb};
  return {0, 0, kMaxX, kMaxY};
}

// A pixel at viewport-relative (x, y), kept inside the clip.
void plot(pc::Vga& v, const platform::Graphics& g, const Rect& c, long x, long y, int colour) {
  x += g.vl;
  y += g.vt;
  if (x < c.l || x > c.r || y < c.t || y > c.b) return;
  v.set_pixel(int(x), int(y), colour);
}

// Rows t..b, columns l..r (screen coordinates, inside the screen) to one colour.
void fill(pc::Vga& v, int l, int t, int r, int b, int colour) {
  if (l > r || t > b) return;
  for (int y = t; y <= b; ++y) std::fill(v.row(y) + l, v.row(y) + r + 1, std::uint8_t(colour & 15));
  v.mark(l, t, r, b);
}

}  // namespace

void initgraph(int* graphdriver, int* graphmode, const char*) {
  pc::Machine& m = pc::machine();
  pc::Vga* v = m.vga();
  platform::Graphics& g = platform::runtime(m).graphics;
  if (!v || (graphdriver && *graphdriver != DETECT && *graphdriver != VGA)) {
    g.error = grNotDetected;
    return;
  }
  if (graphdriver && *graphdriver == DETECT) {
    *graphdriver = VGA;
    if (graphmode) *graphmode = VGAHI;
  }
  v->enter_graphics(m);
  g = platform::Graphics{};
}

int graphresult() {
  platform::Graphics& g = platform::runtime().graphics;
  int e = g.error;
  g.error = grOk;
  return e;
}

void closegraph() {
  pc::Machine& m = pc::machine();
  pc::Vga* v = m.vga();
  if (v && v->graphics()) v->enter_text(m);
}

void cleardevice() {
  auto [v, g] = card();
  fill(v, 0, 0, kMaxX, kMaxY, 0);
  g.cx = g.cy = 0;
}

void setviewport(int left, int top, int right, int bottom, int clip) {
  auto [v, g] = card();
  if (left < 0 || top < 0 || right > kMaxX || bottom > kMaxY || left > right || top > bottom) {
    g.error = grError;
    return;
  }
  g.vl = left, g.vt = top, g.vr = right, g.vb = bottom;
  g.clip = clip != 0;
  g.cx = g.cy = 0;
}

void clearviewport() {
  auto [v, g] = card();
  fill(v, g.vl, g.vt, g.vr, g.vb, 0);
  g.cx = g.cy = 0;
}

void moveto(int x, int y) {
  auto [v, g] = card();
  g.cx = x;
  g.cy = y;
}

void lineto(int x, int y) {
  auto [v, g] = card();
  Rect c = clip_rect(g);
  long x0 = g.cx, y0 = g.cy, x1 = x, y1 = y;
  g.cx = x;
  g.cy = y;
  long ox = g.vl, oy = g.vt;
  // nothing of it inside the clip
  if (std::max(x0, x1) + ox < c.l || std::min(x0, x1) + ox > c.r || std::max(y0, y1) + oy < c.t ||
      std::min(y0, y1) + oy > c.b)
    return;
  if (x0 == x1) {   // the waterfall's columns: straight down the frame
    long a = std::max(std::min(y0, y1) + oy, long(c.t)), b = std::min(std::max(y0, y1) + oy, long(c.b));
    for (long yy = a; yy <= b; ++yy) v.row(int(yy))[x0 + ox] = std::uint8_t(g.colour);
    if (a <= b) v.mark(int(x0 + ox), int(a), int(x0 + ox), int(b));
    return;
  }
  if (y0 == y1) {
    long a = std::max(std::min(x0, x1) + ox, long(c.l)), b = std::min(std::max(x0, x1) + ox, long(c.r));
    fill(v, int(a), int(y0 + oy), int(b), int(y0 + oy), g.colour);
    return;
  }
  // Bresenham, both ends drawn
  long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
  long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    plot(v, g, c, x0, y0, g.colour);
    if (x0 == x1 && y0 == y1) break;
    long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void setcolor(int color) { card().g.colour = color & 15; }

void setfillstyle(int pattern, int color) {
  auto [v, g] = card();
  g.fill_pattern = pattern;
  g.fill_colour = color & 15;
}

void bar(int left, int top, int right, int bottom) {
  auto [v, g] = card();
  Rect c = clip_rect(g);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  long l = std::max(long(left) + g.vl, long(c.l)), r = std::min(long(right) + g.vl, long(c.r));
  long t = std::max(long(top) + g.vt, long(c.t)), b = std::min(long(bottom) + g.vt, long(c.b));
  if (l > r || t > b) return;
  // the empty fill is the background colour; every other pattern is drawn solid
  int colour = g.fill_pattern == EMPTY_FILL ? 0 : g.fill_colour;
  fill(v, int(l), int(t), int(r), int(b), colour);
}

void outtextxy(int x, int y, const char* text) {
  auto [v, g] = card();
  Rect c = clip_rect(g);
  long px = x;
  for (const char* s = text; s && *s; ++s, px += 8) {
    const std::uint8_t* glyph = pc::kFont8x8[static_cast<unsigned char>(*s)];
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k)
        if (glyph[r] & (0x80 >> k)) plot(v, g, c, px + k, long(y) + r, g.colour);
  }
}

void setallpalette(const struct palettetype* palette) {
  auto [v, g] = card();
  if (!palette) return;
  // an entry of -1 keeps its colour
  for (int k = 0; k < 16 && k < palette->size; ++k)
    if (palette->colors[k] != -1) v.set_attribute(k, palette->colors[k]);
}

void setpalette(int colornum, int color) { card().v.set_attribute(colornum & 15, color & 63); }

unsigned getpixel(int x, int y) {
  auto [v, g] = card();
  long sx = long(x) + g.vl, sy = long(y) + g.vt;
  if (sx < 0 || sx > kMaxX || sy < 0 || sy > kMaxY) return 0;
  return v.pixel(int(sx), int(sy));
}

void putpixel(int x, int y, int color) {
  auto [v, g] = card();
  plot(v, g, clip_rect(g), x, y, color & 15);
}

void putcolumn(int x, int y, const unsigned char* colours, int n) {
  auto [v, g] = card();
  Rect c = clip_rect(g);
  long sx = long(x) + g.vl, top = long(y) + g.vt;
  if (sx < c.l || sx > c.r || n <= 0) return;
  long a = std::max(top, long(c.t)), b = std::min(top + n - 1, long(c.b));
  if (a > b) return;
  std::uint8_t* p = v.row(int(a)) + sx;
  for (long yy = a; yy <= b; ++yy, p += pc::Vga::kWidth) *p = std::uint8_t(colours[yy - top] & 15);
  v.mark(int(sx), int(a), int(sx), int(b));
}

// The video BIOS: AX = 0x1010 loads one DAC register (BX its number, DH red,
// CH green, CL blue, 6 bits each). Other functions are not served.
int int86(int intno, union REGS* in, union REGS* out) {
  REGS r = *in;
  if (pc::Vga* v = pc::machine().vga(); intno == 0x10 && r.x.ax == 0x1010 && v)
    v->set_dac(r.x.bx & 0xFF, r.h.dh, r.h.ch, r.h.cl);
  if (out) *out = r;
  return r.x.ax;
}
