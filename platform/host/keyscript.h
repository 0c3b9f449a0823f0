// Key scripts: keys typed into the BIOS buffer as soon as it has room,
// pauses in machine time, and screen dumps, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace host {

// One item in 8 bytes: a script of a million keys takes 8 MB.
struct ScriptItem {
  enum Kind : std::uint8_t { Key, Wait, Shot, Text } kind;
  std::uint16_t code = 0;        // Key; Wait: bits 47..32 of the clocks
  std::uint32_t arg = 0;         // Wait: bits 31..0 of the clocks; Shot, Text: index in Script::paths

  static ScriptItem key(std::uint16_t c) { return {Key, c, 0}; }
  static ScriptItem wait(std::uint64_t clocks) { return {Wait, std::uint16_t(clocks >> 32), std::uint32_t(clocks)}; }
  std::uint64_t clocks() const { return std::uint64_t(code) << 32 | arg; }
};
static_assert(sizeof(ScriptItem) == 8);
// The longest pause a script may ask for, in seconds (48 bits of clocks hold it).
constexpr double kMaxWaitSeconds = 1e7;

struct Script {
  std::vector<ScriptItem> items;
  std::vector<std::string> paths;
  const std::string& path_of(const ScriptItem& it) const { return paths[it.arg]; }
};

// The largest key-script file read (--keys @FILE).
constexpr std::size_t kMaxScriptBytes = 16u << 20;

// Parses a script; on an error sets `error` (naming the bad item) and
// returns false.
bool parse_keyscript(const std::string& script, Script& out, std::string& error);

class KeyScript {
 public:
  explicit KeyScript(Script script) : script_(std::move(script)) {}
  void poll(pc::Machine& m);
  std::uint64_t next_event() const;
  bool exhausted() const { return next_ >= script_.items.size(); }
  // The script itself, for a backend that hands the run to another.
  Script take() { return std::move(script_); }

  // The screen as the eye sees it, to a PNG; set by the host.
  std::function<bool(pc::Machine&, const std::string&)> shot;

 private:
  Script script_;
  std::size_t next_ = 0;
  bool waiting_ = false;
  std::uint64_t wait_end_ = 0;
};

// <TEXT>: the text screen, 25 lines of 80 characters, trailing blanks cut.
bool save_text_dump(pc::Machine& m, const std::string& path);

}  // namespace host
