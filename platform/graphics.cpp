// The graphics library, its driver built in, drawing on the machine's VGA.
#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/pc/fonts.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"

namespace {

constexpr int kMaxX = pc::Vga::kWidth - 1, kMaxY = pc::Vga::kHeight - 1;
constexpr int grError = -11;   // a bad viewport

// Every drawing call starts here: without initgraph the library ends the
// program, as its own error handler does.
pc::Vga& card() {
  pc::Machine& m = pc::machine();
  pc::Vga& v = *m.vga();
  if (!v.graphics()) {
    if (m.console().cursor_col() != 0) dos::printf("\n");
    dos::printf("BGI Error: Graphics not initialized (use 'initgraph')\n");
    dos::exit(255);
  }
  return v;
}

// The drawable rectangle in screen coordinates: the viewport when clipping,
// else the whole screen.
struct Rect {
  int l, t, r, b;
};
Rect clip_rect(const pc::Vga& v) {
  if (v.bgi.clip) return {v.bgi.vl, v.bgi.vt, v.bgi.vr, v.bgi.vb};
  return {0, 0, kMaxX, kMaxY};
}

// A pixel at viewport-relative (x, y), kept inside the clip.
void plot(pc::Vga& v, const Rect& c, long x, long y, int colour) {
  x += v.bgi.vl;
  y += v.bgi.vt;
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
  pc::Vga& v = *m.vga();
  if (!m.config().vga || (graphdriver && *graphdriver != DETECT && *graphdriver != VGA)) {
    v.bgi.error = grNotDetected;
    return;
  }
  if (graphdriver && *graphdriver == DETECT) {
    *graphdriver = VGA;
    if (graphmode) *graphmode = VGAHI;
  }
  v.enter_graphics(m);
  v.bgi = pc::Vga::Bgi{};
}

int graphresult() {
  pc::Vga& v = *pc::machine().vga();
  int e = v.bgi.error;
  v.bgi.error = grOk;
  return e;
}

void closegraph() {
  pc::Machine& m = pc::machine();
  pc::Vga& v = *m.vga();
  if (v.graphics()) v.enter_text(m);
}

void cleardevice() {
  pc::Vga& v = card();
  fill(v, 0, 0, kMaxX, kMaxY, 0);
  v.bgi.cx = v.bgi.cy = 0;
}

void setviewport(int left, int top, int right, int bottom, int clip) {
  pc::Vga& v = card();
  if (left < 0 || top < 0 || right > kMaxX || bottom > kMaxY || left > right || top > bottom) {
    v.bgi.error = grError;
    return;
  }
  v.bgi.vl = left, v.bgi.vt = top, v.bgi.vr = right, v.bgi.vb = bottom;
  v.bgi.clip = clip != 0;
  v.bgi.cx = v.bgi.cy = 0;
}

void clearviewport() {
  pc::Vga& v = card();
  fill(v, v.bgi.vl, v.bgi.vt, v.bgi.vr, v.bgi.vb, 0);
  v.bgi.cx = v.bgi.cy = 0;
}

void moveto(int x, int y) {
  pc::Vga& v = card();
  v.bgi.cx = x;
  v.bgi.cy = y;
}

void lineto(int x, int y) {
  pc::Vga& v = card();
  Rect c = clip_rect(v);
  long x0 = v.bgi.cx, y0 = v.bgi.cy, x1 = x, y1 = y;
  v.bgi.cx = x;
  v.bgi.cy = y;
  long ox = v.bgi.vl, oy = v.bgi.vt;
  // nothing of it inside the clip
  if (std::max(x0, x1) + ox < c.l || std::min(x0, x1) + ox > c.r || std::max(y0, y1) + oy < c.t ||
      std::min(y0, y1) + oy > c.b)
    return;
  if (x0 == x1) {   // the waterfall's columns: straight down the frame
    long a = std::max(std::min(y0, y1) + oy, long(c.t)), b = std::min(std::max(y0, y1) + oy, long(c.b));
    for (long yy = a; yy <= b; ++yy) v.row(int(yy))[x0 + ox] = std::uint8_t(v.bgi.colour);
    if (a <= b) v.mark(int(x0 + ox), int(a), int(x0 + ox), int(b));
    return;
  }
  if (y0 == y1) {
    long a = std::max(std::min(x0, x1) + ox, long(c.l)), b = std::min(std::max(x0, x1) + ox, long(c.r));
    fill(v, int(a), int(y0 + oy), int(b), int(y0 + oy), v.bgi.colour);
    return;
  }
  // Bresenham, both ends drawn
  long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
  long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    plot(v, c, x0, y0, v.bgi.colour);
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

void setcolor(int color) { card().bgi.colour = color & 15; }

void setfillstyle(int pattern, int color) {
  pc::Vga& v = card();
  v.bgi.fill_pattern = pattern;
  v.bgi.fill_colour = color & 15;
}

void bar(int left, int top, int right, int bottom) {
  pc::Vga& v = card();
  Rect c = clip_rect(v);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  long l = std::max(long(left) + v.bgi.vl, long(c.l)), r = std::min(long(right) + v.bgi.vl, long(c.r));
  long t = std::max(long(top) + v.bgi.vt, long(c.t)), b = std::min(long(bottom) + v.bgi.vt, long(c.b));
  if (l > r || t > b) return;
  // the empty fill is the background colour; every other pattern is drawn solid
  int colour = v.bgi.fill_pattern == EMPTY_FILL ? 0 : v.bgi.fill_colour;
  fill(v, int(l), int(t), int(r), int(b), colour);
}

void outtextxy(int x, int y, const char* text) {
  pc::Vga& v = card();
  Rect c = clip_rect(v);
  long px = x;
  for (const char* s = text; s && *s; ++s, px += 8) {
    const std::uint8_t* glyph = pc::kFont8x8[static_cast<unsigned char>(*s)];
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k)
        if (glyph[r] & (0x80 >> k)) plot(v, c, px + k, long(y) + r, v.bgi.colour);
  }
}

void setallpalette(const struct palettetype* palette) {
  pc::Vga& v = card();
  if (!palette) return;
  // an entry of -1 keeps its colour
  for (int k = 0; k < 16 && k < palette->size; ++k)
    if (palette->colors[k] != -1) v.set_attribute(k, palette->colors[k]);
}

void setpalette(int colornum, int color) { card().set_attribute(colornum & 15, color & 63); }

unsigned getpixel(int x, int y) {
  pc::Vga& v = card();
  long sx = long(x) + v.bgi.vl, sy = long(y) + v.bgi.vt;
  if (sx < 0 || sx > kMaxX || sy < 0 || sy > kMaxY) return 0;
  return v.pixel(int(sx), int(sy));
}

void putpixel(int x, int y, int color) {
  pc::Vga& v = card();
  plot(v, clip_rect(v), x, y, color & 15);
}

void putcolumn(int x, int y, const unsigned char* colours, int n) {
  pc::Vga& v = card();
  Rect c = clip_rect(v);
  long sx = long(x) + v.bgi.vl, top = long(y) + v.bgi.vt;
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
  if (intno == 0x10 && r.x.ax == 0x1010 && pc::machine().config().vga)
    pc::machine().vga()->set_dac(r.x.bx & 0xFF, r.h.dh, r.h.ch, r.h.cl);
  if (out) *out = r;
  return r.x.ax;
}
