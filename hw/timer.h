// Timer interrupt multiplexer: channel 0 of the 8254 sped up for up to five
// callbacks while the BIOS time of day keeps time.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// The module's types: uint, a 16-bit unsigned integer, and pointer, a far
// routine without arguments. The C library of this host has a global uint of
// its own (unsigned int), so the module's uint lives in namespace tmux and the
// declarations spell it out; timer.cpp itself uses the short name.
namespace tmux {
using uint = std::uint16_t;
}
using pointer = isr_t;

struct TChannel {
  pointer cHandler;
  tmux::uint cRate;
  tmux::uint cTicks;
};

extern TChannel Channels[5];
extern tmux::uint TicksPerClk;
extern tmux::uint CurrentTicks;
extern pointer Save08;

void GRABTIMER();
void RESETTIMER();
int SETTIMERHANDLER(tmux::uint Channel, tmux::uint Rate, pointer Handler);
void DISABLEHANDLER(tmux::uint Channel);
void CHANGERATE(tmux::uint Channel, tmux::uint Rate);
void SETTIMERSPEED(tmux::uint TpS);
void SETTIMERDELAY(tmux::uint TDelay);
void NORMTIMERSPEED();
tmux::uint COMPUTEDELAY(tmux::uint TpS);
void PLAYSOUND(tmux::uint Hz);
void NOSOUND();
void internalHandler();
