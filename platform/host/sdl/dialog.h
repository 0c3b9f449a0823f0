// A message where there is no terminal to read it: started from the desktop
// menu, standard error goes nowhere a user looks.
#pragma once

#include <string>

namespace host {
// Shows `message` in a small window when a display is available.
void show_error_dialog(const std::string& message);
}  // namespace host
