/*
 * Keeps a grid of character cells and applies teletype output and cursor commands to it. Text goes
 * through write and put into the current window, whose bounds and cursor are held 0-based and
 * absolute. Outside reset, cells change through set, which counts only real differences.
 */
#include "platform/pc/console.h"

#include <algorithm>

namespace pc {

void Console::reset() {
  for (auto& row : cells_)
    for (auto& c : row) c = Cell{};
  wl_ = 0, wt_ = 0, wr_ = kCols - 1, wb_ = kRows - 1;
  cx_ = cy_ = 0;
  scroll_due_ = false;
  attr_ = 0x07;
  // Counts once even if the screen was already blank, as the loop bypasses set.
  ++changes_;
}

void Console::set(int col, int row, unsigned char ch, std::uint8_t attr) {
  Cell& c = cells_[row][col];
  if (c.ch != ch || c.attr != attr) {
    c.ch = ch;
    c.attr = attr;
    ++changes_;
  }
}

void Console::clrscr() {
  for (int r = wt_; r <= wb_; ++r)
    for (int c = wl_; c <= wr_; ++c) set(c, r, ' ', attr_);
  cx_ = wl_;
  cy_ = wt_;
  scroll_due_ = false;
}

void Console::gotoxy(int x, int y) {
  int col = wl_ + x - 1, row = wt_ + y - 1;
  if (x < 1 || y < 1 || col > wr_ || row > wb_) return;   // outside the window: ignored
  cx_ = col;
  cy_ = row;
  scroll_due_ = false;
}

void Console::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom)
    return;
  wl_ = left - 1, wt_ = top - 1, wr_ = right - 1, wb_ = bottom - 1;
  cx_ = wl_;
  cy_ = wt_;
  scroll_due_ = false;
}

void Console::scroll_window() {
  // Top row first, so each row is read before it is overwritten.
  for (int r = wt_; r < wb_; ++r)
    for (int c = wl_; c <= wr_; ++c) set(c, r, cells_[r + 1][c].ch, cells_[r + 1][c].attr);
  for (int c = wl_; c <= wr_; ++c) set(c, wb_, ' ', attr_);
}

void Console::put(unsigned char ch) {
  // These three put nothing, so the owed scroll stays pending. A newline scrolls twice here: the
  // owed line, then its own.
  if (scroll_due_ && ch != '\r' && ch != '\b' && ch != '\a') {
    scroll_due_ = false;
    scroll_window();
  }
  switch (ch) {
    case '\n':
      cx_ = wl_;
      if (++cy_ > wb_) {
        cy_ = wb_;
        scroll_window();
      }
      return;
    case '\r': cx_ = wl_; return;
    case '\b':
      if (cx_ > wl_) --cx_;
      return;
    case '\a': return;
    default: break;
  }
  // A hook returning true has taken the character and the cell stays as it was; the cursor
  // advances either way.
  if (!(graphics_char && graphics_char(cx_, cy_, ch, attr_))) set(cx_, cy_, ch, attr_);
  if (++cx_ > wr_) {
    cx_ = wl_;
    if (++cy_ > wb_) {
      cy_ = wb_;
      scroll_due_ = true;
    }
  }
}

void Console::write(const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put(static_cast<unsigned char>(s[i]));
}

std::string Console::dump() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    std::string line;
    for (int c = 0; c < kCols; ++c) line += char(cells_[r][c].ch ? cells_[r][c].ch : ' ');
    // On a blank line npos + 1 wraps to 0, which erases it all.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace pc
