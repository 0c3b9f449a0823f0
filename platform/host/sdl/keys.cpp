/*
 * Turns one SDL key press into a 16-bit BIOS key code. The scancode is tried against the letters,
 * the typewriter table, F1 to F10, the cursor and keypad table and last a switch, and the first
 * group that holds it decides. Where modifiers count, Alt is tested before Ctrl and Ctrl before
 * Shift. The tables are constant and no state is kept between calls.
 */
#include "platform/host/sdl/keys.h"

#include "platform/keys.h"

namespace host {

namespace {

// A key of the typewriter block: its character alone and with Shift; the
// scan code is that of the character on the US keyboard.
struct TypeKey {
  SDL_Scancode sc;
  char plain, shifted;
  // Complete codes, returned as they stand: Ctrl+6 is 0x071E, scan code 07 with character 1E.
  std::uint16_t ctrl, alt;   // 0: the BIOS gives nothing
};

constexpr TypeKey kTypeKeys[] = {
    {SDL_SCANCODE_1, '1', '!', 0, 0x7800},      {SDL_SCANCODE_2, '2', '@', 0x0300, 0x7900},
    {SDL_SCANCODE_3, '3', '#', 0, 0x7A00},      {SDL_SCANCODE_4, '4', '$', 0, 0x7B00},
    {SDL_SCANCODE_5, '5', '%', 0, 0x7C00},      {SDL_SCANCODE_6, '6', '^', 0x071E, 0x7D00},
    {SDL_SCANCODE_7, '7', '&', 0, 0x7E00},      {SDL_SCANCODE_8, '8', '*', 0, 0x7F00},
    {SDL_SCANCODE_9, '9', '(', 0, 0x8000},      {SDL_SCANCODE_0, '0', ')', 0, 0x8100},
    {SDL_SCANCODE_MINUS, '-', '_', 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, '=', '+', 0, 0x8300},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{', 0x1A1B, 0},
    {SDL_SCANCODE_RIGHTBRACKET, ']', '}', 0x1B1D, 0},
    {SDL_SCANCODE_BACKSLASH, '\\', '|', 0x2B1C, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, '\\', '|', 0x2B1C, 0},
    {SDL_SCANCODE_SEMICOLON, ';', ':', 0, 0},   {SDL_SCANCODE_APOSTROPHE, '\'', '"', 0, 0},
    {SDL_SCANCODE_GRAVE, '`', '~', 0, 0},       {SDL_SCANCODE_COMMA, ',', '<', 0, 0},
    {SDL_SCANCODE_PERIOD, '.', '>', 0, 0},      {SDL_SCANCODE_SLASH, '/', '?', 0, 0},
    {SDL_SCANCODE_SPACE, ' ', ' ', 0x3920, 0x3920},
};

// Keys of the cursor block and the keypad without Num Lock: no character.
struct CursorKey {
  // Keypad 5 has no twin in the cursor block, so its row holds SDL_SCANCODE_UNKNOWN here.
  SDL_Scancode sc, keypad;
  std::uint8_t scan;
  char digit;                // the keypad key's character with Num Lock
  std::uint16_t ctrl;
};

constexpr CursorKey kCursorKeys[] = {
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, 0x47, '7', 0x7700},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, 0x48, '8', 0},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, 0x49, '9', 0x8400},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, 0x4B, '4', 0x7300},
    {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_5, 0x4C, '5', 0},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, 0x4D, '6', 0x7400},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, 0x4F, '1', 0x7500},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, 0x50, '2', 0},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, 0x51, '3', 0x7600},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, 0x52, '0', 0},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, 0x53, '.', 0},
};

// code(0x47, '7') gives 0x4737; a character of 0 marks a key without one.
constexpr std::uint16_t code(std::uint8_t scan, std::uint8_t ch) {
  return std::uint16_t(scan << 8 | ch);
}

}  // namespace

std::uint16_t bios_key(SDL_Scancode sc, Uint16 mod) {
  // Each of these masks covers the left and the right key, so either one counts.
  bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
  bool caps = mod & KMOD_CAPS, num = mod & KMOD_NUM;

  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // Relies on SDL numbering A to Z without gaps: SDL_SCANCODE_C is 2 past A, which gives 'c'.
    char lower = char('a' + (sc - SDL_SCANCODE_A));
    // Looked up by the lower-case letter and only the high byte kept, so the scan code is the same
    // in every shift state.
    std::uint8_t scan = std::uint8_t(key::ascii(std::uint8_t(lower)) >> 8);
    if (alt) return code(scan, 0);
    // Control characters count from 1: Ctrl+C gives 3.
    if (ctrl) return code(scan, std::uint8_t(lower - 'a' + 1));
    // Caps Lock turns the letters only, and Shift turns them back
    return (shift != caps) ? code(scan, std::uint8_t(lower - 'a' + 'A')) : code(scan, std::uint8_t(lower));
  }
  for (const TypeKey& k : kTypeKeys) {
    if (k.sc != sc) continue;
    if (alt) return k.alt;
    if (ctrl) return k.ctrl;
    std::uint8_t ch = std::uint8_t(shift ? k.shifted : k.plain);
    return key::ascii(ch);
  }
  // The offset n moves within four separate runs of scan codes: F3 has n = 2 and gives 0x3D00
  // plain, 0x5600 with Shift, 0x6000 with Ctrl, 0x6A00 with Alt.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    int n = sc - SDL_SCANCODE_F1;
    if (alt) return code(std::uint8_t(0x68 + n), 0);
    if (ctrl) return code(std::uint8_t(0x5E + n), 0);
    if (shift) return code(std::uint8_t(0x54 + n), 0);
    return code(std::uint8_t(0x3B + n), 0);
  }
  for (const CursorKey& k : kCursorKeys) {
    bool pad = sc == k.keypad;
    if (sc != k.sc && !pad) continue;
    if (alt) return 0;
    // Tested before Num Lock, so Ctrl with keypad 7 gives 0x7700 in either state.
    if (ctrl) return k.ctrl;
    // On the keypad Num Lock gives the digits, and Shift the other meaning
    if (pad && num != shift) return code(k.scan, std::uint8_t(k.digit));
    // Scan code 0x4C is keypad 5, which has no cursor meaning; an unknown scancode matches the
    // same row and also ends as 0 here.
    return k.scan == 0x4C ? 0 : code(k.scan, 0);
  }
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return key::Esc;
    case SDL_SCANCODE_BACKSPACE: return alt ? 0 : ctrl ? 0x0E7F : key::Backspace;
    case SDL_SCANCODE_TAB: return alt || ctrl ? 0 : shift ? 0x0F00 : key::Tab;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return alt ? 0 : ctrl ? 0x1C0A : key::Enter;
    // The keypad's operators ignore Num Lock and Shift.
    case SDL_SCANCODE_KP_PLUS: return alt || ctrl ? 0 : key::KpPlus;
    case SDL_SCANCODE_KP_MINUS: return alt || ctrl ? 0 : key::KpMinus;
    case SDL_SCANCODE_KP_MULTIPLY: return alt || ctrl ? 0 : 0x372A;
    case SDL_SCANCODE_KP_DIVIDE: return alt || ctrl ? 0 : 0x352F;
    default: return 0;
  }
}

}  // namespace host
