// Reading the screen shots back: a PNG as 0x00RRGGBB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_hw {

struct Png {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;   // row by row from the top
  std::uint32_t at(int x, int y) const { return rgb[std::size_t(y * width + x)]; }
};

// False when the file is missing or not a PNG.
bool read_png(const std::string& path, Png& out);

}  // namespace testing_hw
