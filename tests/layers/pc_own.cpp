// The emulated PC's own headers and its sound library.
#include "platform/pc/machine.h"
#include "platform/pc/opl2.h"
extern "C" {
#include <adplug/nukedopl.h>
}

int probe() { return pc::kTxRate; }
