#include "receive/panel.h"

float binsize;
char opstring[80];

void printsettings() {}
