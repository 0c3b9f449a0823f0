// Sound Blaster DSP, mixer and the sample ring.
#pragma once

#include <cstdint>

extern std::uint16_t iobase;
extern std::uint16_t ra;
extern std::uint8_t indat[4096];
extern volatile std::int16_t outbuf;   // written only by sampler, in the interrupt
extern volatile std::int16_t inbuf;    // written only by getdat (and the scope's reset)

void initdsp();
void dspwrite(std::uint8_t c);
std::uint8_t dspread();
void mixerwrite(std::uint8_t addr, std::uint8_t dat);
std::uint8_t mixerread(std::uint8_t addr);
void sampler();
int getdat();
