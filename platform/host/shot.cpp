#include "platform/host/shot.h"

namespace host {
bool save_shot(pc::Machine&, const std::string&) { return false; }
}  // namespace host
