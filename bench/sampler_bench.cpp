// The receive displays sample about 5013 times a second from the timer
// interrupt: one interrupt, the sampler and the chained BIOS tick included,
// must cost well under a microsecond of host time (under 0.5 % of a core).
#include <benchmark/benchmark.h>

#include <memory>

#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "platform/host/rxsynth.h"

namespace {

struct Receiving {
  std::unique_ptr<pc::Machine> m;
  explicit Receiving(std::shared_ptr<pc::RxSource> rx) {
    pc::Config cfg;
    cfg.rx = std::move(rx);
    m = std::make_unique<pc::Machine>(cfg);
    pc::attach(m.get());
    initdsp();
    GRABTIMER();
    SETTIMERHANDLER(0, 5000, sampler);
  }
  ~Receiving() {
    RESETTIMER();
    pc::attach(nullptr);
  }
};

// One iteration: machine time runs to the next timer edge and the interrupt
// is served there (internalHandler, sampler, every 275th or 276th time the
// BIOS routine).
void run(benchmark::State& state, std::shared_ptr<pc::RxSource> rx) {
  Receiving r(std::move(rx));
  pc::Machine& m = *r.m;
  for (auto _ : state) {
    m.advance_to(m.pit().next_edge());
    inbuf = outbuf;   // the foreground keeps up
  }
  state.counters["bios_ticks"] = double(m.bios_tick_calls());
  state.SetItemsProcessed(state.iterations());
}

void BM_SamplerInterruptSilence(benchmark::State& state) { run(state, std::make_shared<host::SilenceSource>()); }
BENCHMARK(BM_SamplerInterruptSilence);

void BM_SamplerInterruptDemo(benchmark::State& state) { run(state, std::make_shared<host::DemoSource>()); }
BENCHMARK(BM_SamplerInterruptDemo);

}  // namespace
