// The waterfall display (menu item 2).
#pragma once

extern float rms;
extern int basesamplerate;

void fourier();
// One column of it: the next frame from the ring, its transform, and bins
// botty .. botty + 255 drawn at x = lc.
void spectrumcolumn(int lc);
// The colour 0..15 of a bin whose modulus over the frame length squared is
// sq, by the current settings' rule.
int bincolour(float sq);
