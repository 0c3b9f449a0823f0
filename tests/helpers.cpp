/*
 * Runs the built program as a child process inside a scratch directory and gives back its exit
 * status and output; it also sets up the emulated PC for tests that stay in the test process. The
 * child's output goes to files in that directory, so a test can read the error text while the
 * program still runs. A Program goes from start() through waiting or polling to being reaped, and
 * pid and status carry that state: once the child is reaped, pid is -1 and status holds what was
 * learned.
 */
#include "tests/helpers.h"

#include "settings/settings.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace testing_hw {

namespace fs = std::filesystem;

// Outside a running test there is no test info, and the name falls back to "hw". The random number
// keeps runs of the same test apart when they share the temporary directory.
ScratchDir::ScratchDir() {
  std::random_device rd;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "hw";
  for (auto& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  path_ = fs::temp_directory_path() / ("hellwave-" + name + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // read-only files left by a test must not stop the clean-up
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator visits what lies below path_ but not path_ itself, whose own write permission is
  // needed to remove its entries.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ScratchDir::read(const std::string& name) const { return read_file(file(name)); }

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out << bytes;
}

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

// A file that cannot be opened reads as an empty string. Program::wait_for() relies on this, since
// it may look before the child has created .stderr.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

WorkingDir::WorkingDir(const ScratchDir& dir) : old_(fs::current_path()) {
  fs::current_path(dir.path());
}

// Declared after its ScratchDir, this object is destroyed first, so the process has left the
// directory before it is removed. A failure is reported to the test, as a destructor must not
// throw.
WorkingDir::~WorkingDir() {
  std::error_code ec;
  fs::current_path(old_, ec);
  if (ec) ADD_FAILURE() << "cannot go back to " << old_;
}

void builtin_settings(const char* call) {
  builtindefaults();
  // The call sign is written last, so it stands whatever builtindefaults() puts there.
  std::snprintf(callsign, sizeof callsign, "%s", call);
}

std::string SettingsText::text() const {
  char b[512];
  // "%f" gives six decimals: 2.8 becomes 2.800000 and 0.0001 becomes 0.000100. Text beyond 511
  // characters would be cut off.
  std::snprintf(b, sizeof b, "%d\r\n%d\r\n%d\r\n%d\r\n%d\r\n%f\r\n%f\r\n%f\r\n%f\r\n%d\r\n%s\r\n%d\r\n%d\r\n",
                decim, windowtype, lg, grey, nsamples, logslope, logbg, slope, bg, botty, callsign.c_str(),
                arrayfac, dispupdown);
  return b;
}

std::string settings_file(const std::string& call) {
  SettingsText s;
  s.callsign = call;
  return s.text();
}

// Matches do not overlap: "aa" stands twice in "aaaa". The needle must not be empty, as its length
// is what moves the search on.
int count_of(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
  return n;
}

namespace {
// A child ended by SIGKILL (9) gives 128 + 9 = 137.
int exit_status(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }
}  // namespace

void Program::start(const ScratchDir& dir, std::vector<std::string> args, const std::string& display) {
  kill_now();
  status = -1;
  err_path = dir.file(".stderr");
  std::string outp = dir.file(".stdout");
  // The old error file goes before the fork; otherwise wait_for() could find text from an earlier
  // run before the child has opened its own.
  std::remove(err_path.c_str());
  bool video = false;
  for (auto& a : args) video = video || a == "--video";
  if (!video) args.insert(args.begin(), {"--video", display.empty() ? "headless" : "sdl"});
  args.insert(args.begin(), HELLWAVE_BIN);
  // If fork fails, pid is -1 and status stays -1, so both forms of wait() return -1 at once.
  pid = fork();
  if (pid == 0) {
    // The child leaves by _exit, which does not flush stdio buffers copied from the test process
    // or run its exit handlers. The directory changes before execv, so a relative HELLWAVE_BIN
    // would be looked up from the scratch directory.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    std::freopen("/dev/null", "r", stdin);
    std::freopen(outp.c_str(), "w", stdout);
    std::freopen(err_path.c_str(), "w", stderr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

bool Program::wait_for(const std::string& text, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (err().find(text) != std::string::npos) return true;
    // The program may have written the text between the read above and its end, so the file is
    // read once more.
    if (!running()) return err().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Program::running() {
  if (pid <= 0) return false;
  int st;
  if (waitpid(pid, &st, WNOHANG) == pid) {
    status = exit_status(st);
    // A reaped pid may be given to another process, so it is forgotten here and kill_now() cannot
    // hit a stranger.
    pid = -1;
    return false;
  }
  return true;
}

int Program::wait(double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (running()) {
    if (std::chrono::steady_clock::now() > until) {
      kill_now();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// When running() has already reaped the child, this returns the status saved then.
int Program::wait() {
  if (pid > 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    status = exit_status(st);
    pid = -1;
  }
  return status;
}

void Program::kill_now() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    // The killed child still has to be reaped, or it would remain as a zombie. Its status is not
    // recorded, so status stays -1.
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
}

RunResult run_hellwave(const ScratchDir& dir, const std::vector<std::string>& args) {
  Program p;
  p.start(dir, args);
  RunResult r;
  r.status = p.wait();
  r.out = dir.read(".stdout");
  r.err = p.err();
  // Both files are removed once read, so that a test looking through the directory does not find
  // them among the program's own files.
  fs::remove(dir.file(".stdout"));
  fs::remove(p.err_path);
  return r;
}

// Members are built in the order of their declaration: m_ has to exist before attached_ takes it,
// and attached_ is destroyed before m_.
TestMachine::TestMachine(pc::Config cfg) : m_(std::make_unique<pc::Machine>(cfg)), attached_(*m_) {
  m_->set_host(this);
}

// The emulated program ends by throwing pc::ProgramEnd, which unwinds body to here. Other
// exceptions pass through to the caller.
int run_until_end(TestMachine& tm, const std::function<void()>& body) {
  (void)tm;
  try {
    body();
  } catch (const pc::ProgramEnd& e) {
    return e.status;
  }
  return -1;
}

}  // namespace testing_hw
