#include "platform/host/shot.h"

#include <png.h>

#include <string>
#include <vector>

#include "platform/outfile.h"
#include "platform/pc/render.h"

namespace host {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

void no_flush(png_structp) {}

// libpng reports errors by longjmp; nothing here lives across it but the
// structures it frees.
bool encode_png(std::string& out, const pc::Picture& pic, std::vector<png_byte>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, png_uint_32(pic.width), png_uint_32(pic.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pic.height; ++y) png_write_row(png, &rows[std::size_t(y) * std::size_t(pic.width) * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool save_shot(pc::Machine& m, const std::string& path) {
  pc::Picture pic;
  pc::render_screen(m, pic);
  std::vector<png_byte> rows(std::size_t(pic.width) * std::size_t(pic.height) * 3);
  for (std::size_t i = 0; i < pic.rgb.size(); ++i) {
    rows[3 * i] = png_byte(pic.rgb[i] >> 16);
    rows[3 * i + 1] = png_byte(pic.rgb[i] >> 8);
    rows[3 * i + 2] = png_byte(pic.rgb[i]);
  }
  std::string png;
  if (!encode_png(png, pic, rows)) return false;
  // the shot appears whole or not at all
  std::string error;
  return outfile::replace_with(path, png, error);
}

}  // namespace host
