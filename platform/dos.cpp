// The run time, DOS and BIOS services of the machine.
#include "platform/dos.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/pc/bus.h"
#include "platform/runtime.h"
#include "platform/scan.h"

using pc::machine;
using platform::runtime;

namespace {

// The console's listener hears of a new screen position.
void placed() {
  if (auto* l = runtime().listener) l->placed();
}

// Text goes to the screen, and the listener is told whether it changed what
// shows (a status line redrawn unchanged in a loop does not).
void con_write(const char* s, std::size_t n, bool typed = false) {
  pc::Console& con = machine().console();
  std::uint64_t before = con.changes();
  con.write(s, n);
  if (auto* l = runtime().listener; l && n > 0) l->text(s, n, con.changes() != before || con.graphics_char, typed);
}

class TypedLine : public dos::CharSource {
 public:
  int get() override {
    platform::RunTime& rt = runtime();
    if (rt.typed_pos >= rt.typed_line.size()) read_line();
    return static_cast<unsigned char>(rt.typed_line[rt.typed_pos++]);
  }
  void unget(int) override {
    platform::RunTime& rt = runtime();
    if (rt.typed_pos > 0) --rt.typed_pos;
  }

 private:
  // A line typed at the cursor with echo, as DOS's buffered input reads one
  // for the run time: Backspace takes back a character, TAB is kept as
  // character 9 and shown as spaces to the next tab stop of 8, ESC abandons
  // the line with a "\\" and starts it again on the next line below its first
  // column, and Enter ends it. The echo goes to the listener as typed: it
  // is what was typed, even where it leaves the screen as it was.
  static void read_line() {
    pc::Machine& m = machine();
    pc::Console& con = m.console();
    auto echo = [&](const char* s, std::size_t n) { con_write(s, n, true); };
    const int start = con.cursor_col();
    std::string line;
    std::string widths;   // the echo's width of each character, for Backspace
    for (;;) {
      std::uint16_t code = m.key_wait();
      unsigned ch = code & 0xFF;
      if (ch == '\r') {
        echo("\n", 1);
        line += '\n';
        break;
      }
      if (ch == 8) {
        if (!line.empty()) {
          for (int k = widths.back(); k > 0; --k) echo("\b \b", 3);
          line.pop_back();
          widths.pop_back();
        }
        continue;
      }
      if (ch == 0x1B) {
        echo("\\\n", 2);
        const std::string pad(std::size_t(std::max(0, start - con.cursor_col())), ' ');
        echo(pad.data(), pad.size());
        line.clear();
        widths.clear();
        continue;
      }
      if (ch == 0 || ch == 0xE0 || (ch < 0x20 && ch != '\t') || ch == 0x7F) continue;   // not part of a line
      if (line.size() >= 127) continue;                                                // the DOS line is full
      if (ch == '\t') {
        const std::string spaces(std::size_t(8 - con.cursor_col() % 8), ' ');
        echo(spaces.data(), spaces.size());
        line += '\t';
        widths += char(spaces.size());
        continue;
      }
      char c = char(ch);
      line += c;
      widths += char(1);
      echo(&c, 1);
    }
    platform::RunTime& rt = runtime();
    rt.typed_line = line;
    rt.typed_pos = 0;
  }
};

}  // namespace

// ---- console ------------------------------------------------------------
void clrscr() {
  machine().console().clrscr();
  placed();
}
void gotoxy(int x, int y) {
  machine().console().gotoxy(x, y);
  placed();
}
void window(int l, int t, int r, int b) { machine().console().window(l, t, r, b); }
void textcolor(int c) { machine().console().textcolor(c); }
void textbackground(int c) { machine().console().textbackground(c); }

// ---- keyboard -------------------------------------------------------------
int bioskey(int cmd) {
  pc::Machine& m = machine();
  if (cmd == 0) return m.key_wait();
  if (cmd == 1) {
    m.key_poll();
    if (m.keyboard().empty()) return 0;
    std::uint16_t c = m.keyboard().peek();
    return c ? c : -1;
  }
  return 0;   // shift state is not used
}

int kbhit() {
  pc::Machine& m = machine();
  m.key_poll();
  return runtime(m).getch_pending >= 0 || !m.keyboard().empty();
}

int getch() {
  pc::Machine& m = machine();
  platform::RunTime& rt = runtime(m);
  if (rt.getch_pending >= 0) {
    int s = rt.getch_pending;
    rt.getch_pending = -1;
    return s;
  }
  std::uint16_t code = m.key_wait();
  int ch = code & 0xFF;
  if (ch == 0 || ch == 0xE0) {
    rt.getch_pending = code >> 8;
    return 0;
  }
  return ch;
}

// ---- time and sound ---------------------------------------------------------
void delay(unsigned ms) { machine().delay_ms(ms); }

void sound(unsigned hz) {
  if (hz == 0) return;
  unsigned d = unsigned(pc::kClockHz / hz);
  portout8(0x43, 0xB6);   // channel 2, low then high byte, mode 3
  portout8(0x42, std::uint8_t(d & 0xFF));
  portout8(0x42, std::uint8_t(d >> 8));
  portout8(0x61, std::uint8_t(portin8(0x61) | 3));
}

void nosound() { portout8(0x61, std::uint8_t(portin8(0x61) & 0xFC)); }

void gettime(struct time* t) {
  pc::Machine& m = machine();
  m.sync();
  // a tick is 65536 input clocks
  std::uint64_t hund = std::uint64_t(m.bios_ticks()) * 65536 * 100 / pc::kClockHz;
  t->ti_hund = static_cast<unsigned char>(hund % 100);
  std::uint64_t s = hund / 100;
  t->ti_sec = static_cast<unsigned char>(s % 60);
  t->ti_min = static_cast<unsigned char>((s / 60) % 60);
  t->ti_hour = static_cast<unsigned char>((s / 3600) % 24);
}

// ---- machine ------------------------------------------------------------------
std::uint8_t portin8(std::uint16_t port) { return machine().in8(port); }
void portout8(std::uint16_t port, std::uint8_t v) { machine().out8(port, v); }
void irqoff() { machine().cli(); }
void irqon() { machine().sti(); }
void irqwait() { machine().idle(); }
isr_t _dos_getvect(int v) { return machine().vector(v); }
void _dos_setvect(int v, isr_t r) { machine().set_vector(v, r); }

namespace dos {

int printf(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return n;
  con_write(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
  return n;
}

int scanf(const char* fmt, ...) {
  TypedLine in;
  va_list ap;
  va_start(ap, fmt);
  int r = vscan(in, fmt, ap);
  va_end(ap);
  return r;
}

void flushin() {
  platform::RunTime& rt = runtime();
  rt.typed_line.clear();
  rt.typed_pos = 0;
}

int atexit(void (*routine)()) {
  platform::RunTime& rt = runtime();
  if (rt.exit_routines.size() >= 32) return 1;
  rt.exit_routines.push_back(routine);
  return 0;
}

void exit(int status) { machine().end(status); }

}  // namespace dos
