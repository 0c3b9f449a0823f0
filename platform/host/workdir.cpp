/*
 * Settles which directory the process works in and changes into it. An explicit directory wins
 * over the desktop one and has to exist already; with neither, the process stays where it was
 * started. Only the desktop directory is created on demand, and a failed system call is reported
 * through errno.
 */
#include "platform/host/workdir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

std::string home_dir() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// mkdir -p, each new level private to the user as the XDG base directories
// ask.
bool make_dirs(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    // stat succeeded and left no error code, so one is set for the caller's strerror text.
    errno = ENOTDIR;
    return false;
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) return false;
  // Parents come first: with only /a present, /a/b/c makes /a/b, then itself. EEXIST passes
  // because a path ending in a slash was just made by the recursion without it.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string data_dir() {
  // a relative XDG_DATA_HOME is not valid and is ignored
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && x[0] == '/') return std::string(x) + "/hellwave";
  std::string home = home_dir();
  return home.empty() ? "" : home + "/.local/share/hellwave";
}

bool enter_working_dir(const Options& o, std::string& error) {
  if (!o.dir.empty()) {
    if (::chdir(o.dir.c_str()) != 0) {
      error = "option --dir: cannot work in '" + o.dir + "': " + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (!o.desktop) return true;
  std::string d = data_dir();
  if (d.empty()) {
    error = "option --desktop: neither XDG_DATA_HOME nor a home directory is known";
    return false;
  }
  if (!make_dirs(d)) {
    error = "option --desktop: cannot create the data directory '" + d + "': " + std::strerror(errno);
    return false;
  }
  if (::chdir(d.c_str()) != 0) {
    error = "option --desktop: cannot work in '" + d + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
