// Channel 0 of the FM chip as the port writes leave it: one event at every
// write of register 0xB0 (the moment a tone's pitch and key take effect),
// with the carrier level last written to 0x43.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hw/fm.h"
#include "hw/sb.h"
#include "platform/pc/machine.h"
#include "tests/fm_log.h"
#include "tests/helpers.h"

namespace testing_hw {

struct FmEvent {
  std::uint64_t t;       // machine time of the 0xB0 write
  std::uint16_t bf;      // block << 10 | F-number
  bool keyon;
  int vol;               // 63 - carrier total level: 63 full, 0 the faintest
};

// Block and F-number of a frequency as the tone generator works them out for
// a 50 kHz synthesizer clock.
inline std::uint16_t block_fnum(int hz) {
  std::uint32_t f = (std::uint32_t(hz) * 65536u) / 3125u;
  int block = 0;
  while (f > 1023 && block < 8) ++block, f /= 2;
  return std::uint16_t(block * 1024 + f);
}

// What the chip sounds for a block and F-number: F * 49716 * 2^block / 2^20.
inline double chip_hz(std::uint16_t bf) {
  return double(bf & 0x3FF) * 49716.0 * double(1u << (bf >> 10)) / 1048576.0;
}

// The sound hardware of an attached machine as start-up leaves it: the card
// found and reset, the FM chip reset with the sine patch in channels 0..6,
// FM and master output at -10 dB. Empty when all is there, else what is
// missing, for the test to fail with.
inline std::string start_sound() {
  try {
    initdsp();
  } catch (const pc::ProgramEnd&) {
    return "no Sound Blaster answers";
  }
  if (FM_DETECT() != 1) return "no FM chip answers at 0x388";
  fm_setup();
  mixerwrite(0x34, 0xD0);   // FM left and right
  mixerwrite(0x35, 0xD0);
  mixerwrite(0x30, 0xD0);   // master left and right
  mixerwrite(0x31, 0xD0);
  if (mixerread(0x30) != 0xD0) return "the mixer does not keep its master level";
  return "";
}

inline double clocks_ms(std::uint64_t c) { return double(c) * 1000.0 / double(pc::kClockHz); }

class FmTrace {
 public:
  explicit FmTrace(pc::Machine& m) : ports(m) {
    ports.on_write = [this](const FmWrite& w) {
      ++writes;
      if (w.reg == 0x43 || w.reg == 0xA0 || w.reg == 0xB0) log.push_back(w);
      if (w.reg == 0xB0) {
        events.push_back({w.t, std::uint16_t((w.v & 0x1F) << 8 | ports.reg(0xA0)), (w.v & 0x20) != 0,
                          63 - (ports.reg(0x43) & 0x3F)});
        if (on_tone) on_tone(events.back());
      }
    };
  }
  void clear() {
    events.clear();
    log.clear();
    ports.writes.clear();
    writes = 0;
  }

  FmLog ports;
  std::vector<FmEvent> events;
  std::vector<FmWrite> log;   // channel 0's level, F-number and key writes
  int writes = 0;   // data writes to 0x389
  std::function<void(const FmEvent&)> on_tone;
};

// Glyph pictures as the font's table draws them: five rows top first, each
// five characters, '#' a set dot.
inline std::string picture_of(const std::int16_t cols[5]) {
  std::string s;
  for (int row = 4; row >= 0; --row) {
    if (row != 4) s += ' ';
    for (int k = 0; k < 5; ++k) s += (cols[k] >> row) & 1 ? '#' : '.';
  }
  return s;
}

// The font's pictures, drawn by hand apart from its column words.
struct GlyphPicture {
  char c;
  const char* picture;
};
inline constexpr GlyphPicture kPictures[43] = {
    {'0', "##### #...# #...# #...# #####"},
    {'1', "..#.. .##.. ..#.. ..#.. .###."},
    {'2', ".###. #..#. ..#.. .#... ####."},
    {'3', "####. ...#. .###. ...#. ####."},
    {'4', "..##. .#.#. ####. ...#. ...#."},
    {'5', "##### #.... ####. ....# ####."},
    {'6', "#.... #.... ####. #..#. ####."},
    {'7', "##### ...#. ..#.. .#... #...."},
    {'8', ".###. #...# .###. #...# .###."},
    {'9', "####. #..#. ####. ...#. ...#."},
    {'A', "..#.. .#.#. ##### #...# #...#"},
    {'B', "####. #...# ####. #...# ####."},
    {'C', ".#### #.... #.... #.... .####"},
    {'D', "####. #...# #...# #...# ####."},
    {'E', "##### #.... ####. #.... #####"},
    {'F', "##### #.... ####. #.... #...."},
    {'G', ".#### #.... #.### #..#. .###."},
    {'H', "#...# #...# ##### #...# #...#"},
    {'I', ".###. ..#.. ..#.. ..#.. .###."},
    {'J', "####. ..#.. ..#.. #.#.. ###.."},
    {'K', "#..#. #.#.. ##... #.#.. #..#."},
    {'L', "#.... #.... #.... #.... #####"},
    {'M', "#...# ##.## #.#.# #...# #...#"},
    {'N', "#...# ##..# #.#.# #..## #...#"},
    {'O', ".###. #...# #...# #...# .###."},
    {'P', "###.. #..#. ####. #.... #...."},
    {'Q', "##### #...# #.#.# #..## #####"},
    {'R', "####. #..#. ####. #.#.. #..#."},
    {'S', ".#### #.... ##### ....# #####"},
    {'T', "##### ..#.. ..#.. ..#.. ..#.."},
    {'U', "#...# #...# #...# #...# .###."},
    {'V', "#...# #...# .#.#. .#.#. ..#.."},
    {'W', "#...# #...# #.#.# ##.## #...#"},
    {'X', "#...# .#.#. ..#.. .#.#. #...#"},
    {'Y', "#...# .#.#. ..#.. ..#.. ..#.."},
    {'Z', "##### ...#. ..#.. .#... #####"},
    {'.', "..... ..... ..... .##.. .##.."},
    {',', "..... ..... ..... .##.. ..#.."},
    {'/', "....# ...#. ..#.. .#... #...."},
    {'?', ".###. #...# ..##. ..#.. ..#.."},
    {'+', "..#.. ..#.. ##### ..#.. ..#.."},
    {'-', "..... ..... ##### ..... ....."},
    {'=', "..... .###. ..... .###. ....."},
};

inline int column_ms(int speed) { return speed == 1 ? 80 : speed == 2 ? 200 : 500; }
inline int step_hz(int speed) { return speed == 1 ? 40 : speed == 2 ? 20 : 10; }

// The columns of an MT-Hell transmission read off the FM events up to `end`:
// a mask of the rows sounded in each column (bit j for row j). A rest, long
// or short, is blank columns by its length; sounding tones fill a column
// until their time makes most of one. A tone that is no row gives -1.
inline std::vector<int> columns_of(const std::vector<FmEvent>& ev, std::uint64_t end, int speed) {
  std::vector<int> cols;
  double dello = column_ms(speed);
  int mask = 0;
  double acc = 0, rest = 0;
  auto flush_rest = [&] {
    for (int n = int(rest / dello + 0.5); n > 0; --n) cols.push_back(0);
    rest = 0;
  };
  for (std::size_t i = 0; i < ev.size(); ++i) {
    double ms = clocks_ms((i + 1 < ev.size() ? ev[i + 1].t : end) - ev[i].t);
    if (ev[i].vol == 0 && ev[i].bf == block_fnum(850)) {
      rest += ms;
      continue;
    }
    flush_rest();
    int row = -1;
    for (int j = 0; j < 5; ++j)
      if (ev[i].bf == block_fnum(850 + j * step_hz(speed)) && ev[i].vol == 63 && ev[i].keyon) row = j;
    if (row < 0) {
      cols.push_back(-1);
      continue;
    }
    mask |= 1 << row;
    acc += ms;
    if (acc >= 0.9 * dello) {
      cols.push_back(mask);
      mask = 0;
      acc = 0;
    }
  }
  flush_rest();
  return cols;
}

// Cells of 7 columns from `first` on, as pictures, up to the first cell
// without a dot (the idle columns after a transmission); "?" for a cell
// whose outer columns are not blank.
inline std::vector<std::string> cells_of(const std::vector<int>& cols, std::size_t first = 0) {
  std::vector<std::string> out;
  for (std::size_t k = first; k + 7 <= cols.size(); k += 7) {
    bool any = false;
    for (int j = 0; j < 7; ++j) any = any || cols[k + j] != 0;
    if (!any) break;
    std::int16_t g[5];
    bool ok = cols[k] == 0 && cols[k + 6] == 0;
    for (int j = 0; j < 5; ++j) {
      ok = ok && cols[k + 1 + j] >= 0;
      g[j] = std::int16_t(cols[k + 1 + j]);
    }
    out.push_back(ok ? picture_of(g) : "?");
  }
  return out;
}

inline const char* picture_of_char(char c) {
  for (const auto& p : kPictures)
    if (p.c == c) return p.picture;
  return nullptr;
}

// A machine started as start-up leaves it, with channel 0 traced. A missing
// device fails the test.
class SoundFixture : public ::testing::Test {
 protected:
  SoundFixture() {
    missing = start_sound();
    trace.clear();
  }
  void SetUp() override { ASSERT_EQ(missing, ""); }

  // Runs `f`; the machine time it took in waits alone, in ms. Every port
  // access costs the machine one microsecond besides; the BIOS tick's end of
  // interrupt within a wait costs nothing.
  template <class F>
  double waits_ms(F&& f) {
    pc::Machine& m = tm.m();
    std::uint64_t t0 = m.now(), a0 = m.port_accesses() - m.bios_tick_calls();
    f();
    end = m.now();
    return clocks_ms(end - t0) - double(m.port_accesses() - m.bios_tick_calls() - a0) / 1000.0;
  }

  TestMachine tm;
  FmTrace trace{tm.m()};
  std::string missing;
  std::uint64_t end = 0;
};

}  // namespace testing_hw
