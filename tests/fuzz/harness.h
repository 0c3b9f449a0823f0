// What the fuzz targets share: a scratch working directory and an emulated
// PC attached in the fuzzer's process, with keys fed from the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "tests/host_double.h"

namespace fuzzing {

// Moves the process into a fresh directory of its own (once).
void enter_scratch_dir();

// Writes `bytes` to `name` in the working directory, as a user's editor would.
void put_file(const std::string& name, const std::uint8_t* data, std::size_t size);
std::string get_file(const std::string& name);

// A powered-on PC with the given keys to type; once they are used up a key
// wait ends the run (pc::ProgramEnd with status 3). With `endless` set, an
// Enter is typed whenever the keyboard is empty, so key waits never end it.
class Machine : public pc::Host {
 public:
  explicit Machine(std::vector<std::uint16_t> keys = {}, bool endless = false);
  pc::Machine& m() { return *m_; }
  void poll(pc::Machine& m) override;
  bool keys_exhausted() const override { return !endless_ && keys_.done(); }
  std::uint64_t clock() const override { return 0; }   // the virtual clock only

 private:
  std::unique_ptr<pc::Machine> m_;
  testing_hw::Attached attached_;
  testing_hw::KeyFeed keys_;
  bool endless_;
};

// Runs `body`; returns the status the program ended with, or -1.
int run(const std::function<void()>& body);

// Stops the fuzzer with a message: a property of the system does not hold.
[[noreturn]] void fail(const std::string& why);

}  // namespace fuzzing
