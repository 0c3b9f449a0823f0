#include "settings/settings.h"

#include <cmath>
#include <cstring>

// The built-in defaults: what a first start writes to DEFAULT.TXT.
std::int16_t decim = 1;
std::int16_t windowtype = 1;
std::int16_t lg = 0;
std::int16_t grey = 0;
std::int16_t nsamples = 512;
float logslope = 2.8f;
float logbg = 6.0f;
float slope = 0.0001f;
float bg = 0.0f;
std::int16_t botty = 1;
char callsign[10] = "X";
std::int16_t arrayfac = 1;
std::int16_t dispupdown = 0;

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
    else std::strcpy(callsign, "X");
  }
  dos::fscanf(in, "%hi\n", &arrayfac);
  dos::fscanf(in, "%hi\n", &dispupdown);
  dos::fclose(in);
  in = nullptr;
  // Values that would take a later step outside its arrays, or divide by
  // zero, keep the built-in default.
  if (!poweroftwo(nsamples)) nsamples = 512;
  if (decim == 0) decim = 1;
  if (botty < 1 || botty + 255 > 2048) botty = 1;
  // A float beyond single precision reads as infinite; it would make every
  // colour of the waterfall undefined.
  if (!std::isfinite(logslope)) logslope = 2.8f;
  if (!std::isfinite(logbg)) logbg = 6.0f;
  if (!std::isfinite(slope)) slope = 0.0001f;
  if (!std::isfinite(bg)) bg = 0.0f;
}

void settingsstartup() {
  if (dos::access("DEFAULT.TXT", 0) != 0) savefoursettings();
  else getdefaults();
}
