#include "platform/pc/machine.h"

namespace pc {
void install_vga(Machine&) {}
}  // namespace pc
