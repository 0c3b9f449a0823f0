/*
 * Ends a machine's run time by calling the exit routines before discarding files still open, and
 * makes that run time when it is first asked for.
 */
#include "platform/runtime.h"

#include <memory>

namespace platform {

RunTime::~RunTime() {
  auto files = std::move(open_files);
  for (auto& f : files) f.second();
}

void RunTime::program_end() {
  while (!exit_routines.empty()) {
    auto r = exit_routines.back();
    // Popped before the call, so a routine may add another, which then runs next.
    exit_routines.pop_back();
    r();
  }
  auto files = std::move(open_files);
  open_files.clear();
  for (auto& f : files) f.second();
}

RunTime& runtime(pc::Machine& m) {
  // the platform is the only software a machine carries
  if (!m.software()) m.set_software(std::make_unique<RunTime>(m));
  return static_cast<RunTime&>(*m.software());
}

}  // namespace platform
