// The CW ident: "DE " and the call sign in Morse, 850 Hz keyed on FM channel 0.
#include "transmit/cwid.h"

#include <cstring>

#include "hw/fm.h"
#include "platform/dos.h"
#include "settings/settings.h"

// Indexed by the character code less 44 (","). With n = length, bits n-1
// down to 0 of letts are the elements in sending order: 1 a dash, 0 a dot.
constexpr std::int16_t length[47] = {
    6,   // ,   --..--
    0,   // -   no code
    6,   // .   .-.-.-
    5,   // /   -..-.
    5,   // 0   -----
    5,   // 1   .----
    5,   // 2   ..---
    5,   // 3   ...--
    5,   // 4   ....-
    5,   // 5   .....
    5,   // 6   -....
    5,   // 7   --...
    5,   // 8   ---..
    5,   // 9   ----.
    6,   // :   ...-.-
    5,   // ;   .-.-.
    6,   // <   -....-
    5,   // =   -...-
    6,   // >   .-.--.
    6,   // ?   ..--..
    0,   // @   no code
    2,   // A   .-
    4,   // B   -...
    4,   // C   -.-.
    3,   // D   -..
    1,   // E   .
    4,   // F   ..-.
    3,   // G   --.
    4,   // H   ....
    2,   // I   ..
    4,   // J   .---
    3,   // K   -.-
    4,   // L   .-..
    2,   // M   --
    2,   // N   -.
    3,   // O   ---
    4,   // P   .--.
    4,   // Q   --.-
    3,   // R   .-.
    3,   // S   ...
    1,   // T   -
    3,   // U   ..-
    4,   // V   ...-
    3,   // W   .--
    4,   // X   -..-
    4,   // Y   -.--
    4,   // Z   --..
};

constexpr std::uint8_t letts[47] = {
    0x33,   // ,
    0x00,   // -
    0x15,   // .
    0x12,   // /
    0x1F,   // 0
    0x0F,   // 1
    0x07,   // 2
    0x03,   // 3
    0x01,   // 4
    0x00,   // 5
    0x10,   // 6
    0x18,   // 7
    0x1C,   // 8
    0x1E,   // 9
    0x05,   // :
    0x0A,   // ;
    0x21,   // <
    0x11,   // =
    0x16,   // >
    0x0C,   // ?
    0x00,   // @
    0x01,   // A
    0x08,   // B
    0x0A,   // C
    0x04,   // D
    0x00,   // E
    0x02,   // F
    0x06,   // G
    0x00,   // H
    0x00,   // I
    0x07,   // J
    0x05,   // K
    0x04,   // L
    0x03,   // M
    0x02,   // N
    0x07,   // O
    0x06,   // P
    0x0D,   // Q
    0x02,   // R
    0x00,   // S
    0x01,   // T
    0x01,   // U
    0x01,   // V
    0x03,   // W
    0x09,   // X
    0x0B,   // Y
    0x0C,   // Z
};

char cs[14];

namespace {

// One element: keyed on from the off state, so each starts with a fresh
// attack; then the element gap with the tone off.
void element(unsigned ms) {
  FM_PLAY_TONE(0, 850, 63);
  delay(ms);
  FM_STOP_TONE(0);
  delay(67);
}

}  // namespace

void cwid() {
  std::strcpy(cs, "DE ");
  // A call sign holds 9 characters at most; a longer or unterminated one
  // from a hand-edited settings file is cut there.
  std::size_t n = 3;
  for (std::size_t k = 0; k < 9 && k < sizeof callsign && callsign[k]; ++k) cs[n++] = callsign[k];
  cs[n] = 0;

  std::int16_t len = std::int16_t(std::strlen(cs));
  for (std::int16_t k = 1; k <= len; ++k) {
    char c = cs[k - 1];
    if (c == ' ') {
      delay(400);
      continue;
    }
    if (c >= 0x2C && c <= 0x5A) {
      for (std::int16_t i = length[c - 44]; i >= 1; --i) element((letts[c - 44] >> (i - 1)) & 1 ? 200 : 67);
    }
    delay(200);   // the character gap, also for a character without code
  }
}
