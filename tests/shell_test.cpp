// The program shell and the settings file, driven as a user drives them.
#include <sys/stat.h>

#include "app/main.h"
#include "platform/pc/pit.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

// Runs the built program on scripted keys, each test in its own scratch directory, and judges it
// by exit status, standard output, standard error and the files left behind. Keys are taken in
// order: the call sign prompt comes first when no usable call sign is stored, then the menu, where
// 8 ends the run. Counting the prompt and the menu's last line in the output therefore shows how
// many entries were refused. The beep test alone calls the code directly, on an emulated machine.
const char* kMenuLines[] = {
    "M U L T I T O N E   H E L L S C H R E I B E R ",
    "Do You Want :",
    "1. Scope Display.",
    "2. Spectrum Display after FFT - Waterfall",
    "3. Show saved screens",
    "4. Send CW Ident",
    "5. Send MTHell (Fast)",
    "6. Send MTHell (Slow)",
    "7. Send MTHell (Very Slow)",
    "8. Exit Program. ",
    "Enter n <ret> :",
};

// Matched with its inner blanks; one occurrence in the output is one time of asking.
const char kPrompt[] = "Input Call Sign (figs, Lets or '/')     :";


}  // namespace

// The directory starts empty, so the program must ask, store the call sign in capitals and write
// the other settings at their built-in values.
TEST(Shell, FirstStartAsksCallSignAndWritesDefaults) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--start-time", "12:00:00", "--keys", "k1abc\\n8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(d.read("DEFAULT.TXT"), settings_file("K1ABC"));
  EXPECT_EQ(count_of(r.out, kPrompt), 1);
  for (const char* line : kMenuLines) EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// Each refused entry costs one more prompt, so three bad ones before f5xyz make 4. Refused are
// '-', '.' and a tenth character. X is accepted without a second question, leading blanks are
// skipped, and the first word alone is stored.
TEST(Shell, CallSignPromptRefusesBadEntriesAndTakesTheNextGoodOne) {
  struct Case {
    const char* typed;
    int prompts;
    const char* stored;
  };
  const Case cases[] = {
      {"g4-x\\nk1abc\\n8\\n", 2, "K1ABC"},
      {"ab.c\\ng4abc\\n8\\n", 2, "G4ABC"},
      {"ABCDEFGHIJ\\nDL1/P\\n8\\n", 2, "DL1/P"},
      {"g4-x\\nab.c\\nabcdefghij\\nf5xyz\\n8\\n", 4, "F5XYZ"},
      {"X\\n8\\n", 1, "X"},
      {"  k1abc extra words\\n8\\n", 1, "K1ABC"},
  };
  for (const auto& c : cases) {
    ScratchDir d;
    RunResult r = run_hellwave(d, {"--keys", c.typed});
    // "extra words" stay on the line and are read by the menu: each is no number
    EXPECT_EQ(r.status, 0) << c.typed << "\n" << r.err;
    EXPECT_EQ(count_of(r.out, kPrompt), c.prompts) << c.typed;
    EXPECT_EQ(d.read("DEFAULT.TXT"), settings_file(c.stored)) << c.typed;
  }
}

// 0xE9 reads as -23 where char is signed, a value the C character-class functions must not be
// given unconverted. The entry has to be refused like any other bad one, which makes two prompts.
TEST(Shell, CharacterAbove127IsRefused) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--keys", "ab\xe9\\nab\\n8\\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.out, kPrompt), 2);
  EXPECT_EQ(d.read("DEFAULT.TXT"), settings_file("AB"));
}

// All three starts share one directory. X stands for no call sign yet, so storing it brings the
// prompt back, while the G4ABC stored by the second start keeps the third one quiet.
TEST(Shell, StoredXAsksAgainAtNextStart) {
  ScratchDir d;
  EXPECT_EQ(run_hellwave(d, {"--keys", "X\\n8\\n"}).status, 0);
  RunResult r = run_hellwave(d, {"--keys", "g4abc\\n8\\n"});
  EXPECT_EQ(count_of(r.out, kPrompt), 1);
  RunResult again = run_hellwave(d, {"--keys", "8\\n"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(count_of(again.out, kPrompt), 0);
}

// The prompt count is 1 in every row, which shows that text dropped by ESC does not reach the call
// sign check: "g4-x" would otherwise cost a second prompt.
TEST(Shell, LineInputKeepsTabAsWhiteSpaceAndStartsAgainAfterEsc) {
  struct Case {
    const char* typed;
    int menus;   // menus shown before the program ends
    const char* stored;
  };
  const Case cases[] = {
      {"k1<TAB>abc\\n8\\n", 2, "K1"},               // "abc" is left for the menu: no number
      {"<TAB>k1abc<TAB>\\n<TAB>8<TAB>\\n", 1, "K1ABC"},
      {"k1<TAB><BS>x\\n8\\n", 1, "K1X"},            // Backspace takes the whole TAB back
      {"g4-x<ESC>k1abc\\n8\\n", 1, "K1ABC"},        // the bad word is abandoned, not sent
      {"k1abc<ESC><ESC>g4abc\\n8\\n", 1, "G4ABC"},
      {"k1abc\\n9<ESC>8\\n", 1, "K1ABC"},           // at the menu too
  };
  for (const auto& c : cases) {
    ScratchDir d;
    RunResult r = run_hellwave(d, {"--keys", c.typed});
    EXPECT_EQ(r.status, 0) << c.typed << "\n" << r.err;
    EXPECT_EQ(count_of(r.out, kPrompt), 1) << c.typed;
    EXPECT_EQ(count_of(r.out, "Enter n <ret> :"), c.menus) << c.typed;
    EXPECT_EQ(d.read("DEFAULT.TXT"), settings_file(c.stored)) << c.typed;
  }
}

TEST(Shell, EscAndTabAreShownAsDosShowedThem) {
  // The prompt ends at column 51 (10 + its 41 characters), so typing starts
  // in column 51: ESC leaves a "\" and goes on below that column; the TAB
  // after "k1" (columns 51, 52) fills to the tab stop after column 56.
  ScratchDir d;
  // The dump is taken before Enter, while the line is still being edited. The word ends at the
  // TAB, so K1 is stored and the "a" is left for the menu.
  RunResult r = run_hellwave(d, {"--keys", "g4-x<ESC>k1<TAB>a<WAIT 100ms><TEXT line.txt>\\n8\\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Fifty blanks put "k1" in columns 51 and 52; the TAB fills 53 to 56 with four blanks, and "a"
  // lands in 57.
  const std::string typed_again = std::string(50, ' ') + "k1    a\n";
  const std::string t = d.read("line.txt");
  EXPECT_NE(t.find("\n         " + std::string(kPrompt) + "g4-x\\\n" + typed_again), std::string::npos) << t;
  EXPECT_NE(r.out.find(std::string(kPrompt) + "g4-x\\\n" + typed_again), std::string::npos) << r.out;
  EXPECT_EQ(d.read("DEFAULT.TXT"), settings_file("K1"));
}

// The stored call sign keeps the prompt away, so the first key already goes to the menu. A menu
// count of 2 means the first choice was refused; 1 means it was taken, or that the empty lines
// before it did not redraw the menu.
TEST(Shell, MenuBadChoicesShowTheMenuAgain) {
  struct Case {
    const char* typed;
    int menus;   // menus shown before the program ends
  };
  const Case cases[] = {
      {"0\\n8\\n", 2}, {"9\\n8\\n", 2}, {"-1\\n8\\n", 2}, {"abc\\n8\\n", 2},
      {"abc def\\n8\\n", 2},   // the rest of a line without a number is dropped
      {"\\n\\n8\\n", 1},       // empty lines are skipped by the number read
      {"010\\n", 1},           // octal 8
      {"0x8\\n", 1},
  };
  for (const auto& c : cases) {
    ScratchDir d;
    d.write("DEFAULT.TXT", settings_file("K1ABC"));
    RunResult r = run_hellwave(d, {"--keys", c.typed});
    EXPECT_EQ(r.status, 0) << c.typed;
    EXPECT_EQ(count_of(r.out, "Enter n <ret> :"), c.menus) << c.typed;
  }
}

TEST(Shell, BeepIs500HzFor200ms) {
  TestMachine tm;
  std::vector<std::pair<std::uint64_t, std::uint8_t>> port61;
  // Has to be in place before beep() runs; it keeps the machine time of each write to port 0x61,
  // whose two low bits gate timer 2 and pass its output to the speaker.
  tm.m().on_port_write = [&](std::uint16_t port, std::uint8_t v, std::uint64_t t) {
    if (port == 0x61) port61.push_back({t, v});
  };
  beep();
  // One write to switch on and one to switch off; the assertion also guards the two index accesses
  // below.
  ASSERT_EQ(port61.size(), 2u);
  EXPECT_EQ(port61[0].second & 3, 3);
  EXPECT_EQ(port61[1].second & 3, 0);
  // Integer division: 1193181 / 500 gives 2386, the timer 2 count for a 500 Hz tone.
  EXPECT_EQ(tm.m().pit().divisor2(), 1193181u / 500);
  // The times are in machine clock ticks, so the length does not depend on the speed of the host.
  double ms = double(port61[1].first - port61[0].first) * 1000.0 / double(pc::kClockHz);
  EXPECT_NEAR(ms, 200.0, 0.02);
}

// The only line answers the call sign prompt; the menu then waits for keys that cannot come, and
// the run must end with an error instead of hanging.
TEST(Shell, ScriptUsedUpWhileWaitingEndsWithStatus3) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--keys", "k1abc\\n"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("key script"), std::string::npos);
}

// Covers an unknown option as well as known ones with a value that is out of range, malformed or
// not available. Each must give status 2 and name the option in the error text.
TEST(Shell, BadMachineOptionsAreRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"--sb-base", "0x230"}, "--sb-base"},
      {{"--keys", "@/nonexistent/keys.txt"}, "--keys"},
      {{"--keys", "<F11>"}, "--keys"},
      {{"--start-time", "25:00:00"}, "--start-time"},
      {{"--clock", "fast"}, "--clock"},
      {{"--max-seconds", "-3"}, "--max-seconds"},
  };
  for (const auto& c : cases) {
    ScratchDir d;
    RunResult r = run_hellwave(d, c.args);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // A normal first start writes this file, so its absence shows that the run stopped earlier.
    EXPECT_FALSE(d.exists("DEFAULT.TXT")) << "nothing runs before the options are checked";
  }
}

TEST(Shell, NulInAKeyScriptFileIsRefused) {
  // typed, or in a dump's file name, where it would cut the name short
  for (const std::string& keys : {std::string("k1abc\n\0" "8\n", 9), std::string("<TEXT a\0b.txt>8\n", 17)}) {
    ScratchDir d;
    d.write("keys.txt", keys);
    RunResult r = run_hellwave(d, {"--keys", "@" + d.file("keys.txt")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("NUL"), std::string::npos) << r.err;
    // "a" is what the dump's file name would be if it were cut at the NUL.
    EXPECT_FALSE(d.exists("a"));
  }
}

// Choice 5 is sending when the limit comes, so status 124 marks an end by time, distinct from the
// 3 of a script that has run out.
TEST(Shell, MaxSecondsEndsAtItsMachineTime) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--max-seconds", "2.5", "--tx", "out.wav", "--keys", "k1abc\n5\nCQCQCQCQCQ"});
  EXPECT_EQ(r.status, 124);
  // the WAV holds the run to its last instant: 2.5 s at 49716 samples a second
  std::string wav = d.read("out.wav");
  // The size is unsigned: for a missing or short file the subtraction of the 44 header bytes below
  // would wrap to a huge number.
  ASSERT_GT(wav.size(), 44u);
  // Two bytes a sample: 2.5 s is 124290 samples or 248580 bytes of data, with two samples of
  // slack.
  EXPECT_NEAR(double(wav.size() - 44) / 2, 2.5 * 49716, 2.0);
}

// The fixed start time takes the host's clock out of the comparison. The script includes a refused
// call sign and a refused menu choice, so those paths have to repeat exactly too.
TEST(Shell, SameScriptSameOutput) {
  ScratchDir a, b;
  std::vector<std::string> args{"--start-time", "09:05:00", "--keys", "g4-x\\nk1abc\\n9\\n8\\n"};
  RunResult ra = run_hellwave(a, args), rb = run_hellwave(b, args);
  EXPECT_EQ(ra.out, rb.out);
  EXPECT_EQ(a.read("DEFAULT.TXT"), b.read("DEFAULT.TXT"));
}

TEST(Shell, TextDumpShowsTheMenu) {
  ScratchDir d;
  d.write("DEFAULT.TXT", settings_file("K1ABC"));
  // The wait lets the menu be drawn before the dump is taken; 8 then ends the run.
  RunResult r = run_hellwave(d, {"--keys", "<WAIT 1s><TEXT menu.txt>8\\n"});
  EXPECT_EQ(r.status, 0);
  std::string t = d.read("menu.txt");
  EXPECT_EQ(count_of(t, "\n"), 25);
  // rfind with position 0 can match at the very start only, so this is a starts-with test that
  // fixes the title's indent on the first row.
  EXPECT_EQ(t.rfind("                   M U L T I T O N E", 0), 0u) << t;
  EXPECT_NE(t.find("\n8. Exit Program.\n"), std::string::npos) << "trailing blanks are cut";
}

// Needs no key script: the help has to end the run before anything waits for input. An option
// added to the program is covered here once its name joins the list.
TEST(Shell, HelpListsTheMachineOptions) {
  ScratchDir d;
  RunResult r = run_hellwave(d, {"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* opt : {"--video", "--clock", "--rx", "--tx", "--keys", "--card", "--sb-base", "--fm",
                          "--vga", "--start-time", "--max-seconds"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}
