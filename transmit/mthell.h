// The MT-Hell keyboard transmitter (menu items 5, 6, 7).
#pragma once

extern char pword[80];
extern int finish;
extern int mg;

void mthell(int speed);
void morsewind();
