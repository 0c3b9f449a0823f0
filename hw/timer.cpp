#include "hw/timer.h"

TChannel Channels[5];
uint TicksPerClk = 0;
uint CurrentTicks = 0;
pointer Save08 = nullptr;

void GRABTIMER() {}
void RESETTIMER() {}
int SETTIMERHANDLER(uint, uint, pointer) { return 0; }
void DISABLEHANDLER(uint) {}
void CHANGERATE(uint, uint) {}
void SETTIMERSPEED(uint) {}
void SETTIMERDELAY(uint) {}
void NORMTIMERSPEED() {}
uint COMPUTEDELAY(uint) { return 0; }
void PLAYSOUND(uint) {}
void NOSOUND() {}
void internalHandler() {}
