// Draws Hellwave's icon, as SVG and as a 48 x 48 PNG from the same shapes:
// the letter H as the Hell font sends it, 5 x 5 dots, on the waterfall's
// dark blue, with the tones of a station's carrier underneath.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 48;
constexpr double kRadius = 7;   // the background's rounded corners

struct Rect {
  int x, y, w, h;
  std::uint32_t rgb;
};

// H: columns 1F 04 04 04 1F, bit 0 the bottom row.
constexpr int kGlyph[5] = {0x1F, 0x04, 0x04, 0x04, 0x1F};
constexpr std::uint32_t kBackground = 0x000055;   // colour index 1
constexpr std::uint32_t kDot = 0xFFFFAA;          // colour index 14
constexpr std::uint32_t kTrace = 0xFF5500;        // colour index 9

std::vector<Rect> shapes() {
  std::vector<Rect> r;
  // dots 6 units square at a pitch of 7, the glyph centred a little high
  for (int col = 0; col < 5; ++col)
    for (int row = 0; row < 5; ++row)
      if (kGlyph[col] & (1 << row)) r.push_back({7 + 7 * col, 5 + 7 * (4 - row), 6, 6, kDot});
  // a faint carrier line below the glyph
  r.push_back({7, 41, 34, 2, kTrace});
  return r;
}

bool in_rounded(double x, double y) {
  double cx = std::fmin(std::fmax(x, kRadius), kSize - kRadius);
  double cy = std::fmin(std::fmax(y, kRadius), kSize - kRadius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

std::string hex(std::uint32_t c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%06X", unsigned(c));
  return b;
}

bool write_svg(const char* path) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n";
  s += "  <rect width=\"48\" height=\"48\" rx=\"7\" fill=\"" + hex(kBackground) + "\"/>\n";
  for (const Rect& r : shapes())
    s += "  <rect x=\"" + std::to_string(r.x) + "\" y=\"" + std::to_string(r.y) + "\" width=\"" + std::to_string(r.w) +
         "\" height=\"" + std::to_string(r.h) + "\" fill=\"" + hex(r.rgb) + "\"/>\n";
  s += "</svg>\n";
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
  return std::fclose(f) == 0 && ok;
}

bool write_png(const char* path) {
  // RGBA; the rounded corners are covered by 4 x 4 samples a pixel
  std::vector<png_byte> px(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) inside += in_rounded(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      std::uint32_t c = kBackground;
      for (const Rect& r : shapes())
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) c = r.rgb;
      png_byte* p = &px[std::size_t(y * kSize + x) * 4];
      p[0] = png_byte(c >> 16), p[1] = png_byte(c >> 8), p[2] = png_byte(c);
      p[3] = png_byte(inside * 255 / 16);
    }
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kSize; ++y) png_write_row(png, &px[std::size_t(y * kSize) * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hellwave_icongen ICON.svg ICON.png\n");
    return 2;
  }
  if (!write_svg(argv[1]) || !write_png(argv[2])) {
    std::fprintf(stderr, "hellwave_icongen: cannot write %s or %s\n", argv[1], argv[2]);
    std::remove(argv[1]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
