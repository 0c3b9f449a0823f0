// The emulated PC knows nothing of the run time above it.
#include "platform/dos.h"

int probe() { return 0; }
