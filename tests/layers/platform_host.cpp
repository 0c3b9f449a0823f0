// The run time knows no host backend.
#include "platform/host/run.h"

int probe() { return 0; }
