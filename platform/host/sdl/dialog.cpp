/*
 * Raises a modal error box without a parent window, and stays silent when no display is available.
 */
#include "platform/host/sdl/dialog.h"

#include <SDL.h>

#include "platform/host/options.h"

namespace host {

void show_error_dialog(const std::string& message) {
  if (!display_available()) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Hellwave", message.c_str(), nullptr);
}

}  // namespace host
