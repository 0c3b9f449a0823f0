// The waterfall display (menu item 2).
#pragma once

extern float rms;
extern int basesamplerate;

void fourier();
