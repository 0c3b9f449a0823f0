// <SHOT>: the screen as the eye sees it, as a PNG.
#pragma once

#include <string>

#include "platform/pc/machine.h"

namespace host {
bool save_shot(pc::Machine& m, const std::string& path);
}  // namespace host
