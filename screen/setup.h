// Graphics set-up and the two palettes.
#pragma once

#include "platform/graphics.h"

extern int g_driver;
extern int g_mode;
extern struct palettetype newpalette;

int setupgraph();
void greypal();
