#include "receive/fft.h"

#include "settings/settings.h"

std::int16_t x[2048];
float windcon[2049];
float dat[4097];

void reset_fft() { settingsstartup(); }
void readadc2(std::int16_t, std::int16_t) {}
void fft() {}
