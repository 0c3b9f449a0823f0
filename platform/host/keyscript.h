// Key scripts: keys typed into the BIOS buffer as soon as it has room,
// pauses in machine time, and screen dumps, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace host {

struct ScriptItem {
  enum Kind { Key, Wait, Shot, Text } kind;
  std::uint16_t code = 0;        // Key
  std::uint64_t clocks = 0;      // Wait
  std::string path;              // Shot, Text
};

// Parses a script; on an error sets `error` (naming the bad item) and
// returns false.
bool parse_keyscript(const std::string& script, std::vector<ScriptItem>& out, std::string& error);

class KeyScript {
 public:
  explicit KeyScript(std::vector<ScriptItem> items) : items_(std::move(items)) {}
  void poll(pc::Machine& m);
  std::uint64_t next_event() const;
  bool exhausted() const { return next_ >= items_.size(); }

  // The screen as the eye sees it, to a PNG; set by the host.
  std::function<bool(pc::Machine&, const std::string&)> shot;

 private:
  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
  bool waiting_ = false;
  std::uint64_t wait_end_ = 0;
};

// <TEXT>: the text screen, 25 lines of 80 characters, trailing blanks cut.
bool save_text_dump(pc::Machine& m, const std::string& path);

}  // namespace host
