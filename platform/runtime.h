// The run time beside the machine: what DOS, the C run time and the graphics
// library keep between the system's calls. One for each machine, made when
// the platform first needs it and gone with the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/pc/machine.h"

namespace platform {

// Who follows the console's text besides the screen (the headless host's
// standard output); it decides what of it to copy.
class ConsoleListener {
 public:
  virtual ~ConsoleListener() = default;
  // Text put on the console: `shows` when it changed what the screen shows
  // or went to the graphics screen, `typed` for the echo of a typed line.
  virtual void text(const char* s, std::size_t n, bool shows, bool typed) = 0;
  // The cursor was placed anew (clrscr, gotoxy).
  virtual void placed() = 0;
};

// The graphics library's state (coordinates absolute).
struct Graphics {
  int error = 0;   // for graphresult
  int vl = 0, vt = 0, vr = 639, vb = 479;   // the viewport, at first the whole screen
  bool clip = true;
  int cx = 0, cy = 0;   // current position, viewport-relative
  int colour = 15;
  int fill_pattern = 1, fill_colour = 15;
};

class RunTime : public pc::Software {
 public:
  explicit RunTime(pc::Machine& m) : machine(m) {}
  ~RunTime() override;   // discards files still open
  // Exit routines (latest first), then files still open discarded: every
  // end leaves no half-written file.
  void program_end() override;

  pc::Machine& machine;

  // ---- exit routines ----
  std::vector<void (*)()> exit_routines;   // 32 at most

  // ---- files: each open one with what discards it ----
  std::unordered_map<const void*, std::function<void()>> open_files;
  std::int64_t disk_used = 0;   // bytes of new files, against the machine's disk_free
  // The host's look at each file the program has written, once it is in
  // place whole: its name as the program gave it, and its bytes on disk.
  std::function<void(const std::string& path, const std::string& bytes)> on_file_written;

  // ---- console input: the line typed for scanf, and the scan code that
  // getch still owes after a function key ----
  std::string typed_line;
  std::size_t typed_pos = 0;
  int getch_pending = -1;
  ConsoleListener* listener = nullptr;

  Graphics graphics;
};

// The run time of a machine, made on first use.
RunTime& runtime(pc::Machine& m);
// The run time of the attached machine.
inline RunTime& runtime() { return runtime(pc::machine()); }

}  // namespace platform
