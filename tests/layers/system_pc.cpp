// The system reaches the machine only through the platform's calls.
#include "platform/pc/machine.h"

int probe() { return 0; }
