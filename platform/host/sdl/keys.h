// Keys of the desktop keyboard as the PC's BIOS reports them: a physical
// key (SDL scancode, US layout) and the shift state give one 16-bit key
// code, scan code in the high byte and character in the low byte.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host {

// 0 for keys the BIOS buffer never sees (shift keys alone, F11, ...).
std::uint16_t bios_key(SDL_Scancode sc, Uint16 mod);

}  // namespace host
