#include "platform/pc/machine.h"

namespace pc {
void install_sound(Machine&) {}
}  // namespace pc
