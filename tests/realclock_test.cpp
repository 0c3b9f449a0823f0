// The real clock: machine time follows the host's, and what the TX sink
// costs the host never stretches the program's waits.
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/host/audio_io.h"
#include "settings/settings.h"
#include "tests/fm_trace.h"
#include "tests/helpers.h"
#include "transmit/cwid.h"

using namespace testing_hw;

namespace {

// The ident of K1ABC on a fresh machine with the sound hardware started:
// machine time from its first key-on to its end.
double ident_ms(pc::ClockMode clock, std::shared_ptr<pc::AudioSink> tx) {
  pc::Config cfg;
  cfg.clock = clock;
  cfg.tx = std::move(tx);
  TestMachine tm(cfg);
  EXPECT_EQ(start_sound(), "");
  FmTrace trace(tm.m());
  std::strcpy(callsign, "K1ABC");
  cwid();
  std::strcpy(callsign, "X");
  if (trace.events.empty()) return 0;
  return clocks_ms(tm.m().now() - trace.events.front().t);
}

}  // namespace

// About six seconds of the real clock with a WAV file written behind the
// program: the ident keeps the length it has on the virtual clock, where
// only the waits and the bus time count. Rendering and writing the sound
// inside the program's time made it 3 to 4 % longer.
TEST(RealClock, IdentWithAWavSinkKeepsItsLength) {
  double virt = ident_ms(pc::ClockMode::Virtual, nullptr);
  ASSERT_GT(virt, 6000);
  // A loaded host (the suite runs in parallel) may hold one run back; a
  // stretch of the waits themselves shows in every run.
  std::string runs;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ScratchDir dir;
    std::string error;
    auto wav = host::make_tx_sink(dir.file("real.wav"), 0, error);
    ASSERT_TRUE(wav) << error;
    double real = ident_ms(pc::ClockMode::Real, wav);
    wav->close();
    ASSERT_GE(real, virt - 1) << "a wait never ends early";
    if (std::abs(real / virt - 1.0) <= 0.01) return;
    runs += " " + std::to_string(real);
  }
  ADD_FAILURE() << "virtual " << virt << " ms, real" << runs << " ms";
}
