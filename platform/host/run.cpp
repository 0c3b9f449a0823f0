#include "platform/host/run.h"

#include <csignal>
#include <cstdio>
#include <exception>

#include "app/main.h"
#include "platform/host/audio_io.h"
#include "platform/host/picture_png.h"
#include "platform/pc/machine.h"
#include "platform/pc/txmix.h"

namespace host {

namespace {

// The station around the machine: the backend's events, and the PTT's hang
// and time-out as events of their own.
class Station : public pc::Host {
 public:
  Station(pc::Host& backend, Ptt* ptt) : b_(backend), ptt_(ptt) {}
  void start(pc::Machine& m) override { b_.start(m); }
  void poll(pc::Machine& m) override {
    b_.poll(m);
    if (ptt_) ptt_->poll(m.now());
  }
  std::uint64_t next_event(const pc::Machine& m) const override {
    std::uint64_t e = b_.next_event(m);
    return ptt_ ? std::min(e, ptt_->next_event()) : e;
  }
  bool watches_screen() const override { return b_.watches_screen(); }
  bool keys_exhausted() const override { return b_.keys_exhausted(); }
  std::uint64_t clock() const override { return b_.clock(); }
  void sleep_until(pc::Machine& m, std::uint64_t t) override { b_.sleep_until(m, t); }

 private:
  pc::Host& b_;
  Ptt* ptt_;
};

// PTT off however the run leaves this scope, an exception included.
struct Release {
  Ptt* ptt;
  pc::Machine& m;
  ~Release() {
    if (ptt) ptt->release(m.now());
  }
};

}  // namespace

int run_machine(Options& o, pc::Host& backend) {
  Ptt* ptt = o.ptt_link.get();
  if (ptt)
    o.machine.on_tx_key = [ptt](bool full, std::uint64_t t, std::uint64_t sample) { ptt->tone(full, t, sample); };
  if (o.recorder) o.machine.rx = recorded(o.machine.rx, o.recorder);
  pc::Machine m(o.machine);
  pc::attach(&m);
  Station station(backend, ptt);
  m.set_host(&station);
  Release release{ptt, m};
  if (o.png_pictures) watch_pictures(m);
  station.start(m);
  int status = 0;
  try {
    app::main();
    // the system never returns from main; treat it as a normal end
    m.end(0);
  } catch (const pc::ProgramEnd& e) {
    status = e.status;
  } catch (const std::exception& e) {
    // a failure of the host itself (memory, say): PTT off at once, then the
    // end item 8 makes, so the timer is given back and the WAV is whole
    if (ptt) ptt->release(m.now());
    std::fprintf(stderr, "hellwave: internal error: %s\n", e.what());
    status = kInternalError;
    if (!m.ending()) {
      try {
        m.end(kInternalError);
      } catch (...) {
      }
    }
  }
  if (ptt) ptt->release(m.now());
  if (m.tx()) m.tx()->finish(m.now());
  if (o.machine.tx) o.machine.tx->close();
  if (status > 128 && status == pc::end_requested()) {
    int sig = status - 128;
    std::fprintf(stderr, "hellwave: ended by %s\n",
                 sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "a signal");
  }
  if (o.machine.tx && o.machine.tx->lost()) {
    std::fprintf(stderr, "hellwave: the TX output is lost (exit status %d)\n", kOutputLost);
    status = kOutputLost;
  }
  if (o.recorder && !o.recorder->close()) {
    std::fprintf(stderr, "hellwave: the RX recording is lost (exit status %d)\n", kOutputLost);
    status = kOutputLost;
  }
  if (status == 3 && !o.keys_given)
    std::fprintf(stderr,
                 "hellwave: the program waits for a key and there is no key script: give --keys, "
                 "or run it where a display is available\n");
  else if (status == 3)
    std::fprintf(stderr, "hellwave: the key script is used up while a key is awaited\n");
  if (status == 124)
    std::fprintf(stderr, "hellwave: stopped after %g seconds of machine time\n", o.machine.max_seconds);
  pc::attach(nullptr);
  return status;
}

}  // namespace host
