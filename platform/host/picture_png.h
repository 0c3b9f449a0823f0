// Saved pictures as PNG: --pix2png, and with --png-pictures a PNG beside
// each picture the program saves. The picture files stay as they are.
#pragma once

#include <string>
#include <vector>

#include "platform/host/options.h"
#include "platform/pc/machine.h"
#include "platform/pc/render.h"

namespace pc {
class Vga;
}

namespace host {

struct PngText {
  std::string key, value;
};

// An 8-bit RGB PNG with tEXt chunks, written as a fresh temporary file
// beside `path` and renamed whole. On failure `error` says why.
bool write_png_file(const std::string& path, const pc::Picture& pic, const std::vector<PngText>& text,
                    std::string& error);

// The palette the picture viewer shows pictures in: the system's colours,
// or the grey ramp.
void viewer_palette(pc::Vga& v, bool grey);

// A picture file's bytes as the viewer draws them, through the palette of
// `v`: the first 153,600 bytes, white past the end of a short file.
void picture_of_pix(const std::string& bytes, const pc::Vga& v, pc::Picture& out);

// --pix2png: the exit status.
int pix2png(const Options& o);

// --png-pictures: FSn.png beside each FSn.PIX the program writes, in the
// palette on the screen, with the settings that shaped it.
void watch_pictures(pc::Machine& m);

}  // namespace host
