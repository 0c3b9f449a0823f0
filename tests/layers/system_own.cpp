// The system sees its own folders and the platform's interface.
#include "hw/sb.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "receive/waterfall.h"

int probe() { return 0; }
