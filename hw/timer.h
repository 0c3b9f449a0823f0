// Timer interrupt multiplexer: channel 0 of the 8254 sped up for up to five
// callbacks while the BIOS time of day keeps time.
#pragma once

#include <cstdint>

#include "platform/dos.h"

using uint = std::uint16_t;
using pointer = isr_t;

struct TChannel {
  pointer cHandler;
  uint cRate;
  uint cTicks;
};

extern TChannel Channels[5];
extern uint TicksPerClk;
extern uint CurrentTicks;
extern pointer Save08;

void GRABTIMER();
void RESETTIMER();
int SETTIMERHANDLER(uint Channel, uint Rate, pointer Handler);
void DISABLEHANDLER(uint Channel);
void CHANGERATE(uint Channel, uint Rate);
void SETTIMERSPEED(uint TpS);
void SETTIMERDELAY(uint TDelay);
void NORMTIMERSPEED();
uint COMPUTEDELAY(uint TpS);
void PLAYSOUND(uint Hz);
void NOSOUND();
void internalHandler();
