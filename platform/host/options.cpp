/*
 * Turns the command line into an Options record in two stages. parse_options goes through argv
 * once from left to right, checks each value as it comes and stops at the first bad one, with the
 * options before it already stored. Loading and parsing the key script is left to read_keys_file,
 * which has to come later, when the working directory is set. Both return false with the message
 * in error and print nothing themselves.
 */
#include "platform/host/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/manual.h"

namespace host {

namespace {

// Nothing may follow the seconds: reading them must have reached the end of the string, so
// "12:30:00x" is refused. "06:30:00" gives 6 * 3600 + 30 * 60 = 23400. out is written only on
// success.
bool parse_time(const std::string& s, long& out) {
  int h, m, sec;
  char c1, c2;
  std::istringstream in(s);
  if (!(in >> h >> c1 >> m >> c2 >> sec) || c1 != ':' || c2 != ':' || !in.eof()) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  out = h * 3600L + m * 60L + sec;
  return true;
}

// A key-script file, up to kMaxScriptBytes: a FIFO or a device may be named
// (a script from a pipe), but no read goes on without end.
bool read_script_file(const std::string& path, std::string& text, std::string& error) {
  // Opening a directory for reading can succeed and only the read fail, so it is told apart here
  // for a clear message. If stat fails, the open below decides.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "'" + path + "' is a directory, not a key script file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read key script file '" + path + "'";
    return false;
  }
  text.clear();
  char buf[65536];
  // The last block is usually short, which sets the fail state though its bytes are good, so the
  // count decides and not the stream. The next read on the failed stream counts 0 and ends the
  // loop.
  while (in.read(buf, sizeof buf), in.gcount() > 0) {
    text.append(buf, std::size_t(in.gcount()));
    if (text.size() > kMaxScriptBytes) {
      error = "key script file '" + path + "' is larger than the limit of 16 MB";
      return false;
    }
  }
  if (in.bad()) {
    error = "cannot read key script file '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace

std::string usage() { return help_text(); }

// A variable that is set but empty counts as not set; no connection to the display is tried.
bool display_available() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string v;
    auto eq = a.find('=');
    // Only the first '=' splits, so a value may hold more of them.
    bool has_inline = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (has_inline) {
      v = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    // Takes the inline value or else the next word, moving i past it. That word is taken even if
    // it starts with a hyphen.
    auto value = [&](std::string& out) {
      if (has_inline) {
        out = v;
        return true;
      }
      if (i + 1 >= argc) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto bad = [&](const std::string& why) {
      error = "option " + a + ": " + why;
      return false;
    };
    // a value outside what the option takes: the message states the limit
    auto beyond = [&](const std::string& limit) {
      error = a + " must be " + limit + ", not '" + v + "'";
      return false;
    };
    // a decimal whole number from lo to hi, nothing after it
    auto whole = [&](long long lo, long long hi, long long& n) {
      char* end = nullptr;
      errno = 0;
      // v must be filled before the call. strtoll turns an empty string into 0 without an error,
      // hence the test of v; errno is cleared first because a success would leave an old value in
      // it.
      n = std::strtoll(v.c_str(), &end, 10);
      return !v.empty() && *end == '\0' && errno == 0 && n >= lo && n <= hi;
    };
    // a device that answers, or none
    auto present_or_none = [&](const char* device, bool& out) {
      if (!value(v)) return false;
      if (v == device) out = true;
      else if (v == "none") out = false;
      else return bad("'" + v + "' is not " + device + " or none");
      return true;
    };
    // only what the manual lists is an option
    if (a != "-h" && !find_option(a)) {
      error = "unknown option " + a + " (try --help)";
      return false;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--list-devices") {
      o.list_devices = true;
    } else if (a == "--video") {
      if (!value(v)) return false;
      if (v == "sdl") o.video = Options::Video::Sdl;
      else if (v == "headless") o.video = Options::Video::Headless;
      else return bad("'" + v + "' is not sdl or headless");
      o.video_given = true;
    } else if (a == "--clock") {
      if (!value(v)) return false;
      if (v == "real") o.machine.clock = pc::ClockMode::Real;
      else if (v == "virtual") o.machine.clock = pc::ClockMode::Virtual;
      else return bad("'" + v + "' is not real or virtual");
      o.clock_given = true;
    } else if (a == "--rx") {
      if (!value(o.rx)) return false;
      // An empty rx stands for the backend's default, so "--rx=" must not pass as a choice.
      if (o.rx.empty()) return bad("the source is empty");
    } else if (a == "--tx") {
      if (!value(o.tx)) return false;
      if (o.tx.empty()) return bad("the sink is empty");
    } else if (a == "--keys") {
      if (!value(v)) return false;
      // a script file is read once the working directory is set
      if (!v.empty() && v[0] == '@') {
        o.keys_file = v.substr(1);
        if (o.keys_file.empty()) return bad("the key script file name is empty");
        o.keys.clear();
      } else {
        o.keys = v;
        // A file name left from an earlier --keys would win in read_keys_file, which looks at it
        // first; clearing it lets the last --keys count.
        o.keys_file.clear();
      }
      o.keys_given = true;
    } else if (a == "--card") {
      if (!present_or_none("sb16", o.machine.card)) return false;
    } else if (a == "--sb-base") {
      if (!value(v)) return false;
      char* end = nullptr;
      // Base 0 takes 0x220 and also 544, the same port in decimal, while "220" is read as decimal
      // and refused.
      long p = std::strtol(v.c_str(), &end, 0);
      if (!end || *end || (p != 0x220 && p != 0x240 && p != 0x260 && p != 0x280))
        return beyond("one of 0x220, 0x240, 0x260, 0x280");
      o.machine.sb_base = static_cast<std::uint16_t>(p);
    } else if (a == "--fm") {
      if (!present_or_none("opl2", o.machine.fm)) return false;
    } else if (a == "--vga") {
      if (!present_or_none("vga", o.machine.vga)) return false;
    } else if (a == "--start-time") {
      if (!value(v)) return false;
      if (!parse_time(v, o.machine.start_time_s))
        return beyond("a time of day HH:MM:SS from 00:00:00 to 23:59:59");
      o.start_time_given = true;
    } else if (a == "--max-seconds") {
      if (!value(v)) return false;
      char* end = nullptr;
      double s = std::strtod(v.c_str(), &end);
      // The range is tested as a negated whole so that "nan", which strtod accepts, is refused:
      // both comparisons are false for it.
      if (v.empty() || !end || *end || !(s >= 0.001 && s <= 1e9))
        return beyond("from 0.001 to 1e9");
      o.machine.max_seconds = s;
      o.max_seconds_given = true;
    } else if (a == "--disk-free") {
      if (!value(v)) return false;
      long long b;
      if (!whole(0, 1000000000000LL, b)) return beyond("a number of bytes from 0 to 1000000000000");
      o.machine.disk_free = b;
    } else if (a == "--rx-record") {
      if (!value(o.rx_record)) return false;
      if (o.rx_record.empty()) return bad("the file name is empty");
    } else if (a == "--ptt") {
      if (!value(v)) return false;
      std::string why;
      if (!parse_ptt(v, o.ptt, why)) return bad(why);
    } else if (a == "--ptt-hang" || a == "--ptt-lead" || a == "--ptt-timeout") {
      if (!value(v)) return false;
      bool secs = a == "--ptt-timeout";
      // The timeout may be 1 second to a day, the lead 0 to one second, the hang 0 to ten minutes.
      long lo = secs ? 1 : 0, hi = secs ? 86400 : a == "--ptt-lead" ? 1000 : 600000;
      long long n;
      if (!whole(lo, hi, n))
        return bad("'" + v + "' must be a whole number of " + (secs ? "seconds" : "milliseconds") + " from " +
                   std::to_string(lo) + " to " + std::to_string(hi));
      (a == "--ptt-hang" ? o.ptt.hang_ms : a == "--ptt-lead" ? o.ptt.lead_ms : o.ptt.timeout_s) = long(n);
    } else if (a == "--scale") {
      if (!value(v)) return false;
      long long s;
      if (!whole(1, 8, s)) return beyond("a whole number from 1 to 8");
      o.scale = int(s);
    } else if (a == "--dir") {
      if (!value(o.dir)) return false;
      if (o.dir.empty()) return bad("the directory name is empty");
    } else if (a == "--desktop") {
      o.desktop = true;
    } else if (a == "--png-pictures") {
      o.png_pictures = true;
    } else if (a == "--pix2png") {
      // After a blank-separated name a second word is taken as the PNG's name unless it starts
      // with a hyphen. After "--pix2png=FS0.PIX" it is not, and such a word ends as an unknown
      // option.
      if (!value(o.pix2png)) return false;
      if (o.pix2png.empty()) return bad("the picture's name is empty");
      // the PNG's name may follow
      if (!has_inline && i + 1 < argc && argv[i + 1][0] != '-') o.pix2png_out = argv[++i];
    } else if (a == "--grey") {
      o.grey = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      error = "option " + a + " is in the manual but not handled";
      return false;
    }
  }
  // Checked after the loop, so that --grey may also stand before --pix2png.
  if (o.grey && o.pix2png.empty()) {
    error = "option --grey goes with --pix2png";
    return false;
  }
  return true;
}

bool read_keys_file(Options& o, std::string& error) {
  if (!o.keys_file.empty() && !read_script_file(o.keys_file, o.keys, error)) {
    error = "option --keys: " + error;
    return false;
  }
  if (!parse_keyscript(o.keys, o.script, error)) {
    error = "option --keys: " + error;
    return false;
  }
  // Swapping with an empty string gives the memory back, which clear() need not do. A script given
  // inline is gone afterwards, so a second call would have only an empty text to parse.
  std::string().swap(o.keys);   // the items hold it now
  return true;
}

}  // namespace host
