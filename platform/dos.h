// What the system takes from the run time, DOS and the BIOS: the text console,
// the BIOS keyboard, time and the PC speaker, ports, the interrupt flag and
// vectors, exit routines and files. The system's code sees only this header
// and graphics.h; the machine behind them lives in platform/pc.
//
// Names that the C library has too (printf, scanf, fopen, exit, ...) live in
// namespace dos, so the system always reaches the machine's console and files,
// never the host's.
#pragma once

#include <cstdint>

// ---- console (80 x 25 colour text) -------------------------------------
void clrscr();
void gotoxy(int x, int y);                       // column, row, 1-based, in the window
void window(int left, int top, int right, int bottom);
void textcolor(int c);
void textbackground(int c);

// ---- BIOS keyboard ------------------------------------------------------
int bioskey(int cmd);   // 0: wait for and take a key code; 1: 0 or the waiting code (-1 for code 0)
int kbhit();
int getch();            // character without echo; function keys give 0, then the scan code

// ---- time and sound -----------------------------------------------------
void delay(unsigned ms);
void sound(unsigned hz);
void nosound();

struct time {
  unsigned char ti_min;
  unsigned char ti_hour;
  unsigned char ti_hund;
  unsigned char ti_sec;
};
void gettime(struct time* t);

// ---- machine --------------------------------------------------------------
std::uint8_t portin8(std::uint16_t port);
void portout8(std::uint16_t port, std::uint8_t value);
void irqoff();
void irqon();
// Halts until the next interrupt has been served (the ring and key waits
// sleep here instead of spinning).
void irqwait();

using isr_t = void (*)();
isr_t _dos_getvect(int vector);
void _dos_setvect(int vector, isr_t routine);

struct WORDREGS {
  std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
  std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
  WORDREGS x;
  BYTEREGS h;
};
int int86(int intno, union REGS* in, union REGS* out);

namespace dos {

// ---- console text I/O ---------------------------------------------------
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int scanf(const char* fmt, ...);
// Drops what is left of the line typed for scanf, so the next read waits
// for a new line.
void flushin();

// ---- exit routines --------------------------------------------------------
int atexit(void (*routine)());         // 32 at most; later ones are refused (non-zero)
[[noreturn]] void exit(int status);    // routines in reverse order, files closed

// ---- files ----------------------------------------------------------------
struct FILE;
int access(const char* path, int mode);          // mode 0: 0 when the file exists
FILE* fopen(const char* path, const char* mode);  // "rt" "wt" "rb" "wb"
// A file written with "wt" or "wb" replaces the old one only when fclose
// succeeds: a failed write leaves the old file whole and fclose returns EOF.
int fclose(FILE* f);
int fprintf(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int fscanf(FILE* f, const char* fmt, ...);
int fputc(int c, FILE* f);
int fgetc(FILE* f);
constexpr int EOF_ = -1;

}  // namespace dos
