// The run time's state is the platform's own.
#include "platform/runtime.h"

int probe() { return 0; }
