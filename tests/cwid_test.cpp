// The CW ident, checked at the FM chip's ports: elements, gaps, pitch.
#include <cmath>
#include <cstring>

#include "hw/fm.h"
#include "settings/settings.h"
#include "tests/fm_trace.h"
#include "tests/helpers.h"
#include "transmit/cwid.h"

using namespace testing_hw;

namespace {

// The keying as text: "." a 67 ms element, "-" a 200 ms one; a gap other
// than the 67 ms element gap is written as its length in brackets. Lengths
// are the waits, the tone generator's register writes taken off.
std::string keying(const std::vector<FmEvent>& ev) {
  std::string s;
  for (std::size_t i = 0; i + 1 < ev.size(); ++i) {
    long ms = std::lround(clocks_ms(ev[i + 1].t - ev[i].t) - 0.2);
    if (ev[i].keyon) {
      s += ms == 67 ? "." : ms == 200 ? "-" : "<" + std::to_string(ms) + ">";
    } else if (ms != 67) {
      s += "(" + std::to_string(ms) + ")";
    }
  }
  return s;
}

class Ident : public SoundFixture {
 protected:
  ~Ident() override { std::strcpy(callsign, "X"); }

  // Sends the ident of `call`; the time it took in waits alone.
  double ident(const char* call, std::size_t n) {
    std::memset(callsign, 0, sizeof callsign);
    std::memcpy(callsign, call, n);
    return waits_ms([] { cwid(); });
  }
};

}  // namespace

TEST(MorseTable, PatternsAreTheInternationalCodes) {
  // elements first to last, by character from "," to "Z"; "-" and "@" have none
  const char* want[47] = {"--..--", "",      ".-.-.-", "-..-.",  "-----",  ".----",  "..---",  "...--",
                          "....-",  ".....", "-....",  "--...",  "---..",  "----.",  "...-.-", ".-.-.",
                          "-....-", "-...-", ".-.--.", "..--..", "",       ".-",     "-...",   "-.-.",
                          "-..",    ".",     "..-.",   "--.",    "....",   "..",     ".---",   "-.-",
                          ".-..",   "--",    "-.",     "---",    ".--.",   "--.-",   ".-.",    "...",
                          "-",      "..-",   "...-",   ".--",    "-..-",   "-.--",   "--.."};
  for (int i = 0; i < 47; ++i) {
    std::string got;
    for (int b = length[i] - 1; b >= 0; --b) got += (letts[i] >> b) & 1 ? '-' : '.';
    EXPECT_EQ(got, want[i]) << char(44 + i);
    EXPECT_EQ(letts[i] >> length[i], 0) << char(44 + i);
  }
}

TEST_F(Ident, DefaultCallSignX) {
  double took = ident("X", 1);
  EXPECT_NEAR(took, 2471.0, 0.01);   // D 735, E 334, space 400, X 1002
  EXPECT_EQ(keying(trace.events), "-..(267).(667)-..-");
  ASSERT_EQ(trace.events.size(), 16u);
  for (std::size_t i = 0; i < trace.events.size(); ++i) {
    const FmEvent& e = trace.events[i];
    EXPECT_EQ(e.keyon, i % 2 == 0) << i;
    EXPECT_EQ(e.bf, block_fnum(850)) << i;   // the release keeps the pitch
    EXPECT_EQ(e.vol, 63) << i;
    if (i + 1 < trace.events.size()) {
      // each wait stretched only by the register writes of the tone generator
      double ms = clocks_ms(trace.events[i + 1].t - e.t);
      double want = e.keyon ? (i == 0 || i == 8 || i == 14 ? 200 : 67) : i == 5 ? 267 : i == 7 ? 667 : 67;
      EXPECT_GE(ms, want) << i;
      EXPECT_LT(ms, want + 0.3) << i;
    }
  }
  // the character gap closes the ident, with the channel keyed off
  EXPECT_NEAR(clocks_ms(end - trace.events.back().t), 267.0, 0.1);
  EXPECT_STREQ(cs, "DE X");
}

TEST_F(Ident, CallSignCharacters) {
  struct Case {
    const char* call;
    const char* keying;
    double ms;
  };
  // "DE " alone keys "-..(267).(667)" in 1469 ms
  const Case cases[] = {
      {"0", "-..(267).(667)-----", 1469 + 1535},
      {"G4/P", "-..(267).(667)--.(267)....-(267)-..-.(267).--.", 1469 + 868 + 1003 + 1136 + 1002},
      {"K-1", "-..(267).(667)-.-(467).----", 1469 + 868 + 200 + 1402},   // "-" keys nothing
      {"@A", "-..(267).(867).-", 1469 + 200 + 601},
      {"ab", "-..(267).", 1469 + 400},          // lower case has no code
      {"A B", "-..(267).(667).-(667)-...", 1469 + 601 + 400 + 869},
      {"E:;<>?", "-..(267).(667).(267)...-.-(267).-.-.(267)-....-(267).-.--.(267)..--..",
       1469 + 334 + 1270 + 1136 + 1270 + 1403 + 1270},
  };
  for (const auto& c : cases) {
    trace.clear();
    double took = ident(c.call, std::strlen(c.call));
    EXPECT_EQ(keying(trace.events), c.keying) << c.call;
    EXPECT_NEAR(took, c.ms, 0.01) << c.call;
  }
}

TEST_F(Ident, OverlongCallSignIsCutAtNineCharacters) {
  // a hand-edited settings file can leave the call sign unterminated
  const char ten[10] = {'E', 'E', 'E', 'E', 'E', 'E', 'E', 'E', 'E', 'T'};
  double took = ident(ten, 10);
  EXPECT_STREQ(cs, "DE EEEEEEEEE");
  EXPECT_EQ(keying(trace.events), "-..(267).(667).(267).(267).(267).(267).(267).(267).(267).(267).");
  EXPECT_NEAR(took, 1469 + 9 * 334, 0.01);
}
