/*
 * Turns tone edges and machine time into PTT commands on one line-based TCP connection. tone()
 * keys at an onset and poll() drops PTT when the hang or the time-out falls due; both go through
 * key(), which waits for the rig's answer and takes the new state once it is confirmed. A broken
 * connection is closed by Rigctl::ask and counted as PTT off by lost(), and a later key() looks
 * for rigctld again. g_fd and g_keyed mirror the socket and the keyed state, so that signal,
 * terminate and exit handlers can send the release without touching the objects.
 */
#include "platform/host/ptt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/pc/machine.h"

namespace host {

namespace {

// A rig on CAT may take a while to answer; a rigctld that says nothing
// for this long is taken as gone.
constexpr int kAnswerMs = 5000;
// This bounds each address tried, so a host name with several addresses can take a multiple of it.
constexpr int kConnectMs = 3000;
// A lost rigctld is looked for again at most this often.
constexpr auto kRetryEvery = std::chrono::seconds(1);

// What the last resort needs, readable from a signal handler.
volatile std::sig_atomic_t g_fd = -1;
// May run ahead of Ptt::keyed_: key() sets it before sending "T 1".
volatile std::sig_atomic_t g_keyed = 0;

// Sends without waiting for an answer. Clearing g_keyed makes later calls do nothing, so the
// signal, terminate and exit paths may follow one another and still write once.
void last_resort_write() {
  int fd = g_fd;
  if (g_keyed && fd >= 0) {
    static const char off[] = "T 0\n";
    ssize_t n = ::send(fd, off, sizeof off - 1, MSG_NOSIGNAL);
    (void)n;
    g_keyed = 0;
  }
}

void fatal_signal(int sig) {
  last_resort_write();
  // With the default action back, the raise ends the process by the signal itself, and its parent
  // sees the true cause.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void end_signal(int sig) {
  if (pc::end_requested()) {
    // The signal is blocked inside its own handler, so the raise stays pending and takes effect on
    // return.
    fatal_signal(sig);
    return;
  }
  pc::request_end(128 + sig);
}

}  // namespace

bool parse_ptt(const std::string& v, PttOptions& o, std::string& error) {
  if (v == "none") {
    o.enabled = false;
    return true;
  }
  if (v.rfind("rigctld", 0) != 0 || (v.size() > 7 && v[7] != ':')) {
    error = "'" + v + "' is not none or rigctld[:HOST[:PORT]]";
    return false;
  }
  o.enabled = true;
  // Plain "rigctld" and "rigctld:" both keep the host and port already in `o`; past here `rest`
  // has at least one character.
  if (v.size() <= 8) return true;
  std::string rest = v.substr(8);
  std::string host = rest, port;
  // [v6:address]:port, or host:port
  if (!rest.empty() && rest[0] == '[') {
    auto close = rest.find(']');
    if (close == std::string::npos) {
      error = "'" + v + "': the host's ']' is missing";
      return false;
    }
    // For "[::1]:4532" the bracket closes at index 4: the host is the 3 characters from index 1,
    // "::1", and the port starts at index 6.
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        error = "'" + v + "' is not rigctld[:HOST[:PORT]]";
        return false;
      }
      port = rest.substr(close + 2);
    }
  } else if (auto c = rest.find(':'); c != std::string::npos) {
    host = rest.substr(0, c);
    port = rest.substr(c + 1);
  }
  if (!host.empty()) o.host = host;
  // An empty host, as in ":4533", keeps the default one, but a colon with nothing after it is an
  // error. An IPv6 address without brackets fails here too: "::1" splits into an empty host and
  // the port ":1".
  if (!port.empty() || rest.back() == ':') {
    char* end = nullptr;
    long p = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end || p < 1 || p > 65535) {
      error = "'" + v + "': the port must be a number from 1 to 65535";
      return false;
    }
    o.port = int(p);
  }
  return true;
}

// The sign is dropped and the magnitude is the index, so the order of the table matters: -9 gives
// "Command rejected by the rig", and 21 or more gives "unknown error".
const char* hamlib_meaning(int rprt) {
  static constexpr const char* kText[] = {
      "Command completed successfully",
      "Invalid parameter",
      "Invalid configuration",
      "Memory shortage",
      "Feature not implemented",
      "Communication timed out",
      "IO error",
      "Internal Hamlib error",
      "Protocol error",
      "Command rejected by the rig",
      "Command performed, but arg truncated, result not guaranteed",
      "Feature not available",
      "Target VFO unaccessible",
      "Communication bus error",
      "Communication bus collision",
      "NULL RIG handle or invalid pointer parameter",
      "Invalid VFO",
      "Argument out of domain of func",
      "Function deprecated",
      "Security error password not provided or crypto failure",
      "Rig is not powered on",
  };
  int n = rprt < 0 ? -rprt : rprt;
  return n < int(std::size(kText)) ? kText[n] : "unknown error";
}

// ---- the connection ------------------------------------------------------------

bool Rigctl::open(const std::string& host, int port, std::string& error) {
  // Closing first also takes the old socket out of g_fd; the caller has to store the new one there
  // after success.
  close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
  if (rc != 0) {
    error = gai_strerror(rc);
    return false;
  }
  // Each failed address overwrites this, so the caller sees the reason of the last one. After
  // success the text may be stale: only the return value counts.
  error = "no address";
  for (addrinfo* a = res; a; a = a->ai_next) {
    // Non-blocking, so that poll() can bound the connect here and every wait in ask().
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int n;
      do n = ::poll(&p, 1, kConnectMs);
      while (n < 0 && errno == EINTR);
      // Stands as the result when poll() runs out of time; otherwise SO_ERROR replaces it with the
      // outcome of the connect, 0 for success.
      int soerr = ETIMEDOUT;
      socklen_t len = sizeof soerr;
      if (n > 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
      r = soerr == 0 ? 0 : -1;
      errno = soerr;
    }
    if (r != 0) {
      error = std::strerror(errno);
      ::close(fd);
      continue;
    }
    // Commands are a few bytes long: they should leave at once, not wait to be gathered with later
    // data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    break;
  }
  ::freeaddrinfo(res);
  in_.clear();
  return fd_ >= 0;
}

void Rigctl::close() {
  if (fd_ >= 0) {
    // Cleared before the descriptor is closed, since a handler running in between could otherwise
    // write to a number that is closed or already reused.
    if (g_fd == fd_) g_fd = -1;
    ::close(fd_);
  }
  fd_ = -1;
  in_.clear();
}

bool Rigctl::ask(const char* cmd, std::string& answer, std::string& error) {
  if (fd_ < 0) {
    error = "not connected";
    return false;
  }
  std::string line = std::string(cmd) + "\n";
  std::size_t sent = 0;
  // Every failure closes the connection. After a time-out this is needed: a late answer would
  // otherwise be read as the answer to the next command.
  auto fail = [&](const std::string& why) {
    error = why;
    close();
    return false;
  };
  // One deadline covers sending and answering together, however many partial transfers or signals
  // come between.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
  auto wait = [&](short ev) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, ev, 0};
      int n = ::poll(&p, 1, int(left.count()));
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
  };
  while (sent < line.size()) {
    ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += std::size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait(POLLOUT)) return fail("no answer");
    } else {
      return fail(std::strerror(errno));
    }
  }
  for (;;) {
    auto nl = in_.find('\n');
    if (nl != std::string::npos) {
      answer = in_.substr(0, nl);
      // Bytes past the newline stay in in_ for the next call.
      in_.erase(0, nl + 1);
      return true;
    }
    if (in_.size() > 4096) return fail("an answer too long");
    char buf[512];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.append(buf, std::size_t(n));
    } else if (n == 0) {
      return fail("the connection was closed");
    } else if (errno == EAGAIN || errno == EINTR) {
      // The text spells out kAnswerMs and has to change with it.
      if (!wait(POLLIN)) return fail("no answer within 5 s");
    } else {
      return fail(std::strerror(errno));
    }
  }
}

// "RPRT 0" gives 0 and "RPRT -9" gives -9, while a dial reading such as "14074000", an empty line
// or "RPRT " without a number gives 1.
int Rigctl::report(const std::string& answer) {
  if (answer.rfind("RPRT ", 0) != 0) return 1;
  char* end = nullptr;
  long n = std::strtol(answer.c_str() + 5, &end, 10);
  return end && end != answer.c_str() + 5 ? int(n) : 1;
}

// ---- keying ----------------------------------------------------------------------

Ptt::Ptt(PttOptions o) : o_(std::move(o)) {}

Ptt::~Ptt() {
  // An end that did not say where it stood: off all the same.
  if (keyed_) {
    std::string a, e;
    rig_.ask("T 0", a, e);
    g_keyed = 0;
  }
}

std::string Ptt::where() const {
  bool v6 = o_.host.find(':') != std::string::npos;
  return (v6 ? "[" + o_.host + "]" : o_.host) + ":" + std::to_string(o_.port);
}

std::string Ptt::time_of_day(std::uint64_t t) const {
  std::uint64_t ms = std::uint64_t(start_s_ < 0 ? 0 : start_s_) * 1000 + t * 1000 / pc::kClockHz;
  // Milliseconds in a day: a run past midnight goes on from 00:00:00.000.
  ms %= 86400000;
  char b[32];
  std::snprintf(b, sizeof b, "%02u:%02u:%02u.%03u", unsigned(ms / 3600000), unsigned(ms / 60000 % 60),
                unsigned(ms / 1000 % 60), unsigned(ms % 1000));
  return b;
}

bool Ptt::connect(std::string& error) {
  std::string why;
  if (!rig_.open(o_.host, o_.port, why)) {
    error = "cannot reach rigctld at " + where() + ": " + why;
    return false;
  }
  // The rig's state and dial, as a check that rigctld answers at all.
  std::string a;
  if (!rig_.ask("t", a, why)) {
    error = "rigctld at " + where() + " does not answer: " + why;
    return false;
  }
  std::string dial;
  // A rig that answers with a report instead of a frequency is accepted and the dial left out of
  // the message; only a broken connection fails the start.
  if (rig_.ask("f", dial, why) && Rigctl::report(dial) == 1)
    std::fprintf(stderr, "hellwave: PTT through rigctld at %s, dial %s Hz\n", where().c_str(), dial.c_str());
  else if (!rig_.is_open()) {
    error = "rigctld at " + where() + " does not answer: " + why;
    return false;
  } else
    std::fprintf(stderr, "hellwave: PTT through rigctld at %s\n", where().c_str());
  g_fd = rig_.fd();
  last_try_ = std::chrono::steady_clock::now();
  return true;
}

// Follows a failed ask(), so the socket is already closed and no release can be sent. on_change is
// told only if PTT was on, and the message appears once until a reconnect succeeds.
void Ptt::lost(const std::string& why, std::uint64_t t) {
  bool was = keyed_;
  keyed_ = false;
  g_keyed = 0;
  if (!said_lost_)
    std::fprintf(stderr, "hellwave: rigctld at %s is lost (%s); PTT is taken as off, going on without keying\n",
                 where().c_str(), why.c_str());
  said_lost_ = true;
  last_try_ = std::chrono::steady_clock::now();
  if (was && on_change) on_change(false, t);
}

bool Ptt::reconnect() {
  if (rig_.is_open()) return true;
  auto now = std::chrono::steady_clock::now();
  // Answers false without trying while the last attempt or loss is under a second old, so a run of
  // tones does not block on a connect each time.
  if (now - last_try_ < kRetryEvery) return false;
  last_try_ = now;
  std::string why;
  if (!rig_.open(o_.host, o_.port, why)) return false;
  g_fd = rig_.fd();
  std::fprintf(stderr, "hellwave: rigctld at %s answers again; PTT keys again\n", where().c_str());
  said_lost_ = false;
  return true;
}

void Ptt::set_keyed(bool on, std::uint64_t t) {
  keyed_ = on;
  g_keyed = on ? 1 : 0;
  if (on) keyed_at_ = t;
  if (on_change) on_change(on, t);
}

// One PTT change, confirmed by the rig before the machine goes on.
bool Ptt::key(bool on, std::uint64_t t) {
  if (!reconnect()) return false;
  std::string a, why;
  // Keyed before rigctld has answered: the last resort must reach it too.
  if (on) g_keyed = 1;
  if (!rig_.ask(on ? "T 1" : "T 0", a, why)) {
    lost(why, t);
    return false;
  }
  int r = Rigctl::report(a);
  if (r != 0) {
    // Undoes the early mark of a refused "T 1". After a refused "T 0" keyed_ is still true, and
    // the caller decides what follows.
    g_keyed = keyed_ ? 1 : 0;
    std::fprintf(stderr, "hellwave: rigctld at %s refused PTT %s: RPRT %d (%s)\n", where().c_str(),
                 on ? "on" : "off", r, r == 1 ? a.c_str() : hamlib_meaning(r));
    return false;
  }
  set_keyed(on, t);
  return true;
}

void Ptt::tone(bool full, std::uint64_t t, std::uint64_t sample) {
  if (full == sounding_) return;
  sounding_ = full;
  if (!full) {
    quiet_since_ = t;
    return;
  }
  if (keyed_ || inhibited_) return;
  if (key(true, t)) {
    // Counted from the rig's answer, as key() returns only after it.
    if (hold) hold(sample, std::chrono::steady_clock::now() + std::chrono::milliseconds(o_.lead_ms));
  } else if (rig_.is_open()) {
    // A lost connection does not inhibit, so the next onset tries again.
    inhibited_ = true;   // refused: not again at every dot
  }
}

std::uint64_t Ptt::hang_end() const { return quiet_since_ + pc::ms_to_clocks(std::uint64_t(o_.hang_ms)); }

std::uint64_t Ptt::timeout_at() const { return keyed_at_ + std::uint64_t(o_.timeout_s) * pc::kClockHz; }

std::uint64_t Ptt::next_event() const {
  if (keyed_ && sounding_) return timeout_at();
  if (keyed_ || inhibited_) {
    // An inhibited tone still sounding has no event of its own: the hang can only start once it
    // stops.
    std::uint64_t e = sounding_ ? pc::kNever : hang_end();
    if (keyed_) e = std::min(e, timeout_at());
    return e;
  }
  return pc::kNever;
}

void Ptt::poll(std::uint64_t now) {
  std::uint64_t limit = timeout_at();
  // The earlier of the two wins even when poll() comes late. Keyed at 0 s with a 600 s limit and a
  // 5.5 s hang, quiet since 590 s ends at 595.5 s as a hang; quiet since 597 s would end at 602.5
  // s, so the time-out acts, stamped 600 s.
  if (keyed_ && now >= limit && (sounding_ || hang_end() > limit)) {
    std::fprintf(stderr, "hellwave: transmit time-out: keyed for %ld s without a break; PTT off\n", o_.timeout_s);
    inhibited_ = true;
    if (!key(false, limit)) {
      // After a loss, lost() has already cleared keyed_ and told on_change; only a refusal leaves
      // it set, and it is then taken as off here.
      if (keyed_) set_keyed(false, limit);
    }
    return;
  }
  if (!sounding_ && now >= hang_end()) {
    if (keyed_ && !key(false, hang_end()) && keyed_) set_keyed(false, hang_end());
    inhibited_ = false;
  }
}

void Ptt::release(std::uint64_t now) {
  sounding_ = false;
  inhibited_ = false;
  // Makes repeated calls harmless: the later ones send and report nothing.
  if (!keyed_) return;
  if (!key(false, now) && keyed_) {
    // rigctld refused: it is still off as far as we can make it
    set_keyed(false, now);
  }
}

void ptt_last_resort() noexcept { last_resort_write(); }

void install_end_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = &end_signal;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls resume where the system can; poll() is not among them, hence
    // the EINTR checks above.
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

void install_ptt_last_resort() {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = &fatal_signal;
    sigemptyset(&sa.sa_mask);
    // The handler runs once, so a fault inside it gets the default action, and the signal is not
    // blocked, so the raise acts at once.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
  // Static because a lambda without captures can reach it, and because the handler is then
  // installed once, however often this is called.
  static std::terminate_handler previous = std::set_terminate([] {
    last_resort_write();
    if (previous) previous();
    std::abort();
  });
  std::atexit(&last_resort_write);
}

}  // namespace host
