// Turns Debian console fonts (PSF 1 or 2, gzipped) into the VGA character
// generator's two fonts: 256 glyphs in code page 437 order, one byte a row.
//
//   hellwave_fontgen OUT.cpp SYMBOL HEIGHT FONT.psf.gz [MORE.psf.gz ...]
//
// A code page 437 character is taken from the first font whose unicode
// table holds it; a character no font holds stays blank.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Code page 437 as unicode; 0 stays blank.
constexpr std::uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The two lists run in parallel: codes[g] belongs to glyphs[g], and may be empty or hold several
// values. A glyph has height bytes, one for each row of 8 pixels.
struct Font {
  int height = 0;
  std::vector<std::vector<std::uint8_t>> glyphs;
  std::vector<std::vector<std::uint32_t>> codes;   // unicode values of each glyph
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "hellwave_fontgen: %s\n", what.c_str());
  std::exit(1);
}

// popen succeeds once the shell starts, so a missing or damaged file shows only in gzip's exit
// status. That is why the pipe is read to its end before pclose is checked.
std::vector<std::uint8_t> gunzip(const std::string& path) {
  std::string cmd = "gzip -dc '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) fail("cannot run gzip for " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) data.insert(data.end(), buf, buf + n);
  if (pclose(p) != 0 || data.empty()) fail("cannot read " + path);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  // Checked before any byte is read, so a short file ends in a message and not in a read past the
  // vector.
  if (at + 4 > d.size()) fail("font header cut short");
  // The lowest byte comes first: 72 B5 4A 86 gives 0x864AB572. The top byte is widened to unsigned
  // before the shift because 0x80 and above would not fit a signed int.
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | std::uint32_t(d[at + 3]) << 24;
}

// One UTF-8 character from the PSF 2 table; false at a marker byte.
bool utf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::uint32_t& cp) {
  // The caller must make sure that at lies inside the data.
  std::uint8_t b = d[at];
  // Neither byte occurs in UTF-8. The position stays on the marker and cp is not set, so the
  // caller has to step over it.
  if (b == 0xFE || b == 0xFF) return false;
  // The lead byte tells how many bytes follow and how many of its own bits count. E2 98 BA has two
  // to follow: cp goes 0x2, 0x98, 0x263A.
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  cp = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
  ++at;
  // A character cut off by the end of the data yields what was gathered so far, with at on the
  // end, so the callers' loops stop.
  for (; more > 0 && at < d.size(); --more, ++at) cp = cp << 6 | (d[at] & 0x3F);
  return true;
}

Font load(const std::string& path) {
  std::vector<std::uint8_t> d = gunzip(path);
  Font f;
  std::size_t count = 0, size = 0, offset = 0;
  bool table = false, psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    // PSF 1: magic, mode (bit 0: 512 glyphs, bit 1: unicode table), height
    count = (d[2] & 1) ? 512 : 256;
    // Either of the two bits means that a table follows the glyphs.
    table = (d[2] & 6) != 0;
    f.height = d[3];
    size = f.height;
    offset = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
    // PSF 2: magic, version, header size, flags (bit 0: table), count,
    // bytes a glyph, height, width
    offset = le32(d, 8);
    table = le32(d, 12) & 1;
    count = le32(d, 16);
    size = le32(d, 20);
    f.height = int(le32(d, 24));
    // The rest of the program stores one byte a row, which only fits glyphs 8 pixels wide.
    if (le32(d, 28) != 8) fail(path + " is not 8 pixels wide");
    psf2 = true;
  } else {
    fail(path + " is not a PSF font");
  }
  // Both checks must come before the glyphs are sliced out: bytes a glyph must equal rows, and the
  // last glyph must end inside the data.
  if (size != std::size_t(f.height) || offset + count * size > d.size()) fail(path + " is cut short");
  for (std::size_t g = 0; g < count; ++g)
    f.glyphs.emplace_back(d.begin() + long(offset + g * size), d.begin() + long(offset + (g + 1) * size));
  // Every glyph gets a list, even an empty one, because main looks up codes[g] for each glyph.
  f.codes.resize(count);
  if (!table) {
    // Without a table the glyphs are taken to be in code page 437 order already; those past the
    // first 256 get no code and are not used.
    for (std::size_t g = 0; g < count && g < 256; ++g) f.codes[g].push_back(kCp437[g]);
    return f;
  }
  std::size_t at = offset + count * size;
  // A table that ends early leaves the remaining glyphs without codes, which is not an error.
  for (std::size_t g = 0; g < count && at < d.size(); ++g) {
    bool seq = false;
    if (psf2) {
      // A glyph's entry lists single characters, then sequences each opened by FE, and ends at FF.
      // After the first FE the characters are still decoded to move at forward, but not kept,
      // since a sequence is not one character. Testing seq before calling utf8 would leave at
      // standing still and loop forever.
      while (at < d.size() && d[at] != 0xFF) {
        std::uint32_t cp;
        if (d[at] == 0xFE) {
          seq = true;
          ++at;
        } else if (utf8(d, at, cp) && !seq) {
          f.codes[g].push_back(cp);
        }
      }
      // Steps over the closing FF; if the data ran out instead, the outer loop's test ends the
      // work.
      ++at;
    } else {
      // PSF 1 uses 16-bit values, low byte first, so 3A 26 is 0x263A. FFFF closes the glyph's
      // entry and FFFE opens a sequence, which is skipped as above.
      while (at + 1 < d.size()) {
        std::uint32_t v = d[at] | d[at + 1] << 8;
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) seq = true;
        else if (!seq) f.codes[g].push_back(v);
      }
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) fail("usage: hellwave_fontgen OUT.cpp SYMBOL HEIGHT FONT.psf.gz ...");
  std::string out_path = argv[1], symbol = argv[2];
  int height = std::atoi(argv[3]);
  std::vector<Font> fonts;
  for (int a = 4; a < argc; ++a) {
    // All fonts are loaded and checked before the output is opened, so a bad font leaves an
    // existing output file as it was. Their order on the command line is their priority.
    fonts.push_back(load(argv[a]));
    if (fonts.back().height != height) fail(std::string(argv[a]) + " is not " + argv[3] + " rows high");
  }
  // Everything starts at zero, so a character that is not found is blank without further work.
  std::vector<std::vector<std::uint8_t>> glyph(256, std::vector<std::uint8_t>(std::size_t(height), 0));
  std::string missing;
  // Starts at 1 because entry 0 is meant to stay blank, and so is not reported as missing either.
  for (int c = 1; c < 256; ++c) {
    bool found = false;
    for (const Font& f : fonts) {
      for (std::size_t g = 0; g < f.glyphs.size() && !found; ++g)
        for (std::uint32_t cp : f.codes[g])
          if (cp == kCp437[c]) {
            glyph[std::size_t(c)] = f.glyphs[g];
            // Ends the glyph loop through its condition, while the break leaves only the list of
            // codes; the check below then keeps later fonts from replacing the glyph.
            found = true;
            break;
          }
      if (found) break;
    }
    if (!found) {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02X", c);
      missing += hex;
    }
  }
  FILE* o = std::fopen(out_path.c_str(), "w");
  if (!o) fail("cannot write " + out_path);
  std::fprintf(o, "// Generated at build time from the console fonts; not edited by hand.\n");
  std::fprintf(o, "#include \"platform/pc/fonts.h\"\n\nnamespace pc {\n\n");
  std::fprintf(o, "const std::uint8_t %s[256][%d] = {\n", symbol.c_str(), height);
  for (int c = 0; c < 256; ++c) {
    std::fprintf(o, "    {");
    for (int r = 0; r < height; ++r) std::fprintf(o, "%s0x%02X", r ? ", " : "", glyph[std::size_t(c)][std::size_t(r)]);
    std::fprintf(o, "},   // 0x%02X\n", c);
  }
  std::fprintf(o, "};\n\n}  // namespace pc\n");
  // Output is buffered, so a full disk may show only when the file is closed.
  if (std::fclose(o) != 0) fail("cannot write " + out_path);
  // Missing characters are only reported; the exit status stays 0 and a build goes on with the
  // blanks.
  if (!missing.empty())
    std::fprintf(stderr, "hellwave_fontgen: %s: not in the fonts, left blank:%s\n", symbol.c_str(), missing.c_str());
  return 0;
}
