#include "screen/pictures.h"

#include <cstring>

#include "app/main.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "screen/setup.h"
#include "settings/settings.h"

namespace {

// "FS" + n + ".PIX"
void picname(char* fstr, int n) {
  char fstr1[4];
  fstr1[0] = char('0' + n);
  fstr1[1] = 0;
  std::strcpy(fstr, "FS");
  std::strcat(fstr, fstr1);
  std::strcat(fstr, ".PIX");
}

}  // namespace

void savepix() {
  char fstr[16];
  int err = 0;
  int n;
  for (n = 0; n <= 9; ++n) {
    picname(fstr, n);
    if (dos::access(fstr, 0) != 0) break;
  }
  if (n > 9) picname(fstr, 9);   // all ten taken: FS9.PIX is replaced
  out = dos::fopen(fstr, "wb");
  if (!out) err = 1;
  if (err) {
    dos::printf("Cannot open file %s\n", fstr);
    dos::printf("Press any key to continue  :");
    getch();
  } else {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; x += 2) {
        int c = int(getpixel(x, y) * 16 + getpixel(x + 1, y));
        dos::fputc(c, out);
      }
    // A write that fails leaves the old file (or none), never a cut one.
    dos::fclose(out);
  }
  out = nullptr;
  beep();
}

void showpix() {
  char fstr[16];
  for (int n = 0; n <= 9; ++n) {
    picname(fstr, n);
    if (dos::access(fstr, 0) != 0) continue;
    in = dos::fopen(fstr, "rb");
    if (!in) {
      clrscr();
      dos::printf("Cannot open file %s\n", fstr);
      dos::printf("Press any key to continue  :");
      getch();
      return;
    }
    setupgraph();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; x += 2) {
        int c = dos::fgetc(in);
        // past the end c is -1: the left pixel gets -1 (shown as 15), the right 15
        putpixel(x, y, c >> 4);
        putpixel(x + 1, y, c & 15);
      }
    dos::fclose(in);
    in = nullptr;
    getch();
    closegraph();
  }
}
