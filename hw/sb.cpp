#include "hw/sb.h"

std::uint16_t iobase = 0;
std::uint16_t ra = 0;
std::uint8_t indat[4096];
volatile std::int16_t outbuf = 0;
volatile std::int16_t inbuf = 0;

void initdsp() {}
void dspwrite(std::uint8_t) {}
std::uint8_t dspread() { return 128; }
void mixerwrite(std::uint8_t, std::uint8_t) {}
std::uint8_t mixerread(std::uint8_t) { return 0; }
void sampler() {}
int getdat() { return 128; }
