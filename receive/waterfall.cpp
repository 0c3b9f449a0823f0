#include "receive/waterfall.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "receive/fft.h"
#include "receive/panel.h"
#include "screen/pictures.h"
#include "screen/setup.h"
#include "settings/settings.h"

float rms;             // intensity of the bin being drawn
int basesamplerate;    // what the panel shows as the capture rate

// A bin's colour from the square of its modulus over the frame length
// (t1 * t1 + t2 * t2), by the linear or the log rule; leaves the bin's
// intensity in rms.
static int colourrule(float sq) {
  rms = float(std::sqrt(double(sq)) * 50000.0);
  if (lg == 1) {
    // below 1.0 no logarithm: the bin shows as 1.0 itself, colour 1
    if (rms < 1.0f) {
      rms = 1.0f;
    } else {
      rms = float((std::log(double(rms)) - logbg) * logslope);
      if (rms < 0) rms = 0;
    }
  } else {
    rms = slope * rms - bg;
  }
  if (rms < 0) rms = 0;
  return rms >= 15.0f ? 15 : int(rms);
}

// With a rising slope the rule only climbs with the square (every step
// rounds monotonically: the square root, the logarithm of a float, the
// products), so the colours are fixed by the squares where each of them
// begins, found once per setting from the rule itself: 15 comparisons a
// bin instead of a square root and a logarithm.
static float colourstart[16];   // the least square of colour k or more; NaN: none
static float logfloor;          // log rule: the least square that takes a logarithm
static int colourstable;        // 1: the starts hold for the settings they were found for
static std::uint32_t startsettings[5] = {0xFFFFFFFF};   // lg, logbg, logslope, slope, bg as bits

static void settingbits(std::uint32_t out[5]) {
  out[0] = std::uint32_t(std::uint16_t(lg));
  std::memcpy(&out[1], &logbg, 4);
  std::memcpy(&out[2], &logslope, 4);
  std::memcpy(&out[3], &slope, 4);
  std::memcpy(&out[4], &bg, 4);
}

static float floatof(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The least non-negative float from lo up whose colour is at least k, or
// NaN when none is.
static float leastwith(std::uint32_t lo, int k) {
  std::uint32_t hi = 0x7F800000;   // infinity
  if (colourrule(floatof(hi)) < k) return std::nanf("");
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (colourrule(floatof(mid)) >= k) hi = mid;
    else lo = mid + 1;
  }
  return floatof(lo);
}

static void findcolourstarts() {
  float keep = rms;
  settingbits(startsettings);
  colourstable = lg == 1 ? logslope > 0 && std::isfinite(logbg) && std::isfinite(logslope)
                         : slope > 0 && std::isfinite(slope) && std::isfinite(bg);
  if (colourstable) {
    std::uint32_t lo = 0;
    logfloor = 0;
    if (lg == 1) {
      // the least square whose intensity is 1.0 or more
      std::uint32_t hi = 0x7F800000;
      while (lo < hi) {
        std::uint32_t mid = lo + (hi - lo) / 2;
        if (float(std::sqrt(double(floatof(mid))) * 50000.0) >= 1.0f) hi = mid;
        else lo = mid + 1;
      }
      logfloor = floatof(lo);
    }
    for (int k = 1; k <= 15; ++k) colourstart[k] = leastwith(lo, k);
  }
  rms = keep;
}

int bincolour(float sq) {
  std::uint32_t now[5];
  settingbits(now);
  if (std::memcmp(now, startsettings, sizeof now) != 0) findcolourstarts();
  // a NaN, an infinity, a falling slope: the rule itself
  if (!colourstable || !(sq <= 3.4028235e38f)) return colourrule(sq);
  if (lg == 1 && sq < logfloor) return 1;
  int c = 0;
  for (int k = 1; k <= 15; ++k) c += sq >= colourstart[k];
  return c;
}

void spectrumcolumn(int lc) {
  int step1, step2;    // pixels a bin, and the offset of this bin's segment
  int i;
  float nsf, t1, t2;
  int colref = 15;
  // The column as it will stand on the screen, top first: every segment's
  // colour is known before one call draws them all. At most 256 bins of
  // 256 pixels, for the shortest frame.
  static unsigned char column[256 * 256];
  int top;             // screen row of column[0]

  readadc2(nsamples, arrayfac);
  // 256 bins fill 256 rows; a short frame has fewer bins below half the
  // rate, each drawn taller
  if (nsamples >= 512) step1 = 1;
  else step1 = 256 / (nsamples / 2);
  nsf = float(nsamples);
  fft();

  // bin botty is at the bottom (rows 256 up), or at the top (rows 0 down)
  top = dispupdown == 0 ? 256 - 255 * step1 : 0;
  for (i = botty; i <= botty + 255; ++i) {
    t1 = dat[2 * i - 1] / nsf;
    t2 = dat[2 * i] / nsf;
    // the last bin by the rule itself, which leaves its intensity in rms
    colref = i < botty + 255 ? bincolour(t1 * t1 + t2 * t2) : colourrule(t1 * t1 + t2 * t2);
    step2 = (i - botty) * step1;
    int first = dispupdown == 0 ? 256 - step2 : step2;
    std::memset(&column[first - top], colref, std::size_t(step1));
  }
  putcolumn(lc, top, column, 256 * step1);
  // where the last segment's line would have left the position and colour
  step2 = 255 * step1;
  moveto(lc, (dispupdown == 0 ? 256 - step2 : step2) + step1 - 1);
  setcolor(colref);
}

void fourier() {
  int lc, lc1;         // drawing column, and the erase cursor 40 ahead of it
  int c, cont;
  struct time t;
  int tflag;           // 1 once this ten-second mark is drawn
  char tstri[10];

  reset_fft();
  basesamplerate = 5000;
  GRABTIMER();
  SETTIMERHANDLER(0, 5000, sampler);
  lc = 0;
  lc1 = 40;
  tflag = 0;
  cont = 0;
  setupgraph();
  printsettings();
  setcolor(15);

  while (cont == 0) {
    spectrumcolumn(lc);

    lc += 1;
    if (lc >= 580) lc = 0;

    // A tick at the first column that sees each ten-second mark of the
    // clock, and hours and minutes under the full minute.
    gettime(&t);
    if (t.ti_sec % 10 != 0) {
      tflag = 0;
    } else if (tflag == 0) {
      setcolor(15);
      moveto(lc, 267);
      lineto(lc, 273);
      if (t.ti_sec == 0) {
        std::snprintf(tstri, sizeof tstri, "%2d:%2d", t.ti_hour, t.ti_min);
        outtextxy(lc, 280, tstri);
      }
      tflag = 1;
    }

    // The strip is cleared one minute label's width ahead of the drawing.
    lc1 += 1;
    if (lc1 >= 580) lc1 = 0;
    setcolor(0);
    moveto(lc1, 267);
    lineto(lc1, 289);

    if (bioskey(1)) {
      c = bioskey(0);
      switch (c) {
        case key::Esc:   // leave after this column
          cont = 1;
          break;
        case key::Minus:
        case key::KpMinus:
          nsamples = std::int16_t(nsamples / 2);
          if (nsamples < 32) nsamples = 32;
          botty = 1;
          savefoursettings();
          getdefaults();
          printsettings();
          reset_fft();
          break;
        case key::Plus:
        case key::KpPlus:
          nsamples = std::int16_t(nsamples * 2);
          if (nsamples > 2048) nsamples = 2048;
          savefoursettings();
          getdefaults();
          printsettings();
          reset_fft();
          break;
        case key::W:
        case key::w:
          windowtype = std::int16_t(windowtype + 1);
          if (windowtype > 3) windowtype = 1;
          savefoursettings();
          printsettings();
          reset_fft();
          break;
        case key::U:
        case key::u:
          dispupdown = std::int16_t(dispupdown ^ 1);
          printsettings();
          break;
        case key::A:
        case key::a:
          arrayfac = std::int16_t(arrayfac + 1);
          if (arrayfac > 4) arrayfac = 1;
          savefoursettings();
          printsettings();
          break;
        case key::D:   // the new band starts on the last bin of the old
        case key::d:
          botty = std::int16_t(botty + 255);
          if (botty >= nsamples / 2 - 255) botty = 1;
          savefoursettings();
          printsettings();
          break;
        case key::G:   // 0 and -1 alternate
        case key::g:
          grey = std::int16_t(~grey);
          if (grey == -1) {
            greypal();
          } else {
            // only a new mode set brings the standard colour registers back
            setupgraph();
            printsettings();
          }
          savefoursettings();
          break;
        case key::L:
        case key::l:
          lg = std::int16_t(lg ^ 1);
          printsettings();
          break;
        // The limits are tested before the step, so a value may end one
        // step beyond its limit.
        case key::F2:
          if (logslope < 10.0) {
            logslope = float(logslope + 0.5);
            printsettings();
          }
          break;
        case key::F3:
          if (logslope > 0) {
            logslope = float(logslope - 0.5);
            printsettings();
          }
          break;
        case key::F4:
          if (logbg < 15.0) {
            logbg = float(logbg + 0.5);
            printsettings();
          }
          break;
        case key::F5:
          if (logbg > 0) {
            logbg = float(logbg - 0.5);
            printsettings();
          }
          break;
        case key::F6:
          if (slope < 0.002) {
            slope = float(slope + 0.00005);
            printsettings();
          }
          break;
        case key::F7:
          if (slope > 0.00001) {
            slope = float(slope - 0.00005);
            printsettings();
          }
          break;
        case key::F8:
          if (bg < 10.0) {
            bg = float(bg + 0.5);
            printsettings();
          }
          break;
        case key::F9:
          if (bg > 0) {
            bg = float(bg - 0.5);
            printsettings();
          }
          break;
        case key::F10:
          savepix();
          break;
        default:
          break;
      }
    }
  }

  RESETTIMER();
  closegraph();
  savefoursettings();
}
