/*
 * Decodes a PNG with libpng in two steps, header then pixels, and packs them into integers; out
 * stays untouched unless both succeed.
 */
#include "tests/png.h"

#include <png.h>

#include <cstring>

namespace testing_hw {

bool read_png(const std::string& path, Png& out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // Set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  // Row stride 0 means rows without padding, which indexing by 3 * i needs.
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
  out.width = int(img.width);
  out.height = int(img.height);
  out.rgb.resize(std::size_t(out.width) * std::size_t(out.height));
  // Bytes 0x12, 0x34, 0x56 become 0x123456.
  for (std::size_t i = 0; i < out.rgb.size(); ++i)
    out.rgb[i] = std::uint32_t(buf[3 * i]) << 16 | std::uint32_t(buf[3 * i + 1]) << 8 | buf[3 * i + 2];
  return true;
}

}  // namespace testing_hw
