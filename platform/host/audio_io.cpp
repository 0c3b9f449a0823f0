#include "platform/host/audio_io.h"

namespace host {

std::shared_ptr<pc::RxSource> make_rx_source(const std::string& spec, std::string& error) {
  if (spec == "silence" || spec == "demo") return nullptr;
  error = "unknown source '" + spec + "'";
  return nullptr;
}

std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& spec, std::string& error) {
  if (spec == "none") return nullptr;
  error = "unknown sink '" + spec + "'";
  return nullptr;
}

}  // namespace host
