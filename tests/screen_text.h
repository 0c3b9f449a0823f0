// Reading the receive displays back as a user would: 8 x 8 text off the
// pixels, and picture files as colour indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/fonts.h"
#include "tests/helpers.h"

namespace testing_hw {

// A 640 x 480 screen of colour indices.
struct Screen {
  std::vector<std::uint8_t> px = std::vector<std::uint8_t>(640 * 480, 0);
  int at(int x, int y) const { return px[std::size_t(y * 640 + x)]; }
  void set(int x, int y, int c) { px[std::size_t(y * 640 + x)] = std::uint8_t(c); }
  bool operator==(const Screen&) const = default;
};

// FS?.PIX: 480 rows of 320 bytes, two pixels a byte, the left one high.
// False unless the file is whole.
inline bool read_pix(const std::string& path, Screen& s) {
  std::string b = read_file(path);
  if (b.size() != 153600) return false;
  for (int y = 0; y < 480; ++y)
    for (int k = 0; k < 320; ++k) {
      auto c = static_cast<unsigned char>(b[std::size_t(y * 320 + k)]);
      s.set(2 * k, y, c >> 4);
      s.set(2 * k + 1, y, c & 15);
    }
  return true;
}

// The text drawn in colour `fg` with its top-left corner at (x, y), read
// cell by cell against the 8 x 8 font; trailing blanks cut, an unknown
// cell read as '?'.
inline std::string read_text(const Screen& s, int x, int y, int cells, int fg = 15) {
  std::string out;
  for (int n = 0; n < cells && x + 8 * n + 7 < 640; ++n) {
    std::uint8_t rows[8];
    for (int r = 0; r < 8; ++r) {
      rows[r] = 0;
      for (int k = 0; k < 8; ++k)
        if (y + r < 480 && s.at(x + 8 * n + k, y + r) == fg) rows[r] = std::uint8_t(rows[r] | (0x80 >> k));
    }
    char got = '?';
    for (int ch = 32; ch < 127; ++ch) {
      bool same = true;
      for (int r = 0; r < 8 && same; ++r) same = pc::kFont8x8[ch][r] == rows[r];
      if (same) {
        got = char(ch);
        break;
      }
    }
    out += got;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace testing_hw
