// Files the program writes on the host's disk (settings and pictures of the
// run time, the TX WAV, screen shots and dumps): each is written as a fresh
// temporary file beside its target and put in place whole, or not at all.
#pragma once

#include <cstddef>
#include <string>

namespace outfile {

// Empty when `path` may be written as one of our files, else why not. It
// must be absent or a regular file; a symbolic link counts as the file it
// names (a link to nothing is refused). Used to refuse a bad output at
// start-up; the same rule holds again when the file is created.
std::string refusal(const std::string& path);

// True when both paths name one existing file (through links or other
// names of it as well).
bool same_file(const std::string& a, const std::string& b);

// A new version of a file, written to a temporary file created exclusively
// (a unique name, never through a link) in the target's directory. Until
// commit() puts it in place, the target stays as it was; a replacement
// that is dropped without commit removes its temporary file.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement() { discard(); }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Creates the temporary file for `path` (the file a link names). False
  // with `error` set (naming the path) when it cannot be.
  bool open(const std::string& path, std::string& error);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Every byte or false.
  bool write(const void* bytes, std::size_t n);
  // Syncs and closes the temporary file, gives it the replaced file's
  // permission bits (when it is ours) and renames it over the target.
  // False, with the target untouched and nothing left, when any step fails.
  bool commit(std::string& error);
  // Removes the temporary file; the target stays as it was.
  void discard();
  const std::string& target() const { return target_; }
  const std::string& temp() const { return temp_; }

 private:
  int fd_ = -1;
  std::string target_;   // the file replaced, links resolved
  std::string temp_;
};

// The whole of `bytes` as the new `path`, through a Replacement.
bool replace_with(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace outfile
