/*
 * Runs code on an emulated PC inside the fuzzer's process and turns a broken property into an
 * abort. A target builds a Machine, hands its body to run and checks the status: a thrown
 * ProgramEnd gives its own, a plain return -1.
 */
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
  // The handler captures nothing, so dir is static. Being built before the handler is registered,
  // it is destroyed after the handler has run.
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

namespace {

pc::Config bounded() {
  pc::Config cfg;
  cfg.max_seconds = 600;   // no input may hang a run
  return cfg;
}

}  // namespace

Machine::Machine(std::vector<std::uint16_t> keys, bool endless)
    : m_(std::make_unique<pc::Machine>(bounded())), attached_(*m_), endless_(endless) {
  for (std::uint16_t k : keys) keys_.add(k);
  m_->set_host(this);
}

void Machine::poll(pc::Machine& m) {
  keys_.feed(m);
  // Enter is added only after the given keys are used up and read, so it never comes between them.
  if (endless_ && keys_.done() && m.keyboard().empty()) m.keyboard().push(key::Enter);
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
