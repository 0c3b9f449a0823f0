// The VGA character generator's fonts in code page 437 order, one byte a
// row, bit 7 the leftmost pixel. Converted at build time from Debian's
// console fonts (cmake/fonts.cmake).
#pragma once

#include <cstdint>

namespace pc {
extern const std::uint8_t kFont8x8[256][8];     // the graphics library's text
extern const std::uint8_t kFont8x16[256][16];   // the text screen
}  // namespace pc
