// The waterfall's settings panel and frequency scale.
#pragma once

extern float binsize;
extern char opstring[80];

void printsettings();
