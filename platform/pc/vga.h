// The VGA in its 640 x 480 16-colour mode: a pixel holds a colour index
// 0..15, the attribute palette maps it to a 6-bit EGA code, the code selects
// a DAC register, and the DAC holds 6-bit red, green and blue.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

class Vga {
 public:
  static constexpr int kWidth = 640, kHeight = 480;

  // Power-on: text mode, the default attribute palette, the standard DAC.
  Vga();

  // The BIOS mode set: 640 x 480 x 16 entered, screen black, default
  // attribute palette, standard DAC; console text then goes to the screen.
  void enter_graphics(Machine& m);
  // Back to 80 x 25 text with its standard colours.
  void enter_text(Machine& m);
  bool graphics() const { return graphics_; }

  // The DAC as the BIOS loads it for the 16-colour modes: register k holds
  // EGA code k, each gun's level L (0..3) as 21 x L of 63.
  void load_standard_dac();
  void set_dac(int reg, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  const std::array<std::uint8_t, 3>& dac(int reg) const { return dac_[std::size_t(reg & 0xFF)]; }

  void set_attribute(int index, int code);
  std::uint8_t attribute(int index) const { return attr_[std::size_t(index & 15)]; }

  std::uint8_t pixel(int x, int y) const { return fb_[std::size_t(y * kWidth + x)]; }
  void set_pixel(int x, int y, int colour) {
    fb_[std::size_t(y * kWidth + x)] = std::uint8_t(colour & 15);
    mark(x, y, x, y);
  }
  // Whoever writes through row() marks what it wrote.
  std::uint8_t* row(int y) { return &fb_[std::size_t(y * kWidth)]; }
  const std::uint8_t* row(int y) const { return &fb_[std::size_t(y * kWidth)]; }
  std::uint64_t generation() const { return generation_; }

  // What changed on the screen since a window last showed it, as a few
  // boxes (screen coordinates, edges included), so that a frame renders and
  // sends only those: a waterfall column, not the whole screen. A change of
  // mode, palette or colour registers is the whole screen.
  struct Box {
    int l, t, r, b;
  };
  static constexpr int kMaxBoxes = 4;
  void mark(int l, int t, int r, int b);
  void mark_all() { mark(0, 0, kWidth - 1, kHeight - 1); }
  // The boxes marked since the last call, at most kMaxBoxes, into out; none
  // are left marked.
  int take_boxes(Box* out);

 private:
  // The BIOS teletype in graphics mode: the 8 x 16 glyph at the text
  // cursor's cell, foreground in colour 15, background 0.
  void draw_char(int col, int row, unsigned char ch);

  bool graphics_ = false;
  std::array<std::uint8_t, kWidth * kHeight> fb_{};
  std::array<std::uint8_t, 16> attr_{};
  std::array<std::array<std::uint8_t, 3>, 256> dac_{};
  std::uint64_t generation_ = 1;
  Box boxes_[kMaxBoxes];
  int nboxes_ = 0;
};

// The EGA default attribute palette the mode set loads.
constexpr std::array<std::uint8_t, 16> kDefaultAttributes = {0,  1,  2,  3,  4,  5,  20, 7,
                                                             56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace pc
