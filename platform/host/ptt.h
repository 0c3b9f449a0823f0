// The station's transmitter keying: a client of hamlib's rigctld, keyed
// from what the FM chip sounds. PTT goes on at the first full-level tone
// and off when none has sounded for the hang time; a transmit time-out
// drops it after too long keyed without a break. Every end releases it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace host {

struct PttOptions {
  bool enabled = false;          // --ptt rigctld[:HOST[:PORT]]
  std::string host = "127.0.0.1";
  int port = 4532;               // hamlib's default
  long hang_ms = 5500;           // --ptt-hang: longer than the longest quiet inside a very slow message
  long lead_ms = 50;             // --ptt-lead: live playback waits this long after the rig's answer
  long timeout_s = 600;          // --ptt-timeout
};

// --ptt none|rigctld[:HOST[:PORT]]; false with `error` set when malformed.
bool parse_ptt(const std::string& v, PttOptions& o, std::string& error);

// What hamlib means by RPRT -n (its rigerror texts).
const char* hamlib_meaning(int rprt);

// One TCP connection to rigctld, in its default protocol: one command a
// line, one line back.
class Rigctl {
 public:
  Rigctl() = default;
  ~Rigctl() { close(); }
  Rigctl(const Rigctl&) = delete;
  Rigctl& operator=(const Rigctl&) = delete;
  bool open(const std::string& host, int port, std::string& error);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Sends `cmd` (without its newline) and reads the answer's line; false
  // with `error` set when the connection failed, and it is then closed.
  bool ask(const char* cmd, std::string& answer, std::string& error);
  // An answer of "RPRT n": n; otherwise 1 (not a report).
  static int report(const std::string& answer);

 private:
  int fd_ = -1;
  std::string in_;
};

class Ptt {
 public:
  using HostTime = std::chrono::steady_clock::time_point;
  explicit Ptt(PttOptions o);
  ~Ptt();
  Ptt(const Ptt&) = delete;
  Ptt& operator=(const Ptt&) = delete;

  // Start-up, before anything is sent: reaches rigctld or says why not,
  // naming host:port.
  bool connect(std::string& error);
  const PttOptions& options() const { return o_; }
  std::string where() const;

  // Machine time of day at power-on, for the messages.
  void set_start_time(long seconds) { start_s_ = seconds; }
  // The FM chip began (full) or stopped sounding a full-level tone at
  // machine time t; `sample` is the first TX sample that carries it.
  void tone(bool full, std::uint64_t t, std::uint64_t sample);
  // Hang and time-out fall due at machine times.
  std::uint64_t next_event() const;
  void poll(std::uint64_t now);
  // Every end: PTT off, said once.
  void release(std::uint64_t now);
  bool keyed() const { return keyed_; }

  // A PTT change at machine time t (stderr headless, the window title).
  std::function<void(bool on, std::uint64_t t)> on_change;
  // Live playback: the TX sample `sample` must not reach the device
  // before host time `not_before`.
  std::function<void(std::uint64_t sample, HostTime not_before)> hold;

  // "HH:MM:SS.mmm" of machine time t.
  std::string time_of_day(std::uint64_t t) const;

 private:
  bool key(bool on, std::uint64_t t);
  void lost(const std::string& why, std::uint64_t t);
  bool reconnect();
  void set_keyed(bool on, std::uint64_t t);
  // Machine time at which the quiet since the last tone makes a hang.
  std::uint64_t hang_end() const;
  // Machine time at which the transmit time-out drops PTT.
  std::uint64_t timeout_at() const;

  PttOptions o_;
  Rigctl rig_;
  long start_s_ = 0;
  bool keyed_ = false;
  bool sounding_ = false;        // a full-level tone sounds now
  bool inhibited_ = false;       // timed out or refused: off until a hang time of quiet
  std::uint64_t keyed_at_ = 0;
  std::uint64_t quiet_since_ = 0;
  bool said_lost_ = false;
  HostTime last_try_{};
};

// The last resort for ends that unwind nothing (a fatal signal, abort, an
// exception that nobody catches): "T 0" written straight on the socket.
void install_ptt_last_resort();
// Its write alone, safe in a signal handler.
void ptt_last_resort() noexcept;

// SIGINT, SIGTERM and SIGHUP end the run as item 8 does, with status
// 128 + signal, at the machine's next interrupt point; a second one while
// that end is under way ends the process at once, PTT released first.
void install_end_signals();

}  // namespace host
