// Kept apart: the X headers define macros (None, Status, Bool) that the rest
// of the backend must not see.
#include "platform/host/sdl/xconn.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace host {

int x_connection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
    return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  return -1;
}

}  // namespace host
