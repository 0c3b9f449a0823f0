// Hell font and the MT-Hell character sender.
#pragma once

#include <cstdint>

extern const char vocab[43];
extern const std::int16_t hellet[43][7];

void mthellsend(std::int16_t c, std::int16_t speed);
