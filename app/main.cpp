/*
 * Brings up the FFT state, the sound card and the FM chip, asks for a call sign if the current one
 * is exactly X, then loops on a menu. Each pass prints the choices, reads a number and calls the
 * matching display or transmit routine, whose return leads back to the menu. A number outside 1 to
 * 8 beeps and redraws; choice 8 resets the timer and exits.
 */
#include "app/main.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "hw/fm.h"
#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "receive/fft.h"
#include "receive/scope.h"
#include "receive/waterfall.h"
#include "screen/pictures.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "transmit/cwid.h"
#include "transmit/mthell.h"

char clearit;

void beep() {
  sound(500);
  delay(200);
  nosound();
}

namespace {

bool validcall(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '/';
}

void callsignprompt() {
  std::int16_t i;
  std::int16_t j;
  char c;
  // A word longer than the 10-byte field is read aside and refused.
  char word[128];
  // i is the refusal flag: a word over 9 characters sets it and skips the character check, a bad
  // character ends the check, and either one asks again on a cleared screen.
  do {
    i = 0;
    clrscr();
    gotoxy(10, 20);
    dos::printf("Input Call Sign (figs, Lets or '/')     :");
    dos::scanf("%127s", word);
    std::int16_t n = std::int16_t(std::strlen(word));
    if (n > 9) i = 1;
    for (j = 1; j <= n && !i; ++j) {
      c = char(std::toupper(static_cast<unsigned char>(word[j - 1])));
      word[j - 1] = c;
      if (!validcall(c)) i = 1;
    }
  } while (i);
  // Only words of at most 9 characters get here, so the terminator still fits the field.
  std::strcpy(callsign, word);
  savefoursettings();
}

void showmenu() {
  clrscr();
  gotoxy(20, 1);
  dos::printf("M U L T I T O N E   H E L L S C H R E I B E R ");
  dos::printf("\n\nDo You Want :");
  dos::printf("\n1. Scope Display.");
  dos::printf("\n2. Spectrum Display after FFT - Waterfall");
  dos::printf("\n3. Show saved screens");
  dos::printf("\n4. Send CW Ident");
  dos::printf("\n5. Send MTHell (Fast)");
  dos::printf("\n6. Send MTHell (Slow)");
  dos::printf("\n7. Send MTHell (Very Slow)");
  dos::printf("\n8. Exit Program. \n\n");
  dos::printf("Enter n <ret> :");
}

}  // namespace

namespace app {

void main() {
  // the system's own colours, before anything else
  static const signed char colours[16] = {0, 8, 1, 9, 25, 5, 12, 4, 36, 52, 38, 26, 22, 62, 55, 63};
  newpalette.size = 16;
  for (int k = 0; k < 16; ++k) newpalette.colors[k] = colours[k];

  reset_fft();
  // Must precede the mixer writes: it finds iobase, from which they form their ports.
  initdsp();
  fm_setup();
  mixerwrite(0x34, 0xD0);   // FM left, -10 dB
  mixerwrite(0x35, 0xD0);   // FM right
  mixerwrite(0x30, 0xD0);   // master left
  mixerwrite(0x31, 0xD0);   // master right
  reset_fft();
  if (std::strcmp(callsign, "X") == 0) callsignprompt();

  for (;;) {
    clearit = 0;
    showmenu();
    std::int16_t i = 0;
    if (dos::scanf("%hi", &i) != 1) {
      // no number: what was typed on that line goes
      dos::flushin();
      i = 0;
    }
    if (i >= 1 && i <= 8) clearit = 1;
    if (!clearit) {
      beep();
      continue;
    }
    switch (i) {
      case 1: grapho(); break;
      case 2: fourier(); break;
      case 3: showpix(); break;
      case 4: cwid(); break;
      case 5: mthell(1); break;
      case 6: mthell(2); break;
      case 7: mthell(3); break;
      case 8:
        RESETTIMER();
        dos::exit(0);
    }
  }
}

}  // namespace app
