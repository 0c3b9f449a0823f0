#include "screen/pictures.h"

void savepix() {}
void showpix() {}
