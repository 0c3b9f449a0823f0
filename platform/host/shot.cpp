#include "platform/host/shot.h"

#include <string>

#include "platform/host/picture_png.h"
#include "platform/pc/render.h"

namespace host {

bool save_shot(pc::Machine& m, const std::string& path) {
  pc::Picture pic;
  pc::render_screen(m, pic);
  // the shot appears whole or not at all
  std::string error;
  return write_png_file(path, pic, {}, error);
}

}  // namespace host
