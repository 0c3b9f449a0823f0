#include "transmit/cwid.h"

const std::int16_t length[47] = {};
const std::uint8_t letts[47] = {};
char cs[14];

void cwid() {}
