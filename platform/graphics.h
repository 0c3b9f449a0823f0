// The graphics library in its one mode: 640 x 480, 16 colours, origin top
// left, y down. The driver is built in; initgraph fails only on a PC
// without VGA.
#pragma once

#include <cstdint>

enum graphics_drivers { DETECT = 0, VGA = 9 };
enum graphics_modes { VGAHI = 2 };
enum graphics_errors { grOk = 0, grNotDetected = -2, grFileNotFound = -3 };
enum fill_patterns { EMPTY_FILL = 0, SOLID_FILL = 1 };

struct palettetype {
  unsigned char size;
  signed char colors[16];
};

void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();
void closegraph();
void cleardevice();
void setviewport(int left, int top, int right, int bottom, int clip);
void clearviewport();
void moveto(int x, int y);
void lineto(int x, int y);
void setcolor(int color);
void setfillstyle(int pattern, int color);
void bar(int left, int top, int right, int bottom);
void outtextxy(int x, int y, const char* text);
void setallpalette(const struct palettetype* palette);
void setpalette(int colornum, int color);
unsigned getpixel(int x, int y);
void putpixel(int x, int y, int color);

// Beyond the library's own operations: n pixels straight down from (x, y),
// viewport-relative and clipped as lineto clips, pixel k in colours[k]
// (0..15). One call for a whole column of the waterfall; the position and
// the drawing colour stay as they are.
void putcolumn(int x, int y, const unsigned char* colours, int n);
