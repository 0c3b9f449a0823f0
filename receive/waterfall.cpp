#include "receive/waterfall.h"

float rms;
int basesamplerate;

void fourier() {}
