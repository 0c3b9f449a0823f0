#include "receive/panel.h"

#include <cstdint>
#include <cstdio>

#include "platform/graphics.h"
#include "receive/waterfall.h"
#include "settings/settings.h"

float binsize;
char opstring[80];

namespace {

// The run time's ltoa, radix 10.
char* ltoa(std::int32_t value, char* s) {
  std::snprintf(s, 16, "%ld", long(value));
  return s;
}

void line(int x, int y) { outtextxy(x, y, opstring); }

}  // namespace

void printsettings() {
  // The effective rate and the bin at half of it, in the 16-bit arithmetic
  // of the settings themselves.
  const std::int16_t R = std::int16_t(basesamplerate / decim);
  const std::int16_t H = std::int16_t(nsamples / 2);
  char num[16];

  setviewport(0, 300, 639, 479, 1);
  clearviewport();
  setcolor(15);

  std::snprintf(opstring, sizeof opstring, "   SB16 Sampling Rate = %i Hz", basesamplerate);
  line(0, 10);
  std::snprintf(opstring, sizeof opstring, "   Decimation Factor = %i ", decim);
  line(0, 20);
  // A window type of a hand-edited file formats nothing: the line above
  // shows again.
  if (windowtype == 1) std::snprintf(opstring, sizeof opstring, "   Window Type = None");
  if (windowtype == 2) std::snprintf(opstring, sizeof opstring, "   Window Type = Hanning");
  if (windowtype == 3) std::snprintf(opstring, sizeof opstring, "   Windowtype = Blackman-Harris");
  line(0, 30);
  if (lg == 1) std::snprintf(opstring, sizeof opstring, "   Intensity Conversion is Log.");
  else std::snprintf(opstring, sizeof opstring, "   Intensity Conversion is Linear");
  line(0, 40);
  std::snprintf(opstring, sizeof opstring, "   Number of Samples = %i", nsamples);
  line(0, 50);
  std::snprintf(opstring, sizeof opstring, "   Samplerate = %i Hz", R);
  line(0, 60);
  std::snprintf(opstring, sizeof opstring, "   Span = %i Hz", R / 2);
  line(0, 70);
  binsize = float(R) / float(nsamples);
  std::snprintf(opstring, sizeof opstring, "   Binsize = %6.1f Hz", double(binsize));
  line(0, 80);
  if (lg == 1) {
    std::snprintf(opstring, sizeof opstring, "   Log mode slope = %4.2f", double(logslope));
    line(0, 90);
    outtextxy(0, 100, "F2 to raise and F3 to lower");
    std::snprintf(opstring, sizeof opstring, "   Log mode BG = %4.2f", double(logbg));
    line(0, 120);
    outtextxy(0, 130, "F4 to raise and F5 to lower");
  } else {
    std::snprintf(opstring, sizeof opstring, "   Linear mode slope = %8.6f", double(slope));
    line(0, 90);
    outtextxy(0, 100, "F6 to raise and F7 to lower");
    std::snprintf(opstring, sizeof opstring, "   Linear mode BG = %4.2f", double(bg));
    line(0, 120);
    outtextxy(0, 130, "F8 to raise and F9 to lower");
  }
  outtextxy(0, 150, "Press ESC to exit");

  outtextxy(300, 10, "G/g to toggle greys/colours");
  outtextxy(300, 20, "L/l to toggle Log/Lin Response");
  outtextxy(300, 30, "+ to increase No. of Samples");
  outtextxy(300, 40, "- to decrease No. of Samples");
  outtextxy(300, 60, "D/d to toggle display range");
  outtextxy(300, 70, "W/w to toggle Window Type");
  outtextxy(300, 80, "A/a to toggle array factor");
  std::snprintf(opstring, sizeof opstring, "   Array Factor = %i", arrayfac);
  line(300, 90);
  outtextxy(300, 100, "U/u to toggle Vert. Scan Dir.");
  if (dispupdown == 0) outtextxy(300, 110, "   Scanning Bot. to Top");
  else outtextxy(300, 110, "   Scanning Top to Bot.");
  outtextxy(300, 130, "F10 to save picture");

  // Each bar is 21 rows; the next one covers all but its top 10, so each
  // colour shows as a 10-row band. The last bar falls below the panel.
  for (int i = 0; i <= 15; ++i) {
    setcolor(i);
    setfillstyle(SOLID_FILL, i);
    bar(610, 30 + 10 * i, 630, 50 + 10 * i);
  }

  // The scale: the frequencies of bins botty + 256 and botty, rounded down
  // to a whole per cent of the span.
  setviewport(600, 0, 639, 289, 1);
  clearviewport();
  setcolor(15);
  std::int32_t top;
  if (botty + 255 < H) top = (std::int32_t(botty + 256) * 100 / H) * R / 2 / 100;
  else top = R / 2;
  std::int32_t bottom;
  if (botty == 1) bottom = 0;
  else bottom = (std::int32_t(botty) * 100 / H) * R / 2 / 100;
  outtextxy(1, dispupdown == 0 ? 0 : 269, ltoa(top, num));
  outtextxy(1, dispupdown == 0 ? 269 : 0, ltoa(bottom, num));

  setviewport(0, 0, 639, 289, 1);
}
