#include "tests/fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/keys.h"

namespace fuzzing {

void enter_scratch_dir() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/hellwave-fuzz-XXXXXX";
  if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) fail("no scratch directory");
  // the directory goes with the process
  static std::string dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}

void put_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string get_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Machine::Machine(std::vector<std::uint16_t> keys, bool endless)
    : keys_(std::move(keys)), endless_(endless) {
  pc::Config cfg;
  cfg.max_seconds = 600;   // no input may hang a run
  m_ = std::make_unique<pc::Machine>(cfg);
  pc::attach(m_.get());
  m_->set_host(this);
}

Machine::~Machine() { pc::attach(nullptr); }

void Machine::poll(pc::Machine& m) {
  while (next_ < keys_.size() && m.keyboard().push(keys_[next_])) ++next_;
  if (endless_ && next_ >= keys_.size() && m.keyboard().empty()) m.keyboard().push(key::Enter);
}

int run(const std::function<void()>& body) {
  try {
    body();
  } catch (const pc::ProgramEnd& e) {
    return e.status;
  }
  return -1;
}

void fail(const std::string& why) {
  std::fprintf(stderr, "hellwave fuzz: %s\n", why.c_str());
  std::abort();
}

}  // namespace fuzzing
