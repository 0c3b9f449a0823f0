#include "hw/sb.h"

#include "platform/dos.h"

std::uint16_t iobase = 0;
std::uint16_t ra = 0;
std::uint8_t indat[4096];
volatile std::int16_t outbuf = 0;
volatile std::int16_t inbuf = 0;

namespace {

// Card ports, as offsets from the base.
constexpr std::uint16_t kMixerIndex = 0x4;
constexpr std::uint16_t kMixerData = 0x5;
constexpr std::uint16_t kDspReset = 0x6;
constexpr std::uint16_t kDspReadData = 0xA;
constexpr std::uint16_t kDspWrite = 0xC;    // bit 7 of its status: cannot take a byte
constexpr std::uint16_t kDspReadStatus = 0xE;   // bit 7: a byte waits at 0xA

constexpr std::uint8_t kDspAdc = 0x20;      // direct-mode 8-bit ADC, one byte back
constexpr std::uint8_t kDspResetAnswer = 0xAA;

constexpr std::uint16_t kBases[] = {0x220, 0x240, 0x260, 0x280};

}  // namespace

void initdsp() {
  for (std::uint16_t base : kBases) {
    iobase = base;
    if (portin8(iobase) == 0xFF) continue;   // nothing answers here
    portout8(std::uint16_t(iobase + kDspReset), 1);
    for (ra = 0; ra < 65000; ra = std::uint16_t(ra + 1)) {
    }
    portout8(std::uint16_t(iobase + kDspReset), 0);
    ra = 0;
    while (ra < 65000) {
      if (portin8(std::uint16_t(iobase + kDspReadStatus)) & 0x80) {
        if (portin8(std::uint16_t(iobase + kDspReadData)) == kDspResetAnswer) break;
      }
      ra = std::uint16_t(ra + 1);
    }
    if (ra < 65000) return;
  }
  dos::printf("Sound Blaster not detected\n");
  dos::printf("Hit any key to exit");
  getch();
  dos::exit(1);
}

void dspwrite(std::uint8_t c) {
  while (portin8(std::uint16_t(iobase + kDspWrite)) & 0x80) {
  }
  portout8(std::uint16_t(iobase + kDspWrite), c);
}

std::uint8_t dspread() {
  while (!(portin8(std::uint16_t(iobase + kDspReadStatus)) & 0x80)) {
  }
  return portin8(std::uint16_t(iobase + kDspReadData));
}

void mixerwrite(std::uint8_t addr, std::uint8_t dat) {
  portout8(std::uint16_t(iobase + kMixerIndex), addr);
  portout8(std::uint16_t(iobase + kMixerData), dat);
}

std::uint8_t mixerread(std::uint8_t addr) {
  portout8(std::uint16_t(iobase + kMixerIndex), addr);
  return portin8(std::uint16_t(iobase + kMixerData));
}

// The sample goes in before the index moves, so a reader that sees the new
// index finds its sample in place.
void sampler() {
  dspwrite(kDspAdc);
  std::uint8_t s = dspread();
  std::int16_t o = outbuf;
  indat[o] = s;
  outbuf = std::int16_t((o + 1) & 0xFFF);
}

int getdat() {
  // outbuf moves only in the timer interrupt; sleep until the next one
  while (inbuf == outbuf) irqwait();
  std::int16_t i = inbuf;
  int s = indat[i];
  inbuf = std::int16_t((i + 1) & 0xFFF);
  return s;
}
