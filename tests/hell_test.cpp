// The Hell font and the character sender, checked at the FM chip's ports.
#include <cstring>

#include "hw/fm.h"
#include "tests/fm_trace.h"
#include "tests/helpers.h"
#include "transmit/hell.h"

using namespace testing_hw;

namespace {

class HellSend : public SoundFixture {
 protected:
  // Sends one code; the time it took in delays alone.
  double send(std::int16_t c, std::int16_t speed) {
    return waits_ms([&] { mthellsend(c, speed); });
  }
};

}  // namespace

TEST(HellFont, ColumnWordsDrawThePictures) {
  // The length is given, so exactly 43 characters are compared, whatever follows them in vocab.
  // Index i then has to name the same glyph in vocab, hellet and kPictures.
  EXPECT_EQ(std::string(vocab, 43), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.,/?+-=");
  for (int i = 0; i < 43; ++i) {
    EXPECT_EQ(vocab[i], kPictures[i].c) << i;
    EXPECT_EQ(picture_of(&hellet[i][1]), kPictures[i].picture) << "glyph " << kPictures[i].c;
    // Columns 0 and 6 are blank in every glyph, which leaves two empty columns between neighbours
    // when characters are sent back to back.
    EXPECT_EQ(hellet[i][0], 0) << kPictures[i].c;
    EXPECT_EQ(hellet[i][6], 0) << kPictures[i].c;
    // Five rows make a column, so only bits 0 to 4 may be set.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(hellet[i][k] & ~0x1F, 0) << kPictures[i].c << " column " << k;
  }
}

TEST_F(HellSend, EAtFastSpeedSoundsItsDotsLowestRowFirst) {
  struct Tone {
    int hz, vol;
    double ms;   // its wait
  };
  // Bit 0 is the lowest row at 850 Hz, and each row above adds 40 Hz at this speed. The 80 ms of a
  // column are shared among its lit dots in whole milliseconds: 1F gives 80 / 5 = 16, 15 gives 80
  // / 3 = 26 with 2 ms lost, 11 gives 80 / 2 = 40. An empty column is a rest: 850 Hz at level 0
  // for the whole 80 ms.
  const Tone want[] = {
      {850, 0, 80},                                                                      // column 0
      {850, 63, 16},  {890, 63, 16},  {930, 63, 16}, {970, 63, 16}, {1010, 63, 16},      // 1F
      {850, 63, 26},  {930, 63, 26},  {1010, 63, 26},                                    // 15
      {850, 63, 26},  {930, 63, 26},  {1010, 63, 26},                                    // 15
      {850, 63, 26},  {930, 63, 26},  {1010, 63, 26},                                    // 15
      {850, 63, 40},  {1010, 63, 40},                                                    // 11
      {850, 0, 80},                                                                      // column 6
      {850, 0, 0},                                                                       // left sounding
  };
  double took = send('E', 1);
  // The three columns of 15 last 78 ms each, the other four 80 ms: 3 * 78 + 4 * 80 = 554.
  EXPECT_NEAR(took, 554.0, 0.01);
  ASSERT_EQ(trace.events.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const FmEvent& e = trace.events[i];
    EXPECT_EQ(e.bf, block_fnum(want[i].hz)) << "tone " << i;
    EXPECT_EQ(e.vol, want[i].vol) << "tone " << i;
    EXPECT_TRUE(e.keyon) << "tone " << i;
    // The last tone has no successor, so it is measured up to the end of the sending; its wait of
    // 0 must come out below half a millisecond.
    std::uint64_t next = i + 1 < trace.events.size() ? trace.events[i + 1].t : end;
    // the tone generator's own register writes add a fraction of a millisecond
    EXPECT_GE(clocks_ms(next - e.t), want[i].ms) << "tone " << i;
    EXPECT_LT(clocks_ms(next - e.t), want[i].ms + 0.5) << "tone " << i;
  }
  // The loop above takes its expected values from block_fnum() itself; these two fixed numbers,
  // block 5 above a ten-bit frequency number, tie that helper down.
  EXPECT_EQ(block_fnum(850), 5 * 1024 + 557);
  EXPECT_EQ(block_fnum(1010), 5 * 1024 + 661);
}

TEST_F(HellSend, CharacterTimesAtEachSpeed) {
  struct Case {
    char c;
    int speed;
    double lo, hi;
  };
  // Seven columns of 80, 200 or 500 ms make 560, 1400 or 3500 ms. A column of three dots loses 2
  // ms at each speed (200 - 3 * 66, 500 - 3 * 166), and E has three such columns: 1400 - 6 = 1394
  // and 3500 - 6 = 3494.
  const Case cases[] = {
      {'0', 2, 1400, 1400}, {'E', 2, 1394, 1394}, {'E', 3, 3494, 3494}, {'1', 1, 560, 560},
      {'M', 1, 560, 560},   {'G', 1, 556, 556},   {'-', 3, 3500, 3500}, {'=', 2, 1400, 1400},
  };
  for (const auto& c : cases) {
    double took = send(c.c, std::int16_t(c.speed));
    EXPECT_GE(took, c.lo - 0.01) << c.c << " at speed " << c.speed;
    EXPECT_LE(took, c.hi + 0.01) << c.c << " at speed " << c.speed;
  }
  // every character lies within the column time less the remainders
  const double lo[] = {552, 1392, 3492}, hi[] = {560, 1400, 3500};
  for (int speed = 1; speed <= 3; ++speed)
    for (char c : std::string(vocab, 43)) {
      double took = send(c, std::int16_t(speed));
      EXPECT_GE(took, lo[speed - 1] - 0.01) << c << " at speed " << speed;
      EXPECT_LE(took, hi[speed - 1] + 0.01) << c << " at speed " << speed;
    }
}

TEST_F(HellSend, FullStopAtVerySlowSpeed) {
  send('.', 3);
  // rest (column 0 and 1 merge), 850 and 860 Hz in columns 2 and 3, rest for
  // 4, 5 and 6, then the closing rest
  std::vector<int> cols = columns_of(trace.events, end, 3);
  // The value 3 is bits 0 and 1, the two lowest rows. At this speed the rows are 10 Hz apart,
  // hence 850 and 860 Hz.
  EXPECT_EQ(cols, (std::vector<int>{0, 0, 3, 3, 0, 0, 0}));
  ASSERT_EQ(trace.events.size(), 10u);
  const int hz[] = {850, 850, 850, 860, 850, 860, 850, 850, 850, 850};
  // A rest and the lowest dot share 850 Hz, so only the level tells them apart.
  const int vol[] = {0, 0, 63, 63, 63, 63, 0, 0, 0, 0};
  const double ms[] = {500, 500, 250, 250, 250, 250, 500, 500, 500};
  for (std::size_t i = 0; i < trace.events.size(); ++i) {
    EXPECT_EQ(trace.events[i].bf, block_fnum(hz[i])) << i;
    EXPECT_EQ(trace.events[i].vol, vol[i]) << i;
    // Ten events have nine gaps between them, and ms holds just those nine.
    if (i + 1 < trace.events.size()) {
      // The window runs from 0.1 ms below the nominal wait to 0.5 ms above it, which leaves room
      // for the time the register writes take.
      EXPECT_NEAR(clocks_ms(trace.events[i + 1].t - trace.events[i].t), ms[i] + 0.2, 0.3) << i;
    }
  }
}

TEST_F(HellSend, CodesWithoutGlyphsTouchNoRegister) {
  struct Case {
    std::int16_t c, speed;
    double ms;
  };
  // A word gap lasts five columns (5 * 500 = 2500 ms), an idle code one. 'C' + 256 has the low
  // byte of a real glyph, so it shows that the whole 16-bit code is looked up.
  const Case cases[] = {
      {32, 3, 2500}, {32, 1, 400}, {32, 2, 1000},   // word gap
      {99, 1, 80},   {99, 2, 200}, {99, 3, 500},    // idle column, also lower-case "c"
      {'!', 1, 0},   {'a', 2, 0},  {0, 1, 0},    {'C' + 256, 1, 0}, {-1, 3, 0},
      {'E', 0, 0},   {'E', 4, 0},  {32, 0, 0},   {99, -1, 0},   // no such speed
  };
  for (const auto& c : cases) {
    // The trace and the clock run on from case to case, so each case starts with an empty trace
    // and its own start time.
    trace.clear();
    std::uint64_t t0 = tm.m().now();
    mthellsend(c.c, c.speed);
    EXPECT_EQ(trace.writes, 0) << c.c << " at speed " << c.speed;
    EXPECT_NEAR(clocks_ms(tm.m().now() - t0), c.ms, 0.01) << c.c << " at speed " << c.speed;
  }
}

TEST_F(HellSend, AlphabetReadsBackFromTheChannelAtEverySpeed) {
  for (int speed = 1; speed <= 3; ++speed) {
    trace.clear();
    // All 43 characters go out without a break, so the trace holds one continuous run for the
    // decoder to cut into cells.
    for (char c : std::string(vocab, 43)) send(c, std::int16_t(speed));
    // one note throughout: never keyed off, only one tone at a time, every
    // level full or the rest's faintest
    for (const FmEvent& e : trace.events) {
      EXPECT_TRUE(e.keyon);
      EXPECT_TRUE(e.vol == 63 || (e.vol == 0 && e.bf == block_fnum(850)));
    }
    // The speed is needed for decoding because the column time and the row spacing depend on it:
    // 80 ms and 40 Hz at speed 1, 500 ms and 10 Hz at speed 3.
    std::vector<std::string> cells = cells_of(columns_of(trace.events, end, speed));
    ASSERT_EQ(cells.size(), 43u) << "speed " << speed;
    for (int i = 0; i < 43; ++i) EXPECT_EQ(cells[i], kPictures[i].picture) << kPictures[i].c << " at speed " << speed;
  }
}
