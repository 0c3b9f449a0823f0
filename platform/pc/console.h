// The 80 x 25 colour text screen with the conio window, cursor and colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pc {

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t attr = 0x07;
};

class Console {
 public:
  static constexpr int kCols = 80, kRows = 25;

  Console() { reset(); }
  void reset();                                   // text mode set afresh: blank, grey on black
  void clrscr();
  void gotoxy(int x, int y);                      // 1-based, in the window
  void window(int left, int top, int right, int bottom);
  void textcolor(int c) { attr_ = std::uint8_t((attr_ & 0xF0) | (c & 0x0F)); }
  void textbackground(int c) { attr_ = std::uint8_t((attr_ & 0x0F) | ((c & 0x07) << 4)); }
  // Teletype output in the window: wraps, scrolls; '\n' starts a new line,
  // '\r' goes to column 1, '\b' steps back, '\a' is ignored here.
  void put(unsigned char c);
  void write(const char* s, std::size_t n);

  const Cell& cell(int col, int row) const { return cells_[row][col]; }   // 0-based
  int cursor_col() const { return cx_; }          // 0-based, absolute
  int cursor_row() const { return cy_; }
  std::uint8_t attr() const { return attr_; }
  std::uint64_t changes() const { return changes_; }   // cells changed so far

  // The screen as text: 25 lines of 80 characters, trailing blanks cut.
  std::string dump() const;

  // While graphics is open, printed characters go to the graphics screen:
  // the VGA installs this hook (column, row, character, attribute).
  std::function<bool(int, int, unsigned char, std::uint8_t)> graphics_char;

 private:
  void scroll_window();
  void set(int col, int row, unsigned char ch, std::uint8_t attr);

  Cell cells_[kRows][kCols];
  int wl_ = 0, wt_ = 0, wr_ = kCols - 1, wb_ = kRows - 1;   // 0-based window
  int cx_ = 0, cy_ = 0;
  // A character in the window's last cell leaves the cursor on a fresh
  // bottom line, but the window scrolls only when something more is put
  // there: a one-line window can show a text as wide as itself.
  bool scroll_due_ = false;
  std::uint8_t attr_ = 0x07;
  std::uint64_t changes_ = 0;
};

}  // namespace pc
