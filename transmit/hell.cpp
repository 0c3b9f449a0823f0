/*
 * Defines two constant tables, which get external linkage from the header's extern declarations.
 */
#include "transmit/hell.h"

const char vocab[43] = {'0'};
const std::int16_t hellet[43][7] = {};

void mthellsend(std::int16_t, std::int16_t) {}
