#include "platform/pc/render.h"

#include "platform/pc/fonts.h"
#include "platform/pc/vga.h"

namespace pc {

namespace {

// 6-bit DAC level to 8 bits
constexpr std::uint32_t level8(std::uint8_t v) { return std::uint32_t(v) * 255 / 63; }

std::uint32_t rgb_of(const std::array<std::uint8_t, 3>& d) {
  return level8(d[0]) << 16 | level8(d[1]) << 8 | level8(d[2]);
}

// The 16 text colours of the standard text mode: the default attribute
// palette through the standard DAC (brown has its green halved).
constexpr std::uint32_t kTextColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void render_text(Machine& m, Picture& out) {
  const Console& con = m.console();
  out.width = Console::kCols * 8;
  out.height = Console::kRows * 16;
  out.rgb.resize(std::size_t(out.width) * std::size_t(out.height));
  for (int row = 0; row < Console::kRows; ++row)
    for (int col = 0; col < Console::kCols; ++col) {
      const Cell& cell = con.cell(col, row);
      std::uint32_t fg = kTextColours[cell.attr & 15], bg = kTextColours[(cell.attr >> 4) & 7];
      const std::uint8_t* glyph = kFont8x16[cell.ch];
      for (int r = 0; r < 16; ++r) {
        std::uint32_t* p = &out.rgb[std::size_t((row * 16 + r) * out.width + col * 8)];
        std::uint8_t bits = glyph[r];
        for (int k = 0; k < 8; ++k) p[k] = (bits & (0x80 >> k)) ? fg : bg;
      }
    }
}

// Columns l..r of rows t..b, through the palette as it stands.
void render_box(const Vga& v, Picture& out, int l, int t, int r, int b) {
  std::uint32_t lut[16];
  for (int k = 0; k < 16; ++k) lut[k] = rgb_of(v.dac(v.attribute(k)));
  for (int y = t; y <= b; ++y) {
    const std::uint8_t* src = v.row(y);
    std::uint32_t* dst = &out.rgb[std::size_t(y * Vga::kWidth)];
    for (int x = l; x <= r; ++x) dst[x] = lut[src[x] & 15];
  }
}

void render_graphics(const Vga& v, Picture& out) {
  out.width = Vga::kWidth;
  out.height = Vga::kHeight;
  out.rgb.resize(std::size_t(out.width) * std::size_t(out.height));
  render_box(v, out, 0, 0, Vga::kWidth - 1, Vga::kHeight - 1);
}

}  // namespace

std::uint32_t shown_colour(const Vga& v, int index) { return rgb_of(v.dac(v.attribute(index & 15))); }

void render_screen(Machine& m, Picture& out) {
  const Vga* v = m.vga();
  if (v && v->graphics()) render_graphics(*v, out);
  else render_text(m, out);
}

int update_screen(Machine& m, Picture& pic, Rect* changed) {
  Vga& v = *m.vga();
  Vga::Box boxes[Vga::kMaxBoxes];
  static_assert(Vga::kMaxBoxes <= kMaxRects);
  int n = v.take_boxes(boxes);
  // A picture of this size was of the graphics screen: the text screen's is
  // 640 x 400, and every change of mode or palette marks the whole screen.
  if (!v.graphics() || pic.width != Vga::kWidth || pic.height != Vga::kHeight ||
      pic.rgb.size() != std::size_t(Vga::kWidth) * Vga::kHeight)
    return -1;
  for (int k = 0; k < n; ++k) {
    const Vga::Box& b = boxes[k];
    render_box(v, pic, b.l, b.t, b.r, b.b);
    changed[k] = Rect{b.l, b.t, b.r - b.l + 1, b.b - b.t + 1};
  }
  return n;
}

std::uint64_t screen_generation(Machine& m) {
  // both counts only grow, so their sum changes whenever either does
  return (m.vga() ? m.vga()->generation() : 0) + m.console().changes();
}

}  // namespace pc
