// A virtual X display of our own for the window tests: Xvfb on a number the
// server picks (-displayfd), so tests running at once never share one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testing_hw {

class XDisplay {
 public:
  XDisplay() = default;
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  // `auth`: an authority file for the server and its clients, or none.
  bool start(const std::string& auth = "") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      setpgid(0, 0);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      if (auth.empty())
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               (char*)nullptr);
      else
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               "-auth", auth.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string num;
    char c;
    // Xvfb writes the display number when it is ready for clients
    while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    close(fds[0]);
    if (num.empty()) return false;
    name_ = ":" + num;
    return true;
  }
  const std::string& name() const { return name_; }
  ~XDisplay() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // What xdotool prints for `args` on this display, errors left out.
  std::string xdotool(const std::string& args) const {
    std::string out;
    FILE* p = popen(("DISPLAY=" + name_ + " xdotool " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
  }
  // The title of the program's window, or "" while there is none.
  std::string window_name() const {
    std::string out = xdotool("search --name '^Hellwave' getwindowname");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace testing_hw
