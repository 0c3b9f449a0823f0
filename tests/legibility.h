// Reading our own MT-Hell off the waterfall, measured: a text is sent by the
// system's sender into the TX audio, played into the sound card (with white
// noise if asked) and drawn by the system's waterfall column by column; each
// glyph cell is then read as a reader would, by which of the font's glyphs
// its 5 x 5 dot intensities resemble most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace legibility {

// A transmission: the TX audio at the FM chip's rate, and the machine time
// at which each character of the text began.
struct Sent {
  std::string text;
  int speed = 1;
  std::vector<std::int16_t> audio;    // 49716 samples a second
  std::vector<std::uint64_t> start;   // one a character of text
  double tone_amplitude = 0;          // of a full-level tone, in [0, 1)
};

// Sends `text` at `speed` (1 fast, 2 slow, 3 very slow) after a second of
// silence, as menu items 5 to 7 do, and a second of silence after it.
Sent transmit(const std::string& text, int speed);

// Receiver settings: the waterfall in log mode with zero frequency at the
// bottom; botty follows from N so that 850 to 1010 Hz is on the screen.
struct Setting {
  int nsamples = 512;
  int windowtype = 2;   // 1 none, 2 Hanning, 3 Blackman-Harris
  int arrayfac = 4;
  float logbg = 9.0f;
  float logslope = 2.8f;
};

struct Score {
  int cells = 0;   // glyphs sent
  int right = 0;   // read as themselves
  double share() const { return cells ? double(right) / cells : 0; }
};

// The transmission heard with a full-level tone at 0.1 of full scale and,
// when `noisy`, white Gaussian noise 10 dB stronger in 0..2.5 kHz (the band
// the card's 5013 samples a second hold), from a fixed seed. Runs in the
// working directory, where DEFAULT.TXT is written.
Score receive(const Sent& sent, const Setting& s, bool noisy, std::uint32_t seed = 1);

std::string describe(const Setting& s);

// The text every measurement sends.
inline const char* kText = "CQ DE G4XYZ PSE K 599 73 TU";

}  // namespace legibility
