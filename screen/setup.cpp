#include "screen/setup.h"

int g_driver = VGA;
int g_mode = VGAHI;
struct palettetype newpalette;

int setupgraph() { return 0; }
void greypal() {}
