// Files of the run time: text mode turns "\n" into CR LF on disk and back,
// and a file written anew replaces the old one only once it is whole.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/files.h"
#include "platform/pc/machine.h"
#include "platform/scan.h"

namespace {

long g_fail_after = -1;

std::string dir_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string temp_for(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + ".~" + base + ".tmp";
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

}  // namespace

namespace pc {
void fail_writes_after(long bytes) { g_fail_after = bytes; }
}  // namespace pc

namespace dos {

struct FILE {
  std::string path;
  bool write = false;
  bool text = false;
  std::string data;      // as the program sees it (text: "\n" line ends)
  std::size_t pos = 0;
};

namespace {

class FileChars : public CharSource {
 public:
  explicit FileChars(FILE* f) : f_(f) {}
  int get() override {
    if (f_->pos >= f_->data.size()) {
      ++f_->pos;   // so that unget of the end marker is balanced
      return -1;
    }
    return static_cast<unsigned char>(f_->data[f_->pos++]);
  }
  void unget(int) override {
    if (f_->pos > 0) --f_->pos;
  }

 private:
  FILE* f_;
};

bool write_whole(const std::string& path, const std::string& bytes) {
  if (g_fail_after >= 0) {
    if (long(bytes.size()) > g_fail_after) {
      g_fail_after = 0;
      errno = ENOSPC;
      return false;
    }
    g_fail_after -= long(bytes.size());
  }
  std::string tmp = temp_for(path);
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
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
    if (!writable(f->path)) return nullptr;
  } else {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) return nullptr;
    char buf[65536];
    std::size_t n;
    std::string raw;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) raw.append(buf, n);
    std::fclose(in);
    if (f->text) {
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == 0x1A) break;   // ^Z ends a DOS text file
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        f->data += raw[i];
      }
    } else {
      f->data = std::move(raw);
    }
  }
  FILE* p = f.release();
  // An end of the program discards what was not closed: no half-written file.
  if (pc::attached()) pc::machine().open_files[p] = [p] { delete p; };
  return p;
}

int fclose(FILE* f) {
  if (!f) return EOF_;
  if (pc::attached()) pc::machine().open_files.erase(f);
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
    ok = write_whole(f->path, disk);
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
  if (!f || f->write || f->pos >= f->data.size()) return EOF_;
  return static_cast<unsigned char>(f->data[f->pos++]);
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
  if (f->pos > f->data.size()) f->pos = f->data.size();
  return r;
}

}  // namespace dos
