// The scope display (menu item 1).
#pragma once

extern int mgain;

void grapho();
