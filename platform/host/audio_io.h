// RX sources and TX sinks named on the command line (--rx, --tx).
#pragma once

#include <memory>
#include <string>

#include "platform/pc/machine.h"

namespace host {

// demo, silence, tone:HZ, or an audio file through libsndfile. The desktop
// backend handles capture itself. Null with `error` set when it cannot be.
std::shared_ptr<pc::RxSource> make_rx_source(const std::string& what, std::string& error);
// none (null, no error) or a WAV file. The desktop backend handles playback.
std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& what, std::string& error);

}  // namespace host
