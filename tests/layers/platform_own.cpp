// The run time sees its own headers and the machine below.
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/pc/machine.h"
#include "platform/runtime.h"

int probe() { return pc::kTxRate; }
