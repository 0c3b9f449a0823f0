// Headless, what the console shows also goes to standard output, readable
// as a log: text that changed nothing that shows is left out (a status line
// redrawn unchanged in a loop), unless it moves the cursor or was typed;
// a new screen position starts a new line.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/runtime.h"

namespace host {

class Mirror : public platform::ConsoleListener {
 public:
  explicit Mirror(std::function<void(const char*, std::size_t)> out) : out_(std::move(out)) {}
  void text(const char* s, std::size_t n, bool shows, bool typed) override;
  void placed() override;

 private:
  void copy(const char* s, std::size_t n);
  std::function<void(const char*, std::size_t)> out_;
  char last_ = '\n';
};

}  // namespace host
