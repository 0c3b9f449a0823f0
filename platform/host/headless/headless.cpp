// The headless backend: a key script, console output on standard output,
// and the virtual clock unless the real one is asked for.
#include <cstdio>

#include "platform/host/clock.h"
#include "platform/host/headless/mirror.h"
#include "platform/host/run.h"
#include "platform/host/shot.h"

namespace host {

namespace {

class Headless : public pc::Host {
 public:
  explicit Headless(KeyScript script) : script_(std::move(script)) {
    // KeyScript calls this hook for a <SHOT> item; left unset, the item would be reported as a
    // failed shot.
    script_.shot = [](pc::Machine& m, const std::string& p) { return save_shot(m, p); };
  }
  void start(pc::Machine& m) override {
    // Machine time 0 is set here, not at construction, so that time spent in between is not
    // counted.
    clock_.restart();
    platform::runtime(m).listener = &mirror_;
  }
  void poll(pc::Machine& m) override { script_.poll(m); }
  std::uint64_t next_event(const pc::Machine&) const override { return script_.next_event(); }
  bool keys_exhausted() const override { return script_.exhausted(); }
  std::uint64_t clock() const override { return clock_.clocks(); }
  void sleep_until(pc::Machine&, std::uint64_t t) override { clock_.sleep_until(t); }

 private:
  KeyScript script_;
  HostClock clock_;
  Mirror mirror_{[](const char* s, std::size_t n) { std::fwrite(s, 1, n, stdout); }};
};

}  // namespace

int run_headless(Options& o) {
  // The script is moved out here, so o.script no longer holds it during the run.
  Headless backend{KeyScript(std::move(o.script))};
  // The callback captures a plain pointer: a shared one, stored inside the Ptt itself, would keep
  // it alive for ever.
  if (Ptt* ptt = o.ptt_link.get())
    ptt->on_change = [ptt](bool on, std::uint64_t t) {
      std::fprintf(stderr, "PTT %s at %s\n", on ? "on" : "off", ptt->time_of_day(t).c_str());
    };
  int status = run_machine(o, backend);
  std::fflush(stdout);
  return status;
}

}  // namespace host
