// What both backends share: the machine, its sound, the key script, and
// the system's run from power-on to its end.
#pragma once

#include "platform/host/keyscript.h"
#include "platform/host/options.h"

namespace host {

// Exit status of a run whose TX WAV or RX recording could not be written
// whole: the output is lost, whatever else ended the run.
constexpr int kOutputLost = 4;
// Exit status after an internal error of the host (an exception).
constexpr int kInternalError = 70;

// Builds the machine for `o` (sources and sinks already in o.machine), runs
// the system on it with `backend`, and returns the exit status.
int run_machine(Options& o, pc::Host& backend);

// The backends.
int run_headless(Options& o);
int run_sdl(Options& o);

}  // namespace host
