// Files of the run time: text mode turns "\n" into CR LF on disk and back,
// a file written anew replaces the old one only once it is whole, and a
// file read is read as a stream, only as far as the program reads it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/outfile.h"
#include "platform/pc/machine.h"
#include "platform/runtime.h"
#include "platform/scan.h"

namespace {

std::string dir_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// DOS's read-only attribute is the owner's write bit here, so a read-only
// file is refused even to root.
bool writable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR)) return false;
    if (::access(path.c_str(), W_OK) != 0) return false;
  }
  std::string dir = dir_of(path);
  if (::stat(dir.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)) return false;
  return ::access(dir.c_str(), W_OK) == 0;
}

// Only a regular file opens for reading, as DOS opened only files: a
// directory, a FIFO or a device named like one of ours is refused, never
// waited on or read without end.
int open_for_reading(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

namespace dos {

struct FILE {
  std::string path;
  bool write = false;
  bool text = false;
  // writing: what the program wrote (text: "\n" line ends), put on disk
  // whole by fclose through the replacement
  std::string data;
  outfile::Replacement replacement;
  // reading: the file itself, a block at a time
  int fd = -1;
  std::array<unsigned char, 4096> buf{};
  std::size_t pos = 0, len = 0;
  bool at_end = false;
  int back = -1;   // a character the conversions gave back

  ~FILE() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

bool fill(FILE* f) {
  if (f->at_end) return false;
  ssize_t n;
  do n = ::read(f->fd, f->buf.data(), f->buf.size());
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    f->at_end = true;
    return false;
  }
  f->pos = 0;
  f->len = std::size_t(n);
  return true;
}

// The next character as the program sees it, or -1 past the end.
int next(FILE* f) {
  if (f->back >= 0) {
    int c = f->back;
    f->back = -1;
    return c;
  }
  if (f->pos >= f->len && !fill(f)) return -1;
  int c = f->buf[f->pos++];
  if (!f->text) return c;
  if (c == 0x1A) {   // ^Z ends a DOS text file
    f->at_end = true;
    f->pos = f->len;
    return -1;
  }
  if (c == '\r' && (f->pos < f->len || fill(f)) && f->buf[f->pos] == '\n') {
    ++f->pos;
    return '\n';
  }
  return c;
}

class FileChars : public CharSource {
 public:
  explicit FileChars(FILE* f) : f_(f) {}
  int get() override { return next(f_); }
  void unget(int c) override {
    if (c >= 0) f_->back = c;
  }

 private:
  FILE* f_;
};

// The simulated disk of --disk-free: once a file does not fit, it is full.
bool disk_takes(std::size_t n) {
  if (!pc::attached()) return true;
  platform::RunTime& rt = platform::runtime();
  std::int64_t free = rt.machine.config().disk_free;
  if (free < 0) return true;
  if (rt.disk_used + std::int64_t(n) > free) {
    rt.disk_used = free;
    errno = ENOSPC;
    return false;
  }
  rt.disk_used += std::int64_t(n);
  return true;
}

bool write_whole(FILE* f, const std::string& bytes) {
  std::string error;
  if (!disk_takes(bytes.size()) || !f->replacement.write(bytes.data(), bytes.size())) {
    f->replacement.discard();
    return false;
  }
  return f->replacement.commit(error);
}

}  // namespace

int access(const char* path, int mode) {
  (void)mode;
  return ::access(path, F_OK) == 0 ? 0 : -1;
}

FILE* fopen(const char* path, const char* mode) {
  std::string m(mode);
  auto f = std::make_unique<FILE>();
  f->path = path;
  f->write = m.find('w') != std::string::npos;
  f->text = m.find('b') == std::string::npos;
  if (f->write) {
    std::string error;
    if (!writable(f->path) || !f->replacement.open(f->path, error)) return nullptr;
  } else {
    f->fd = open_for_reading(path);
    if (f->fd < 0) return nullptr;
  }
  FILE* p = f.release();
  // An end of the program discards what was not closed: no half-written
  // file, no temporary file left.
  if (pc::attached()) platform::runtime().open_files[p] = [p] { delete p; };
  return p;
}

int fclose(FILE* f) {
  if (!f) return EOF_;
  if (pc::attached()) platform::runtime().open_files.erase(f);
  bool ok = true;
  if (f->write) {
    std::string disk;
    if (f->text) {
      for (char c : f->data) {
        if (c == '\n') disk += '\r';
        disk += c;
      }
    } else {
      disk = f->data;
    }
    ok = write_whole(f, disk);
    if (ok && pc::attached()) {
      if (auto& seen = platform::runtime().on_file_written) seen(f->path, disk);
    }
  }
  delete f;
  return ok ? 0 : EOF_;
}

int fputc(int c, FILE* f) {
  if (!f || !f->write) return EOF_;
  f->data += char(c);
  return c & 0xFF;
}

int fgetc(FILE* f) {
  if (!f || f->write) return EOF_;
  return next(f);
}

int fprintf(FILE* f, const char* fmt, ...) {
  if (!f || !f->write) return -1;
  va_list ap, ap2;
  va_start(ap, fmt);
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return n;
  }
  std::string s(std::size_t(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap2);
  va_end(ap2);
  s.resize(std::size_t(n));
  f->data += s;
  return n;
}

int fscanf(FILE* f, const char* fmt, ...) {
  if (!f || f->write) return -1;
  FileChars in(f);
  va_list ap;
  va_start(ap, fmt);
  int r = vscan(in, fmt, ap);
  va_end(ap);
  return r;
}

}  // namespace dos
