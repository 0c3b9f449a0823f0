// Key codes: the 16-bit BIOS keyboard value, scan code in the high byte and
// character in the low byte (0 for function and cursor keys), US layout.
// Every key the system tests, and the keys the hosts type.
#pragma once

#include <cstdint>

namespace key {

constexpr std::uint16_t Esc = 0x011B, Backspace = 0x0E08, Tab = 0x0F09, Enter = 0x1C0D;
constexpr std::uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00;
constexpr std::uint16_t F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
constexpr std::uint16_t Up = 0x4800, Left = 0x4B00, Right = 0x4D00, Down = 0x5000;
constexpr std::uint16_t Plus = 0x0D2B, KpPlus = 0x4E2B, Minus = 0x0C2D, KpMinus = 0x4A2D;
// the waterfall's letters, capital and small
constexpr std::uint16_t A = 0x1E41, a = 0x1E61, D = 0x2044, d = 0x2064, G = 0x2247, g = 0x2267;
constexpr std::uint16_t L = 0x264C, l = 0x266C, U = 0x1655, u = 0x1675, W = 0x1157, w = 0x1177;

// The key code of an ASCII character typed on a US keyboard (Enter for
// '\n' and '\r', Backspace, Tab and Esc for theirs), or 0.
std::uint16_t ascii(unsigned char c);

}  // namespace key
