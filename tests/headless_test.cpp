// The headless host's standard output: what the text console shows, as
// lines a reader can follow. Its rules, each seen below in a whole run:
// - every text printed goes out in order, and so does the echo of a typed line;
// - a new screen position (clrscr, gotoxy) starts a new line, unless one
//   has just begun;
// - text that changes nothing on the screen (a status line redrawn in a
//   loop) does not go out again, unless it moves the cursor;
// - text printed while graphics is open goes out, though no text cell holds it.
#include <string>

#include "tests/helpers.h"

using namespace testing_hw;

namespace {

const std::string kMenu =
    "M U L T I T O N E   H E L L S C H R E I B E R \n"
    "\n"
    "Do You Want :\n"
    "1. Scope Display.\n"
    "2. Spectrum Display after FFT - Waterfall\n"
    "3. Show saved screens\n"
    "4. Send CW Ident\n"
    "5. Send MTHell (Fast)\n"
    "6. Send MTHell (Slow)\n"
    "7. Send MTHell (Very Slow)\n"
    "8. Exit Program. \n"
    "\n"
    "Enter n <ret> :";

const std::string kMtHellScreen =
    "M T H E L L    T R A N S M I S S I O N\n"
    "<ESC> to return to Main Menu\n"
    "<backspace> to correct errors (but be quick!)\n"
    "F3 to go into Tune up mode";

}  // namespace

TEST(Headless, StandardOutputFollowsTheConsole) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file());
  // the tune-up screen redraws its level line hundreds of times a second
  RunResult r = run_hellwave(
      d, {"--keys", "5\n<F3><WAIT 200ms><LEFT><WAIT 200ms><ESC><WAIT 300ms><ESC><WAIT 200ms>8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string want = kMenu + "5\n" +   // the typed line's echo
                           kMtHellScreen +
                           "\n"   // gotoxy to the level line
                           "Master Gain = -10dB     "
                           "\n"   // the typing window's clrscr
                           "Tune Up Routine\n"
                           "\n"
                           "Key Left/Right Arrows to Lower/Raise O/P level\n"
                           "Esc to finish"
                           "\n"   // gotoxy; the same line drawn again goes out once
                           "Master Gain = -10dB    "
                           "\n"
                           "Master Gain = -12dB    "
                           "\n" +   // the line was broken already: no empty one
                           kMtHellScreen +
                           "\n"
                           "Master Gain = -12dB"
                           "\n"
                           "Screen returned to normal"
                           "\n" +
                           kMenu + "8\n";
  EXPECT_EQ(r.out, want);
}

TEST(Headless, TextOnTheGraphicsScreenGoesOut) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file());
  // A saves inside the waterfall, ESC saves again after closegraph; the
  // disk is full, so both say so and wait for a key
  RunResult r = run_hellwave(d, {"--disk-free", "0", "--rx", "silence", "--keys",
                                 "2\n<WAIT 1s>a<WAIT 1s>x<WAIT 1s><ESC><WAIT 1s>y8\n"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string failed = "Cannot write file DEFAULT.TXT\nPress any key to return   :";
  EXPECT_EQ(r.out, kMenu + "2\n" + failed + failed + "\n" + kMenu + "8\n");
}
