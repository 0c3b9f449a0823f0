// The MT-Hell keyboard transmitter: typed text waits in a one-line window
// and goes out one character at a time; F3 gives a tune-up tone.
#include "transmit/mthell.h"

#include <cctype>
#include <cstring>

#include "hw/fm.h"
#include "hw/sb.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "transmit/hell.h"

char pword[80];
int finish;
int mg;

namespace {

int c;   // the last key code read

// The master volume: bits 7..3 of the mixer's left (0x30) and right (0x31)
// registers, 2 dB a step.
void setlevel() {
  std::uint8_t v = std::uint8_t((mg * 4) & 0xF8);
  mixerwrite(0x30, v);
  mixerwrite(0x31, v);
}

void mainscreen(bool aftertuneup) {
  clrscr();
  gotoxy(20, 1);
  dos::printf("M T H E L L    T R A N S M I S S I O N");
  dos::printf("\n<ESC> to return to Main Menu");
  dos::printf("\n<backspace> to correct errors (but be quick!)");
  dos::printf("\nF3 to go into Tune up mode");
  gotoxy(1, 10);
  if (!aftertuneup) {
    mg = (mixerread(0x30) >> 2) & 0x3E;
    dos::printf("Master Gain = -%idB     ", 62 - mg);
  } else {
    mg = mixerread(0x30) >> 2;
    dos::printf("Master Gain = -%idB", 62 - mg);
  }
  morsewind();
}

void showword(bool home) {
  clrscr();
  if (home) gotoxy(1, 1);
  dos::printf("%s", pword);
}

void tuneup() {
  window(1, 1, 80, 25);
  textbackground(0);
  clrscr();
  textcolor(7);
  gotoxy(20, 1);
  dos::printf("Tune Up Routine");
  dos::printf("\n\nKey Left/Right Arrows to ");
  dos::printf("Lower/Raise O/P level");
  dos::printf("\nEsc to finish");
  FM_PLAY_TONE(0, 850, 63);
  for (;;) {
    gotoxy(1, 10);
    dos::printf("Master Gain = -%idB    ", 62 - mg);
    if (!bioskey(1)) continue;
    c = bioskey(0);
    if (c == key::Esc) break;
    if (c == key::Left) {
      mg = (mg - 2) & 0x3E;   // -62 dB wraps round to 0 dB
      setlevel();
    } else if (c == key::Right) {
      mg = (mg + 2) & 0x3E;   // 0 dB wraps round to -62 dB
      setlevel();
    }
  }
  FM_PLAY_TONE(0, 850, 0);
  mainscreen(true);
}

}  // namespace

void morsewind() {
  window(2, 20, 79, 20);
  textbackground(3);
  clrscr();
  textcolor(15);
}

void mthell(int speed) {
  std::memset(pword, 0, sizeof pword);
  finish = 0;
  mainscreen(false);

  while (!finish) {
    // Keys are read only between characters; what came meanwhile waits in
    // the BIOS buffer.
    if (bioskey(1)) {
      do {
        c = bioskey(0);
        int ch = c & 0xFF;
        if (ch == 27) finish = 1;
        if (c == key::F3) tuneup();
        if (ch == 8) {
          std::size_t n = std::strlen(pword);
          if (n > 0) {
            pword[n - 1] = 0;
            showword(true);
          }
          break;   // the keys after a Backspace wait for the next pass
        }
        if (std::strlen(pword) < 78 && ch >= 32 && ch <= 126) {
          std::size_t n = std::strlen(pword);
          pword[n] = char(ch);
          pword[n + 1] = 0;
          showword(true);
        }
      } while (kbhit());
    }
    if (!pword[0]) mthellsend(99, std::int16_t(speed));
    if (pword[0] && !finish) {
      mthellsend(std::int16_t(std::toupper(static_cast<unsigned char>(pword[0]))), std::int16_t(speed));
      std::memmove(pword, pword + 1, std::strlen(pword));   // the terminator moves too
      showword(false);
    }
  }

  window(1, 1, 80, 25);
  textbackground(0);
  clrscr();
  textcolor(7);
  dos::printf("Screen returned to normal");
}
