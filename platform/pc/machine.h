// The emulated PC: machine time, the interrupt flag and vectors, the port
// bus, the 8259 and 8254, the BIOS time of day and keyboard buffer, and the
// text console. Sound card, FM chip, TX mixer and VGA hang on the bus as
// devices, each there or not as the machine is set up. The software's own
// state (the DOS run time) rides beside it. The host backend feeds keys and
// tells the time on the real clock; it never sees the system's code.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"

namespace pc {

constexpr std::uint64_t kClockHz = 1193181;        // 8254 input clocks a second
constexpr std::uint64_t kNever = ~std::uint64_t{0};

// An interrupt routine, as the vector table holds it.
using Isr = void (*)();

// The FM chip's sample rate, 3.579545 MHz / 72: the TX audio's rate too.
constexpr int kTxRate = 49716;

constexpr std::uint64_t ms_to_clocks(std::uint64_t ms) { return ms * kClockHz / 1000; }
constexpr double clocks_to_seconds(std::uint64_t c) { return double(c) / double(kClockHz); }

// Every chip has the same small face: a port read, a port write, both at an
// explicit machine time.
class Device {
 public:
  virtual ~Device() = default;
  virtual std::uint8_t in(std::uint16_t port, std::uint64_t t) = 0;
  virtual void out(std::uint16_t port, std::uint8_t value, std::uint64_t t) = 0;
};

// What the sound card hears: a signal in [-1, 1) at a machine time.
class RxSource {
 public:
  virtual ~RxSource() = default;
  virtual float at(std::uint64_t t) = 0;
};

// Where the sound card's output goes: mono 16-bit at the FM chip's rate.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  virtual void write(const std::int16_t* samples, std::size_t n) = 0;
  virtual void close() = 0;   // whole file at every kind of end
  // After close(): the output could not be kept (a full disk).
  virtual bool lost() const { return false; }
};

enum class ClockMode { Virtual, Real };

struct Config {
  ClockMode clock = ClockMode::Virtual;
  bool card = true;                   // --card sb16|none
  std::uint16_t sb_base = 0x220;      // --sb-base
  bool fm = true;                     // --fm opl2|none
  bool vga = true;                    // --vga vga|none
  long start_time_s = 0;              // time of day at power-on, seconds since midnight
  double max_seconds = 0;             // 0: no limit
  std::int64_t disk_free = -1;        // --disk-free: bytes new files may take; -1 no limit
  std::shared_ptr<RxSource> rx;       // null: silence
  std::shared_ptr<AudioSink> tx;      // null: nothing is rendered
  // The FM chip began or stopped sounding a tone above the rest tone, at
  // machine time t, heard from TX sample `sample` on (the station's PTT).
  std::function<void(bool full, std::uint64_t t, std::uint64_t sample)> on_tx_key;
};

// Set by a signal handler (request_end), read at interrupt points and at
// every port access.
inline volatile std::sig_atomic_t g_end_request = 0;

// The program ended: by exit(), or by the machine (script used up, time limit).
struct ProgramEnd {
  int status;
};

// Backend hooks. A backend feeds keys and, with the real clock, tells the
// time and sleeps.
class Host {
 public:
  virtual ~Host() = default;
  // Power-on: the machine exists, the system has not started.
  virtual void start(class Machine&) {}
  // Keys, window events, script actions; called at key polls and waits and
  // when next_event() falls due.
  virtual void poll(class Machine& m) = 0;
  // Machine time at which the backend wants poll() called on its own. The
  // machine asks again only after it has called into the backend (poll,
  // sleep_until) and after a TX key change (Config::on_tx_key), and, for a
  // backend that watches the screen, when the screen changed: the answer may
  // depend on nothing else.
  virtual std::uint64_t next_event(const class Machine&) const { return kNever; }
  virtual bool watches_screen() const { return false; }
  // No key will ever come again (the key script is used up).
  virtual bool keys_exhausted() const { return false; }
  // The host's time since power-on, in machine clocks: what the real clock
  // follows (a host that runs only the virtual clock may answer 0).
  virtual std::uint64_t clock() const = 0;
  // Real clock: sleep until clock() reaches machine time t, or an input
  // event arrives first.
  virtual void sleep_until(class Machine&, std::uint64_t) {}
};

// What the software keeps beside the hardware (the DOS run time): owned by
// the machine, and told when the program ends, before the end is thrown.
class Software {
 public:
  virtual ~Software() = default;
  virtual void program_end() = 0;
};

class Pit;
class Pic;
class Sb16;
class Opl2;
class TxMix;
class Vga;

class Machine {
 public:
  explicit Machine(const Config& cfg);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Config& config() const { return cfg_; }
  void set_host(Host* h) {
    host_ = h;
    host_watches_screen_ = h && h->watches_screen();
    host_told();
    find_quiet();
  }

  // ---- machine time ----
  // One rule for both clocks: costs (a port access, a key poll) and waits
  // pass machine time exactly; on the real clock machine time moreover
  // catches up with the host's at an interrupt point when it lags by more
  // than a few milliseconds.
  std::uint64_t now() const { return now_; }
  void cost_us(std::uint64_t us);            // time passes, then an interrupt point
  void delay_ms(std::uint64_t ms);           // exact wait, interrupts served
  void advance_to(std::uint64_t t);          // serve every event up to t in order
  void wait_until(std::uint64_t t);          // advance_to, sleeping in real mode
  void idle();                               // until the next event has been served
  void sync();                               // interrupt point
  std::uint64_t next_event() const;

  // ---- cpu ----
  void cli() { iflag_ = false; }
  void sti();
  bool in_interrupt() const { return isr_depth_ > 0; }
  Isr vector(int n) const { return vectors_[n & 0xFF]; }
  void set_vector(int n, Isr r) { vectors_[n & 0xFF] = r; }

  // ---- bus: an access takes 1 us of machine time ----
  // Defined in platform/pc/bus.h, which their callers include: the
  // sampler's five accesses a sample are taken into its own code.
  inline std::uint8_t in8(std::uint16_t port);
  inline void out8(std::uint16_t port, std::uint8_t v);
  void map(std::uint16_t first, std::uint16_t last, Device* d);
  std::uint64_t port_accesses() const { return port_accesses_; }
  // Observer of every port write (tests record register writes with it).
  std::function<void(std::uint16_t port, std::uint8_t v, std::uint64_t t)> on_port_write;

  // ---- chips and BIOS ----
  Pit& pit() { return *pit_; }
  Pic& pic() { return *pic_; }
  Keyboard& keyboard() { return keyboard_; }
  Console& console() { return console_; }
  std::uint32_t bios_ticks() const { return bios_ticks_; }   // since midnight
  void bios_tick();                                          // the INT 8 routine's work
  std::uint64_t bios_tick_calls() const { return bios_tick_calls_; }

  // ---- keyboard services ----
  void key_poll();                  // interrupt point of a poll, with its cost
  std::uint16_t key_wait();         // takes the next key, waiting for it

  // ---- devices: null when the machine has none ----
  Sb16* card() const { return card_.get(); }   // --card
  Opl2* fm() const { return fm_.get(); }       // --fm
  TxMix* tx() const { return tx_.get(); }      // when the run sends its sound somewhere
  Vga* vga() const { return vga_.get(); }      // --vga

  // ---- the software beside it ----
  Software* software() const { return software_.get(); }
  void set_software(std::unique_ptr<Software> s) { software_ = std::move(s); }
  // The program's end: the software is told (once), then ProgramEnd is
  // thrown. Used by exit() and by the machine's own ends.
  [[noreturn]] void end(int status);
  bool ending() const { return ending_; }

 private:
  void bus_cycle();
  inline bool quiet_cycle();
  std::uint8_t in8_whole(std::uint16_t port);
  void out8_whole(std::uint16_t port, std::uint8_t v);
  void set_horizon(std::uint64_t edge, std::uint64_t host);
  void find_quiet();
  // Machine time and its millionths once a bus cycle is over: 1 us is 1
  // clock and 193181 millionths, the millionths stay below a clock (the
  // carry without a branch: which access carries is anybody's guess).
  std::uint64_t cycle_end(std::uint64_t& frac) const {
    std::uint64_t f = frac_ + 193181, carry = f >= 1000000;
    frac = f - carry * 1000000;
    return now_ + 1 + carry;
  }
  void fire_due_events();
  void pass_millionths(std::uint64_t add, bool wait);
  void deliver();
  void check_limits();
  std::uint64_t host_event() const;
  void host_told() {
    host_event_known_ = false;
    horizon_ = 0;
  }

  Config cfg_;
  Host* host_ = nullptr;
  std::uint64_t now_ = 0;
  std::uint64_t frac_ = 0;           // millionths of a clock
  bool iflag_ = true;
  int isr_depth_ = 0;
  std::array<Isr, 256> vectors_{};
  std::array<Device*, 0x400> ports_{};
  std::uint64_t port_accesses_ = 0;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<Pic> pic_;
  Keyboard keyboard_;
  Console console_;
  std::uint32_t bios_ticks_ = 0;
  std::uint64_t bios_tick_calls_ = 0;
  std::unique_ptr<Sb16> card_;
  std::unique_ptr<Opl2> fm_;
  std::unique_ptr<TxMix> tx_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Software> software_;
  bool ending_ = false;
  int empty_polls_ = 0;
  std::uint64_t limit_ = kNever;     // --max-seconds in clocks
  // A port access before this time finds nothing due: the earliest of the
  // timer's next edge, the time limit and the host's next event (but for a
  // host that watches the screen), as last worked out; 0 when one of them
  // may have moved since.
  std::uint64_t horizon_ = 0;
  // Virtual clock, no TX mixer and a host that does not watch the screen:
  // what the bus's fast path asks (and, for a write, no on_port_write).
  bool quiet_ = false;
  // The host's next event as last asked, and the screen it was asked with.
  mutable std::uint64_t host_event_ = kNever;
  mutable std::uint64_t host_event_screen_ = 0;
  mutable bool host_event_known_ = false;
  bool host_watches_screen_ = false;
};

// An end asked for from outside the program (SIGINT, SIGTERM, SIGHUP):
// safe to call from a signal handler; the machine ends with `status` at its
// next interrupt point, as an exit() would.
void request_end(int status) noexcept;
int end_requested() noexcept;

// The machine the platform services act on. One machine per run; tests make
// their own.
Machine& machine();
void attach(Machine* m);
bool attached();

}  // namespace pc
