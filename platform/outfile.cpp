#include "platform/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace outfile {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

const char* kind_of(mode_t m) {
  if (S_ISDIR(m)) return "a directory";
  if (S_ISFIFO(m)) return "a FIFO";
  if (S_ISSOCK(m)) return "a socket";
  if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
  return "not a regular file";
}

std::string not_ours(const std::string& path, mode_t m) {
  return quoted(path) + " is " + kind_of(m) + ": only a new file or a regular file is written";
}

// The file `path` stands for: a link is followed to the file it names.
// False with `error` set for a link to nothing or a target that is not a
// regular file; `exists` tells whether the target is there already.
bool resolve(const std::string& path, std::string& target, bool& exists, std::string& error) {
  exists = false;
  target = path;
  if (path.empty()) {
    error = "no file name given";
    return false;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = "cannot look at " + quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real || ::stat(real, &st) != 0) {
      std::free(real);
      error = quoted(path) + " is a symbolic link to nothing";
      return false;
    }
    target = real;
    std::free(real);
  }
  if (!S_ISREG(st.st_mode)) {
    error = not_ours(path, st.st_mode);
    return false;
  }
  exists = true;
  return true;
}

mode_t process_umask() {
  static const mode_t mask = [] {
    mode_t u = ::umask(0);
    ::umask(u);
    return u;
  }();
  return mask;
}

}  // namespace

std::string refusal(const std::string& path) {
  std::string target, error;
  bool exists;
  return resolve(path, target, exists, error) ? std::string() : error;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Replacement::open(const std::string& path, std::string& error) {
  discard();
  bool exists;
  if (!resolve(path, target_, exists, error)) return false;
  auto slash = target_.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // O_CREAT|O_EXCL under a name nobody else holds: a link placed there, or a
  // second program in the same directory, never receives our bytes
  std::string name = dir + ".~" + base + ".XXXXXX.tmp";
  std::vector<char> tmpl(name.begin(), name.end());
  tmpl.push_back('\0');
  int fd = ::mkostemps(tmpl.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file beside " + quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  fd_ = fd;
  temp_ = tmpl.data();
  return true;
}

bool Replacement::write(const void* bytes, std::size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t k = ::write(fd_, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= std::size_t(k);
  }
  return true;
}

bool Replacement::commit(std::string& error) {
  if (fd_ < 0) {
    error = "nothing to write for " + quoted(target_);
    return false;
  }
  // A replaced file of ours keeps its permission bits (a DEFAULT.TXT of
  // mode 600 stays 600); a new one gets what the umask gives, as fopen would.
  struct stat st;
  bool exists = ::lstat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error = not_ours(target_, st.st_mode);
    discard();
    return false;
  }
  mode_t mode = exists && st.st_uid == ::geteuid() ? (st.st_mode & 0777) : (0666 & ~process_umask());
  int e = 0;
  auto step = [&e](bool good) {
    if (!good && e == 0) e = errno;
    return good;
  };
  bool ok = step(::fchmod(fd_, mode) == 0);
  ok = step(::fsync(fd_) == 0) && ok;
  ok = step(::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok) ok = step(::rename(temp_.c_str(), target_.c_str()) == 0);
  if (!ok) {
    error = "cannot write " + quoted(target_) + ": " + std::strerror(e ? e : EIO);
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  return ok;
}

void Replacement::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool replace_with(const std::string& path, const std::string& bytes, std::string& error) {
  Replacement r;
  if (!r.open(path, error)) return false;
  if (!r.write(bytes.data(), bytes.size())) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return r.commit(error);
}

}  // namespace outfile
