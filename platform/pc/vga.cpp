#include "platform/pc/vga.h"

#include <algorithm>

#include "platform/pc/fonts.h"

namespace pc {

Vga::Vga() {
  load_standard_dac();
  for (int k = 0; k < 16; ++k) set_attribute(k, kDefaultAttributes[std::size_t(k)]);
}

void Vga::mark(int l, int t, int r, int b) {
  ++generation_;
  const Box nb{l, t, r, b};
  auto join = [](const Box& x, const Box& y) {
    return Box{std::min(x.l, y.l), std::min(x.t, y.t), std::max(x.r, y.r), std::max(x.b, y.b)};
  };
  auto area = [](const Box& x) { return long(x.r - x.l + 1) * long(x.b - x.t + 1); };
  // Boxes this close go as one: a few bigger rectangles cost a window
  // less than many thin ones.
  constexpr int kNear = 8;
  for (int k = 0; k < nboxes_; ++k) {
    Box& o = boxes_[k];
    if (l <= o.r + kNear && r >= o.l - kNear && t <= o.b + kNear && b >= o.t - kNear) {
      o = join(o, nb);
      return;
    }
  }
  if (nboxes_ < kMaxBoxes) {
    boxes_[nboxes_++] = nb;
    return;
  }
  // all taken: into the one it grows least
  int best = 0;
  long grow = 0;
  for (int k = 0; k < nboxes_; ++k) {
    long g = area(join(boxes_[k], nb)) - area(boxes_[k]);
    if (k == 0 || g < grow) best = k, grow = g;
  }
  boxes_[best] = join(boxes_[best], nb);
}

int Vga::take_boxes(Box* out) {
  int n = nboxes_;
  for (int k = 0; k < n; ++k) out[k] = boxes_[k];
  nboxes_ = 0;
  return n;
}

void Vga::load_standard_dac() {
  // EGA code bits, from bit 5 down: r g b R G B; a gun's level is
  // 2 x capital + small. Registers 64..255 are not loaded in this mode.
  for (int k = 0; k < 256; ++k) dac_[std::size_t(k)] = {0, 0, 0};
  for (int k = 0; k < 64; ++k) {
    auto level = [k](int big, int small) { return std::uint8_t(21 * (2 * ((k >> big) & 1) + ((k >> small) & 1))); };
    dac_[std::size_t(k)] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  mark_all();
}

void Vga::set_dac(int reg, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  dac_[std::size_t(reg & 0xFF)] = {std::uint8_t(r & 63), std::uint8_t(g & 63), std::uint8_t(b & 63)};
  mark_all();
}

void Vga::set_attribute(int index, int code) {
  attr_[std::size_t(index & 15)] = std::uint8_t(code & 63);
  mark_all();
}

void Vga::enter_graphics(Machine& m) {
  graphics_ = true;
  fb_.fill(0);
  for (int k = 0; k < 16; ++k) attr_[std::size_t(k)] = kDefaultAttributes[std::size_t(k)];
  load_standard_dac();
  m.console().reset();   // the mode set homes the BIOS cursor
  m.console().graphics_char = [this](int col, int row, unsigned char ch, std::uint8_t) {
    draw_char(col, row, ch);
    return true;
  };
}

void Vga::enter_text(Machine& m) {
  graphics_ = false;
  m.console().graphics_char = nullptr;
  for (int k = 0; k < 16; ++k) attr_[std::size_t(k)] = kDefaultAttributes[std::size_t(k)];
  load_standard_dac();
  m.console().reset();
}

void Vga::draw_char(int col, int row, unsigned char ch) {
  int x0 = col * 8, y0 = row * 16;
  if (x0 < 0 || y0 < 0 || x0 + 8 > kWidth || y0 + 16 > kHeight) return;
  for (int r = 0; r < 16; ++r) {
    std::uint8_t bits = kFont8x16[ch][r];
    std::uint8_t* p = this->row(y0 + r) + x0;
    for (int c = 0; c < 8; ++c) p[c] = (bits & (0x80 >> c)) ? 15 : 0;
  }
  mark(x0, y0, x0 + 7, y0 + 15);
}

}  // namespace pc
