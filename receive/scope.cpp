#include "receive/scope.h"

#include <cstdio>

#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "receive/fft.h"
#include "screen/setup.h"

int mgain;   // microphone level as 2 L: 62 is 0 dB, 0 is -62 dB

namespace {
int l;   // the sample just taken: the y of the next trace point
}  // namespace

void grapho() {
  char str[50];
  int cont;
  unsigned char mix;
  int i;
  int c;

  reset_fft();
  setupgraph();
  outbuf = 0;
  inbuf = 0;
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, sampler);
  cont = 0;

  do {
    cleardevice();
    outtextxy(10, 330, "Key left and right arrows to alter I/P level");
    outtextxy(10, 340, "Key F3 to toggle SB16 AGC on/off");
    outtextxy(10, 350, "ESC to exit");
    // SB16 mixer: register index at base + 4, data at base + 5
    portout8(std::uint16_t(iobase + 4), 0x3A);
    mgain = (portin8(std::uint16_t(iobase + 5)) >> 2) & 0x3E;
    std::snprintf(str, sizeof str, "MIC    Volume   -%2udB", unsigned(62 - mgain));
    outtextxy(40, 370, str);
    portout8(std::uint16_t(iobase + 4), 0x43);
    if (portin8(std::uint16_t(iobase + 5)) & 1) outtextxy(40, 380, "AGC is OFF");
    else outtextxy(40, 380, "AGC is ON");

    moveto(0, 127);
    lineto(639, 127);
    moveto(0, 255);
    lineto(0, 0);

    // The raw sample is the row: 0 at the top, 255 at the bottom.
    for (i = 0; i <= 639; ++i) {
      l = getdat();
      lineto(i, l);
      if (bioskey(1)) {
        c = bioskey(0);
        switch (c) {
          case key::Esc:   // the sweep is finished first
            cont = 1;
            break;
          case key::F3:   // bit 0 set is AGC off; the rest written as 0
            mix = std::uint8_t((mixerread(0x43) & 1) ^ 1);
            mixerwrite(0x43, mix);
            break;
          case key::Left:   // the level wraps from -62 dB to 0 dB
            mgain = (mgain - 2) & 0x3E;
            portout8(std::uint16_t(iobase + 4), 0x3A);
            portout8(std::uint16_t(iobase + 5), std::uint8_t((mgain << 2) & 0xF8));
            break;
          case key::Right:   // and from 0 dB to -62 dB
            mgain = (mgain + 2) & 0x3E;
            portout8(std::uint16_t(iobase + 4), 0x3A);
            portout8(std::uint16_t(iobase + 5), std::uint8_t((mgain << 2) & 0xF8));
            break;
          default:
            break;
        }
      }
    }
  } while (cont == 0);

  closegraph();
  RESETTIMER();
}
