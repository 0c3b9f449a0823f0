/*
 * Turns saved pictures into PNG files on two paths. pix2png reads the file named on the command
 * line and colours it with a palette it sets up itself; watch_pictures hooks the running machine's
 * file writes and uses the palette of its screen, adding the receiver's settings as text. Both
 * expand the bytes in picture_of_pix and end in write_png_file, which encodes the whole PNG in
 * memory before the target is touched. The settings come from globals, so they must be read at the
 * moment of the save.
 */
#include "platform/host/picture_png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hellwave_version.h"
#include "platform/outfile.h"
#include "platform/pc/vga.h"
#include "platform/runtime.h"
#include "receive/waterfall.h"
#include "settings/settings.h"

namespace host {

namespace {

// At two pixels a byte this makes 307,200 pixels, so picture_of_pix relies on a Vga screen of 640
// by 480.
constexpr std::size_t kPixBytes = 153600;   // 480 rows of 320 bytes

// The system's own colours (newpalette): the EGA code of each index.
constexpr int kColourCodes[16] = {0, 8, 1, 9, 25, 5, 12, 4, 36, 52, 38, 26, 22, 62, 55, 63};

void append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Has to be passed: without a flush function libpng falls back to its own, which takes the io
// pointer for a FILE.
void no_flush(png_structp) {}

// libpng reports errors by longjmp: no C++ object is made in this frame,
// the caller owns them all.
bool write_with_libpng(int width, int height, const png_byte* rows, png_text* chunks, int nchunks,
                       std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns a second time, with a non-zero value, when a libpng call below fails. out may
  // then hold part of a PNG, which write_png_file drops.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, no_flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (nchunks > 0) png_set_text(png, info, chunks, nchunks);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + std::size_t(y) * std::size_t(width) * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Unpacks each 0xRRGGBB pixel into three bytes: 0x123456 becomes 12, 34, 56 in hex. The chunks
// only point into the strings of text, which must stay unchanged until the write is done.
bool encode_png(const pc::Picture& pic, const std::vector<PngText>& text, std::string& out) {
  std::vector<png_byte> rows(std::size_t(pic.width) * std::size_t(pic.height) * 3);
  for (std::size_t i = 0; i < pic.rgb.size(); ++i) {
    rows[3 * i] = png_byte(pic.rgb[i] >> 16);
    rows[3 * i + 1] = png_byte(pic.rgb[i] >> 8);
    rows[3 * i + 2] = png_byte(pic.rgb[i]);
  }
  std::vector<png_text> chunks(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(text[i].key.c_str());
    chunks[i].text = const_cast<char*>(text[i].value.c_str());
    chunks[i].text_length = text[i].value.size();
  }
  return write_with_libpng(pic.width, pic.height, rows.data(), chunks.data(), int(chunks.size()), &out);
}

bool read_picture(const std::string& path, std::string& bytes, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // A directory can be opened read-only, so it is turned into a failure here. errno is set after
  // the close, which could change it.
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0) {
    error = "cannot read picture '" + path + "': " + std::strerror(errno);
    return false;
  }
  // the viewer reads no further than one screen
  char buf[65536];
  // The size is tested before each read, so bytes can end up longer than the limit by part of a
  // buffer; picture_of_pix ignores the surplus. A short file is no error.
  while (bytes.size() < kPixBytes) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read picture '" + path + "': " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, std::size_t(n));
  }
  ::close(fd);
  return true;
}

std::string png_name_for(const std::string& pix) {
  auto slash = pix.find_last_of('/');
  auto dot = pix.find_last_of('.');
  // A dot counts only in the last part of the path: "a.b/FS0" and "a.b/FS0.PIX" both give
  // "a.b/FS0.png".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return pix.substr(0, dot) + ".png";
  return pix + ".png";
}

std::string base_name(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "FS0.PIX" .. "FS9.PIX", as the system names its pictures
bool is_picture_name(const std::string& path) {
  std::string b = base_name(path);
  return b.size() == 7 && b.compare(0, 2, "FS") == 0 && b[2] >= '0' && b[2] <= '9' && b.compare(3, 4, ".PIX") == 0;
}

std::string printf_text(const char* fmt, double a, double b) {
  char s[96];
  std::snprintf(s, sizeof s, fmt, a, b);
  return s;
}

// The band as the frequency scale labels it, in its 32-bit arithmetic.
std::string band_text() {
  // The order of the integer divisions matters, as the share is cut to a whole percent. With R =
  // 5000, H = 1024 and botty = 1 the top is 257 * 100 / 1024 = 25, then 25 * 5000 / 2 / 100 = 625,
  // where exact arithmetic gives about 627.
  long R = decim != 0 ? long(basesamplerate) / decim : 0;
  long H = nsamples / 2;
  if (H == 0 || R == 0) return "unknown";
  long top = botty + 255 < H ? ((botty + 256L) * 100 / H) * R / 2 / 100 : R / 2;
  long bottom = botty == 1 ? 0 : (long(botty) * 100 / H) * R / 2 / 100;
  return std::to_string(bottom) + " to " + std::to_string(top) + " Hz";
}

std::vector<PngText> settings_text(const pc::Machine& m, const std::string& pix) {
  // Widened before multiplying: at 656 ticks the product with 65536 * 100 already passes 32 bits.
  std::uint64_t hund = std::uint64_t(m.bios_ticks()) * 65536 * 100 / pc::kClockHz;
  std::uint64_t s = hund / 100;
  char tod[16];
  std::snprintf(tod, sizeof tod, "%02u:%02u:%02u", unsigned(s / 3600 % 24), unsigned(s / 60 % 60), unsigned(s % 60));
  // The search is bounded by the array, so a callsign without a terminator is not read past its
  // end.
  std::string call(callsign, std::find(callsign, callsign + sizeof callsign, '\0'));
  for (char& c : call)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  static const char* windows[] = {"None", "Hanning", "Blackman-Harris"};
  std::string window = windowtype >= 1 && windowtype <= 3 ? windows[windowtype - 1] : "type " + std::to_string(windowtype);
  std::string intensity = lg == 1 ? printf_text("log, slope %.2f, background %.2f", logslope, logbg)
                                  : printf_text("linear, slope %.6f, background %.2f", slope, bg);
  return {
      {"Title", base_name(pix)},
      {"Software", std::string("hellwave ") + HELLWAVE_VERSION},
      {"Time of day", tod},
      {"Call sign", call},
      {"N", std::to_string(nsamples)},
      {"Window", window},
      {"Intensity", intensity},
      {"Decimation", std::to_string(decim)},
      {"Array factor", std::to_string(arrayfac)},
      {"Scan direction", dispupdown == 0 ? "bottom to top" : "top to bottom"},
      {"Band", band_text()},
      {"Palette", grey == -1 ? "greys" : "colours"},
  };
}

}  // namespace

bool write_png_file(const std::string& path, const pc::Picture& pic, const std::vector<PngText>& text,
                    std::string& error) {
  std::string bytes;
  if (!encode_png(pic, text, bytes)) {
    error = "cannot make the PNG for '" + path + "'";
    return false;
  }
  // a path that is not ours is refused as the file is created
  return outfile::replace_with(path, bytes, error);
}

// A pixel's index goes through its attribute register to a DAC register. For colours the
// attributes pick registers of the standard DAC by kColourCodes; for greys the first 16 DAC
// registers get the levels 3, 7 and so on up to 63, and the attributes map one to one. Loading the
// standard DAC has to come first, or it would wipe out the greys.
void viewer_palette(pc::Vga& v, bool grey) {
  v.load_standard_dac();
  for (int i = 0; i < 16; ++i) {
    if (grey) {
      // greypal: colour register i at 4i + 3 of 63, index i shows register i
      auto level = std::uint8_t(4 * i + 3);
      v.set_dac(i, level, level, level);
      v.set_attribute(i, i);
    } else {
      v.set_attribute(i, kColourCodes[i]);
    }
  }
}

// Resolves the 16 colours once, from the state v is in now, and then only looks them up. Byte 0x1F
// gives index 1 on the left and 15 on the right.
void picture_of_pix(const std::string& bytes, const pc::Vga& v, pc::Picture& out) {
  out.width = pc::Vga::kWidth;
  out.height = pc::Vga::kHeight;
  out.rgb.assign(std::size_t(out.width) * std::size_t(out.height), 0);
  std::uint32_t lut[16];
  for (int k = 0; k < 16; ++k) lut[k] = pc::shown_colour(v, k);
  for (std::size_t i = 0; i < kPixBytes; ++i) {
    // past the end fgetc gives -1, drawn as 15 in both halves
    int c = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0xFF;
    out.rgb[2 * i] = lut[(c >> 4) & 15];
    out.rgb[2 * i + 1] = lut[c & 15];
  }
}

int pix2png(const Options& o) {
  std::string bytes, error;
  if (!read_picture(o.pix2png, bytes, error)) {
    std::fprintf(stderr, "hellwave: option --pix2png: %s\n", error.c_str());
    return 2;
  }
  auto v = std::make_unique<pc::Vga>();
  viewer_palette(*v, o.grey);
  pc::Picture pic;
  picture_of_pix(bytes, *v, pic);
  std::string out = o.pix2png_out.empty() ? png_name_for(o.pix2png) : o.pix2png_out;
  // A picture file holds nothing but pixels, so the receiver's settings cannot be given here.
  std::vector<PngText> text = {
      {"Title", base_name(o.pix2png)},
      {"Software", std::string("hellwave ") + HELLWAVE_VERSION},
      {"Palette", o.grey ? "greys" : "colours"},
  };
  if (!write_png_file(out, pic, text, error)) {
    std::fprintf(stderr, "hellwave: option --pix2png: %s\n", error.c_str());
    return 2;
  }
  return 0;
}

// Replaces a callback set before. The new one keeps a reference to m, which must outlive it. A PNG
// that cannot be written is reported on standard error and the run goes on.
void watch_pictures(pc::Machine& m) {
  platform::runtime(m).on_file_written = [&m](const std::string& path, const std::string& bytes) {
    if (!is_picture_name(path) || !m.vga()) return;
    pc::Picture pic;
    picture_of_pix(bytes, *m.vga(), pic);
    std::string error;
    if (!write_png_file(png_name_for(path), pic, settings_text(m, path), error))
      std::fprintf(stderr, "hellwave: %s\n", error.c_str());
  };
}

}  // namespace host
