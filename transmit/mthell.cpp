#include "transmit/mthell.h"

char pword[80];
int finish;
int mg;

void mthell(int) {}
void morsewind() {}
