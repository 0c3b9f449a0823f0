// The settings record and DEFAULT.TXT.
#pragma once

#include <cstdint>

#include "platform/dos.h"

extern std::int16_t decim;
extern std::int16_t windowtype;
extern std::int16_t lg;
extern std::int16_t grey;
extern std::int16_t nsamples;
extern float logslope;
extern float logbg;
extern float slope;
extern float bg;
extern std::int16_t botty;
extern char callsign[10];
extern std::int16_t arrayfac;
extern std::int16_t dispupdown;

// Stream handles shared with the picture files.
extern dos::FILE* out;
extern dos::FILE* in;

void savefoursettings();
// Puts the built-in defaults, what a first start writes, in all thirteen.
void builtindefaults();
void getdefaults();
// The settings start-up that reset_fft begins with: read DEFAULT.TXT, or
// create it from the values in memory.
void settingsstartup();
