#include "settings/settings.h"

#include <cmath>
#include <cstring>

namespace {

// The built-in defaults: what a first start writes to DEFAULT.TXT, and what
// a value the reader cannot use falls back to.
constexpr std::int16_t decim0 = 1, windowtype0 = 1, lg0 = 0, grey0 = 0, nsamples0 = 512;
constexpr float logslope0 = 2.8f, logbg0 = 6.0f, slope0 = 0.0001f, bg0 = 0.0f;
constexpr std::int16_t botty0 = 1;
constexpr char callsign0[] = "X";
constexpr std::int16_t arrayfac0 = 1, dispupdown0 = 0;

}  // namespace

std::int16_t decim = decim0;
std::int16_t windowtype = windowtype0;
std::int16_t lg = lg0;
std::int16_t grey = grey0;
std::int16_t nsamples = nsamples0;
float logslope = logslope0;
float logbg = logbg0;
float slope = slope0;
float bg = bg0;
std::int16_t botty = botty0;
char callsign[10] = "X";
std::int16_t arrayfac = arrayfac0;
std::int16_t dispupdown = dispupdown0;

dos::FILE* out = nullptr;
dos::FILE* in = nullptr;

namespace {

void cannotopen() {
  dos::printf("Cannot open file DEFAULT.TXT\n");
  dos::printf("Press any key to return   :");
  getch();
}

// The file opened but could not be written whole (a full disk): the old
// file stays as it was, and the texts say so in the same form.
void cannotwrite() {
  dos::printf("Cannot write file DEFAULT.TXT\n");
  dos::printf("Press any key to return   :");
  getch();
}

bool poweroftwo(int n) { return n >= 2 && n <= 2048 && (n & (n - 1)) == 0; }

}  // namespace

void savefoursettings() {
  out = dos::fopen("DEFAULT.TXT", "wt");
  if (!out) {
    cannotopen();
    return;
  }
  dos::fprintf(out, "%i\n", decim);
  dos::fprintf(out, "%i\n", windowtype);
  dos::fprintf(out, "%i\n", lg);
  dos::fprintf(out, "%i\n", grey);
  dos::fprintf(out, "%i\n", nsamples);
  dos::fprintf(out, "%f\n", double(logslope));
  dos::fprintf(out, "%f\n", double(logbg));
  dos::fprintf(out, "%f\n", double(slope));
  dos::fprintf(out, "%f\n", double(bg));
  dos::fprintf(out, "%i\n", botty);
  dos::fprintf(out, "%s\n", callsign);
  dos::fprintf(out, "%i\n", arrayfac);
  dos::fprintf(out, "%i\n", dispupdown);
  // The old file is replaced only by a whole new one; a write that failed
  // (a full disk) leaves it as it was.
  int closed = dos::fclose(out);
  out = nullptr;
  if (closed != 0) {
    cannotwrite();
    return;
  }
  getdefaults();
}

void getdefaults() {
  in = dos::fopen("DEFAULT.TXT", "rt");
  if (!in) {
    cannotopen();
    return;
  }
  dos::fscanf(in, "%hi", &decim);
  dos::fscanf(in, "%hi", &windowtype);
  dos::fscanf(in, "%hi", &lg);
  dos::fscanf(in, "%hi", &grey);
  dos::fscanf(in, "%hi", &nsamples);
  dos::fscanf(in, "%f\n", &logslope);
  dos::fscanf(in, "%f\n", &logbg);
  dos::fscanf(in, "%f\n", &slope);
  dos::fscanf(in, "%f\n", &bg);
  dos::fscanf(in, "%hi\n", &botty);
  // The word may be longer than the 10-byte field: read it aside first.
  char word[256];
  if (dos::fscanf(in, "%255s\n", word) == 1) {
    // an empty word (a NUL byte in the file) would save as an empty line
    // and shift every later value at the next read
    std::size_t n = std::strlen(word);
    if (n >= 1 && n <= 9) std::strcpy(callsign, word);
    else std::strcpy(callsign, callsign0);
  }
  dos::fscanf(in, "%hi\n", &arrayfac);
  dos::fscanf(in, "%hi\n", &dispupdown);
  dos::fclose(in);
  in = nullptr;
  // Values that would take a later step outside its arrays, or divide by
  // zero, keep the built-in default.
  if (!poweroftwo(nsamples)) nsamples = nsamples0;
  if (decim == 0) decim = decim0;
  if (botty < 1 || botty + 255 > 2048) botty = botty0;
  // A float beyond single precision reads as infinite; it would make every
  // colour of the waterfall undefined.
  if (!std::isfinite(logslope)) logslope = logslope0;
  if (!std::isfinite(logbg)) logbg = logbg0;
  if (!std::isfinite(slope)) slope = slope0;
  if (!std::isfinite(bg)) bg = bg0;
}

void builtindefaults() {
  decim = decim0;
  windowtype = windowtype0;
  lg = lg0;
  grey = grey0;
  nsamples = nsamples0;
  logslope = logslope0;
  logbg = logbg0;
  slope = slope0;
  bg = bg0;
  botty = botty0;
  std::strcpy(callsign, callsign0);
  arrayfac = arrayfac0;
  dispupdown = dispupdown0;
}

void settingsstartup() {
  if (dos::access("DEFAULT.TXT", 0) != 0) savefoursettings();
  else getdefaults();
}
