// The CW ident (menu item 4).
#pragma once

#include <cstdint>

extern const std::int16_t length[47];
extern const std::uint8_t letts[47];
extern char cs[14];

void cwid();
