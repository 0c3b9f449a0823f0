#include "hw/timer.h"

using tmux::uint;

TChannel Channels[5];
uint TicksPerClk = 0;
uint CurrentTicks = 0;
pointer Save08 = nullptr;

namespace {

constexpr std::uint32_t kInputHz = 1193181;   // 8254 input clocks a second

// 0x43 control word 0x36: channel 0, low byte then high byte, mode 3
// (square wave), binary; 0xB6 the same for channel 2 (the speaker).
constexpr std::uint8_t kChannel0Mode3 = 0x36;
constexpr std::uint8_t kChannel2Mode3 = 0xB6;

}  // namespace

uint COMPUTEDELAY(uint TpS) {
  if (TpS <= 18) return 0;   // the standard rate: count 0 means 65536
  return uint(kInputHz / TpS);
}

void SETTIMERDELAY(uint TDelay) {
  irqoff();
  portout8(0x43, kChannel0Mode3);
  portout8(0x40, std::uint8_t(TDelay & 0xFF));
  portout8(0x40, std::uint8_t(TDelay >> 8));
  irqon();
}

void SETTIMERSPEED(uint TpS) {
  CurrentTicks = 0;
  TicksPerClk = COMPUTEDELAY(TpS);
  SETTIMERDELAY(TicksPerClk);
}

void NORMTIMERSPEED() {
  SETTIMERDELAY(0);
  CurrentTicks = 0;
  TicksPerClk = 0;
  for (TChannel& c : Channels) {
    c.cTicks = 0;
    c.cRate = 0;
  }
}

void DISABLEHANDLER(uint Channel) {
  TChannel& c = Channels[Channel];
  c.cRate = 0;
  c.cTicks = 0;
  irqoff();
  c.cHandler = nullptr;
  irqon();
}

int SETTIMERHANDLER(uint Channel, uint Rate, pointer Handler) {
  if (Channel >= 5) return -1;
  uint d = COMPUTEDELAY(Rate);
  TChannel& c = Channels[Channel];
  c.cRate = d;
  c.cTicks = d;   // the first call one full period from now
  irqoff();
  c.cHandler = Handler;
  irqon();
  if (TicksPerClk == 0 || (d != 0 && d < TicksPerClk)) SETTIMERSPEED(Rate);
  return 0;
}

void CHANGERATE(uint Channel, uint Rate) {
  pointer h = Channels[Channel].cHandler;
  if (h == nullptr) return;
  DISABLEHANDLER(Channel);
  SETTIMERHANDLER(Channel, Rate, h);
}

void GRABTIMER() {
  TicksPerClk = 0;
  CurrentTicks = 0;
  for (TChannel& c : Channels) {
    c.cTicks = 0;
    c.cRate = 0;
    c.cHandler = nullptr;
  }
  // Taken twice without a RESETTIMER between, the vector already holds this
  // routine; saving it would make the BIOS chain call itself for ever.
  isr_t found = _dos_getvect(8);
  if (found != internalHandler) Save08 = found;
  _dos_setvect(8, internalHandler);
  dos::atexit(RESETTIMER);
}

void RESETTIMER() {
  NORMTIMERSPEED();
  for (uint ch = 0; ch < 5; ++ch) DISABLEHANDLER(ch);
  if (Save08 != nullptr) _dos_setvect(8, Save08);
}

void PLAYSOUND(uint Hz) {
  if (Hz <= 18) return;
  uint divisor = uint(kInputHz / Hz);
  std::uint8_t p61 = portin8(0x61);
  if ((p61 & 3) == 0) {
    portout8(0x61, std::uint8_t(p61 | 3));   // gate and speaker data on
    portout8(0x43, kChannel2Mode3);
  }
  portout8(0x42, std::uint8_t(divisor & 0xFF));
  portout8(0x42, std::uint8_t(divisor >> 8));
}

void NOSOUND() { portout8(0x61, std::uint8_t(portin8(0x61) & 0xFC)); }

// IRQ 0. Interrupts stay off from entry to return. The BIOS routine runs
// once per 65536 input clocks, whenever CurrentTicks carries out of 16 bits,
// and sends the end-of-interrupt itself.
void internalHandler() {
  for (TChannel& c : Channels) {
    if (c.cRate == 0) continue;
    uint left = c.cTicks;
    if (left > TicksPerClk) {
      c.cTicks = uint(left - TicksPerClk);
      continue;
    }
    c.cTicks = uint(left - TicksPerClk + c.cRate);   // the overshoot carries over
    if (c.cHandler != nullptr) c.cHandler();
  }
  if (TicksPerClk != 0) {
    std::uint32_t sum = std::uint32_t(CurrentTicks) + TicksPerClk;
    CurrentTicks = uint(sum);
    if (sum < 0x10000) {
      portout8(0x20, 0x20);   // non-specific end of interrupt to the 8259
      return;
    }
  }
  for (TChannel& c : Channels)
    if (c.cRate == 0 && c.cHandler != nullptr) c.cHandler();
  if (Save08 != nullptr) Save08();   // the BIOS clock tick, which sends its own end-of-interrupt
  else portout8(0x20, 0x20);
}
