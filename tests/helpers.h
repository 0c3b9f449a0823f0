// Shared by the tests: running the program in a scratch directory, and an
// emulated PC in the test process.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/pc/machine.h"
#include "tests/host_double.h"

namespace testing_hw {

struct RunResult {
  int status = -1;
  std::string out;   // standard output
  std::string err;   // standard error
};

// A fresh empty directory, removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::string& path);

// Runs build/hellwave in `dir` with the arguments; headless unless the
// arguments say otherwise, standard input closed.
RunResult run_hellwave(const ScratchDir& dir, const std::vector<std::string>& args);

// build/hellwave running on its own in `dir` while the test looks on: in a
// window on `display` when one is given, else headless unless the arguments
// say otherwise; standard input closed, its output in .stdout and .stderr
// there. A run still going at the end is killed.
struct Program {
  pid_t pid = -1;
  int status = -1;
  std::string err_path;
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { kill_now(); }
  void start(const ScratchDir& dir, std::vector<std::string> args, const std::string& display = "");
  std::string err() const { return read_file(err_path); }
  // Until its standard error holds `text`: false when it ended or the time
  // passed first.
  bool wait_for(const std::string& text, double seconds);
  bool running();
  // The exit status (128 + signal for a signal), or -1 and killed when it
  // did not end within `seconds`.
  int wait(double seconds);
  // The exit status, however long that takes.
  int wait();
  void kill_now();
};


// Makes `dir` the working directory while it lives: DEFAULT.TXT and the
// pictures are read and written there.
class WorkingDir {
 public:
  explicit WorkingDir(const ScratchDir& dir);
  ~WorkingDir();
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::filesystem::path old_;
};

// The settings record at its built-in values, with this call sign.
void builtin_settings(const char* call = "X");

// DEFAULT.TXT as the program writes it: the thirteen settings one a line,
// whole numbers as "%i" and floats as "%f", each line ending in CR LF. The
// built-in values unless a test sets others.
struct SettingsText {
  int decim = 1, windowtype = 1, lg = 0, grey = 0, nsamples = 512;
  double logslope = 2.8, logbg = 6.0, slope = 0.0001, bg = 0.0;
  int botty = 1;
  std::string callsign = "X";
  int arrayfac = 1, dispupdown = 0;
  std::string text() const;
};

// The built-in settings of a station with this call sign, as DEFAULT.TXT.
std::string settings_file(const std::string& call = "K1ABC");

// How many times `needle` stands in `hay`.
int count_of(const std::string& hay, const std::string& needle);

// An emulated PC in the test process, attached for the platform services.
// Keys can be queued, at once or from a machine time on; with none left, a
// key wait ends the run (status 3).
class TestMachine : public pc::Host {
 public:
  explicit TestMachine(pc::Config cfg = {});
  pc::Machine& m() { return *m_; }
  void type(const std::vector<std::uint16_t>& codes) {
    for (std::uint16_t c : codes) keys_.add(c);
  }
  void type_at(std::uint64_t t, std::uint16_t code) { keys_.add(code, t); }
  void poll(pc::Machine& m) override { keys_.feed(m); }
  std::uint64_t next_event(const pc::Machine& m) const override { return keys_.next_due(m); }
  bool keys_exhausted() const override { return keys_.done(); }
  std::uint64_t clock() const override { return clock_.clocks(); }
  void sleep_until(pc::Machine&, std::uint64_t t) override { clock_.sleep_until(t); }

 private:
  host::HostClock clock_;
  std::unique_ptr<pc::Machine> m_;
  Attached attached_;
  KeyFeed keys_;
};

// Runs `body` on the machine; returns the status if it ended, else -1.
int run_until_end(TestMachine& tm, const std::function<void()>& body);

}  // namespace testing_hw
