// The window's connection to its display server, so that waits can watch it
// for input directly, without fetching the events at every wake.
#pragma once

struct SDL_Window;

namespace host {

// The file descriptor of the X connection the window lives on, or -1 when the
// window is not on X (its events are then waited for through SDL).
int x_connection(SDL_Window* window);

}  // namespace host
