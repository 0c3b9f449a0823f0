#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/pc/bus.h"
#include "platform/pc/opl2.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/sb16.h"
#include "platform/pc/txmix.h"
#include "platform/pc/vga.h"

namespace pc {

namespace {

Machine* g_machine = nullptr;

// The BIOS INT 8 routine: time of day, then the end-of-interrupt.
void bios_int08() {
  Machine& m = machine();
  m.bios_tick();
  m.out8(0x20, 0x20);
}

// How long the real clock sleeps at most while the program only waits.
constexpr std::uint64_t kRealQuantum = kClockHz * 2 / 1000;

// How far the host's clock may run ahead of machine time before the machine
// catches up. A sleep overshoots by a fraction of a millisecond; taking that
// into machine time would push every wait after it late, so the waits keep
// their schedule and only a machine truly behind the host catches up.
constexpr std::uint64_t kRealSlack = kClockHz * 5 / 1000;

// 1573040 ticks make a day (0x1800B0), as the BIOS counts them.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace

void request_end(int status) noexcept {
  if (!g_end_request) g_end_request = status;
}
int end_requested() noexcept { return g_end_request; }

Machine& machine() { return *g_machine; }
void attach(Machine* m) { g_machine = m; }
bool attached() { return g_machine != nullptr; }

Machine::Machine(const Config& cfg)
    : cfg_(cfg), pit_(std::make_unique<Pit>()), pic_(std::make_unique<Pic>()) {
  map(0x20, 0x21, pic_.get());
  map(0x40, 0x43, pit_.get());
  map(0x61, 0x61, pit_.get());
  vectors_[8] = &bios_int08;
  // ticks since midnight: seconds x 1193181 / 65536
  bios_ticks_ = std::uint32_t(
      ((std::uint64_t(std::max(0L, cfg.start_time_s)) * kClockHz + 65535) / 65536) % kTicksPerDay);   // the first tick at or after the start
  if (cfg.card) {
    card_ = std::make_unique<Sb16>(cfg.sb_base, cfg.rx.get());
    map(cfg.sb_base, std::uint16_t(cfg.sb_base + 0xF), card_.get());
  }
  if (cfg.fm) {
    fm_ = std::make_unique<Opl2>();
    map(0x388, 0x389, fm_.get());
  }
  if (cfg.tx || cfg.on_tx_key) {
    tx_ = std::make_unique<TxMix>(*pit_, fm_.get(), card_.get(), cfg.tx.get());
    if (fm_ && cfg.on_tx_key) {
      // the host's next event may follow the keying (the PTT's hang)
      tx_->on_full = [this](bool full, std::uint64_t t, std::uint64_t sample) {
        cfg_.on_tx_key(full, t, sample);
        host_told();
      };
      fm_->on_write = [p = tx_.get()](std::uint64_t t) { p->fm_written(t); };
    }
  }
  if (cfg.vga) vga_ = std::make_unique<Vga>();
  if (cfg.max_seconds > 0) limit_ = std::uint64_t(cfg.max_seconds * double(kClockHz));
  find_quiet();
}

Machine::~Machine() {
  software_.reset();   // it may still look at the machine
  if (g_machine == this) g_machine = nullptr;
}

// Asked of the host again only when something may have changed its answer;
// between two timer ticks a program's port accesses find nothing due.
std::uint64_t Machine::host_event() const {
  if (host_event_known_ && !host_watches_screen_) return host_event_;
  if (!host_) return kNever;
  std::uint64_t screen = host_watches_screen_ ? (vga_ ? vga_->generation() : 0) + console_.changes() : 0;
  if (!host_event_known_ || screen != host_event_screen_) {
    host_event_ = host_->next_event(*this);
    host_event_screen_ = screen;
    host_event_known_ = true;
  }
  return host_event_;
}

std::uint64_t Machine::next_event() const { return std::min(pit_->next_edge(), host_event()); }

void Machine::fire_due_events() {
  while (pit_->next_edge() <= now_) {
    pic_->raise(0);
    pit_->edge_done();
  }
  if (host_ && host_event() <= now_) {
    host_told();
    host_->poll(*this);
    host_told();
  }
}

void Machine::deliver() {
  while (iflag_) {
    int irq = pic_->deliverable();
    if (irq < 0) return;
    pic_->acknowledge(irq);
    // The CPU clears the interrupt flag on entry; IRET restores it.
    struct Frame {
      Machine& m;
      explicit Frame(Machine& mm) : m(mm) {
        m.iflag_ = false;
        ++m.isr_depth_;
      }
      ~Frame() {
        --m.isr_depth_;
        m.iflag_ = true;
      }
    } frame(*this);
    Isr r = vectors_[8 + irq];
    if (r) r();
  }
}

void Machine::advance_to(std::uint64_t t) {
  // The run ends exactly at --max-seconds, not at the end of the wait that
  // passes it.
  if (t > limit_ && !ending_ && isr_depth_ == 0) t = std::max(limit_, now_);
  for (;;) {
    std::uint64_t edge = pit_->next_edge(), host = host_event(), ev = std::min(edge, host);
    if (ev > t) {
      set_horizon(edge, host);
      break;
    }
    if (ev > now_) now_ = ev;
    fire_due_events();
    set_horizon(pit_->next_edge(), host_event());
    deliver();
  }
  if (t > now_) now_ = t;
  check_limits();
}

void Machine::check_limits() {
  if (ending_ || isr_depth_ > 0) return;
  if (g_end_request) end(g_end_request);
  if (now_ >= limit_) end(124);
}

void Machine::sync() {
  if (cfg_.clock == ClockMode::Real && isr_depth_ == 0 && host_) {
    std::uint64_t h = host_->clock();
    if (h > now_ + kRealSlack) {
      frac_ = 0;
      advance_to(h);
      return;
    }
  }
  deliver();
}

void Machine::cost_us(std::uint64_t us) {
  pass_millionths(us * kClockHz, false);
  if (cfg_.clock == ClockMode::Real) sync();
}

void Machine::delay_ms(std::uint64_t ms) { pass_millionths(ms * kClockHz * 1000, true); }

// Time passes by an exact amount from the present sub-clock position; what
// interrupt routines cost meanwhile is absorbed, so waits keep the grid.
void Machine::pass_millionths(std::uint64_t add, bool wait) {
  std::uint64_t total = frac_ + add;
  std::uint64_t target = now_ + total / 1000000;
  std::uint64_t tfrac = total % 1000000;
  if (wait) wait_until(target);
  else advance_to(target);
  if (now_ == target) frac_ = tfrac;
}

// The TX audio is rendered here, behind the program: what it costs the host
// falls inside the wait, never into the time the program measures.
void Machine::wait_until(std::uint64_t t) {
  empty_polls_ = 0;
  if (tx_) tx_->render(now_);
  if (cfg_.clock == ClockMode::Virtual || !host_) {
    advance_to(t);
    return;
  }
  // Real clock: sleep until t or the backend's next event; timer ticks
  // that fell due meanwhile are caught up in order, each at its own time.
  while (now_ < t) {
    std::uint64_t wake = std::min(t, host_->next_event(*this));
    if (host_->clock() < wake) {
      host_->sleep_until(*this, wake);
      host_told();
    }
    advance_to(std::min(t, std::max(host_->clock(), now_)));
    if (tx_ && now_ < t) tx_->render(now_);
  }
}

void Machine::idle() {
  empty_polls_ = 0;
  std::uint64_t ev = next_event();
  if (ev == kNever) return;
  if (ev <= now_) {
    advance_to(now_);
    return;
  }
  if (cfg_.clock == ClockMode::Real && host_) {
    // Waking for every fast timer tick would keep the host busy: serve them
    // a few milliseconds at a time.
    ev = std::max(ev, now_ + kRealQuantum);
    ev = std::min(ev, std::max(now_ + 1, host_->next_event(*this)));
  }
  wait_until(ev);
}

void Machine::sti() {
  iflag_ = true;
  deliver();
}

// What the bus's fast path may skip up to, from the timer's next edge and
// the host's next event: worked out after every run of events; a call into
// the host or a write to the timer clears it until the next.
void Machine::set_horizon(std::uint64_t edge, std::uint64_t host) {
  horizon_ = std::min({edge, limit_, host_watches_screen_ ? kNever : host});
}

void Machine::find_quiet() {
  quiet_ = cfg_.clock == ClockMode::Virtual && !tx_ && !host_watches_screen_;
}

// A bus cycle takes about a microsecond, however fast the host runs: the
// timer test of an FM chip detection counts on its status reads as its clock.
// Between two events (the timer ticks about every 200 us) the microsecond
// only moves the clock on: cost_us(1) without looking for what is due.
void Machine::bus_cycle() {
  ++port_accesses_;
  std::uint64_t frac, target = cycle_end(frac);
  if (target < horizon_ && (!host_watches_screen_ || target < host_event()) && !g_end_request) {
    now_ = target;
    frac_ = frac;
    if (cfg_.clock == ClockMode::Real) sync();
    return;
  }
  cost_us(1);
}

[[gnu::noinline]] std::uint8_t Machine::in8_whole(std::uint16_t port) {
  bus_cycle();
  Device* d = port < ports_.size() ? ports_[port] : nullptr;
  return d ? d->in(port, now_) : 0xFF;
}

[[gnu::noinline]] void Machine::out8_whole(std::uint16_t port, std::uint8_t v) {
  bus_cycle();
  if (tx_) tx_->advance(now_);
  if (on_port_write) on_port_write(port, v, now_);
  Device* d = port < ports_.size() ? ports_[port] : nullptr;
  if (!d) return;
  d->out(port, v, now_);
  if (d == pit_.get()) horizon_ = 0;   // the next edge may have moved
}

void Machine::map(std::uint16_t first, std::uint16_t last, Device* d) {
  for (unsigned p = first; p <= last && p < ports_.size(); ++p) ports_[p] = d;
}

void Machine::bios_tick() {
  ++bios_tick_calls_;
  if (++bios_ticks_ >= kTicksPerDay) bios_ticks_ = 0;
}

void Machine::key_poll() {
  if (host_) {
    host_->poll(*this);
    host_told();
  }
  cost_us(10);
  if (cfg_.clock == ClockMode::Virtual) return;
  // A program that only polls the keyboard would spin the host: after a
  // few empty polls in a row, sleep a little.
  if (!keyboard_.empty()) {
    empty_polls_ = 0;
  } else if (++empty_polls_ > 2 && host_) {
    wait_until(now_ + kRealQuantum);
  }
}

std::uint16_t Machine::key_wait() {
  for (;;) {
    if (host_) {
      host_->poll(*this);
      host_told();
    }
    deliver();
    if (!keyboard_.empty()) return keyboard_.pop();
    if (!ending_ && g_end_request) end(g_end_request);
    if (!ending_ && host_ && host_->keys_exhausted()) end(3);
    if (ending_) return 0x011B;   // nobody will type: an exit routine gets ESC
    idle();
  }
}

void Machine::end(int status) {
  if (!ending_) {
    ending_ = true;
    iflag_ = true;
    if (software_) software_->program_end();
  }
  throw ProgramEnd{status};
}

}  // namespace pc
