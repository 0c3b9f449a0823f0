#include "platform/host/options.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {

namespace {

bool parse_time(const std::string& s, long& out) {
  int h, m, sec;
  char c1, c2;
  std::istringstream in(s);
  if (!(in >> h >> c1 >> m >> c2 >> sec) || c1 != ':' || c2 != ':' || !in.eof()) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  out = h * 3600L + m * 60L + sec;
  return true;
}

}  // namespace

std::string usage() {
  return
      "usage: hellwave [options]\n"
      "\n"
      "Hellwave runs on an emulated PC; these options set up that machine.\n"
      "\n"
      "  --video sdl|headless     window, or no screen at all (default: sdl when a\n"
      "                           display is available, else headless)\n"
      "  --clock real|virtual     machine time from the host clock, or deterministic\n"
      "                           and as fast as possible (default: real with sdl,\n"
      "                           virtual with headless)\n"
      "  --rx SOURCE              what the sound card hears: capture[:NAME], demo,\n"
      "                           silence, tone:HZ, or an audio file (default:\n"
      "                           capture with sdl, demo headless)\n"
      "  --tx SINK                where the sound card's output goes: playback[:NAME],\n"
      "                           none, or a WAV file (default: playback with sdl,\n"
      "                           none headless)\n"
      "  --keys SCRIPT|@FILE      keys typed, as a key script\n"
      "  --card sb16|none         whether a Sound Blaster answers (default sb16)\n"
      "  --sb-base PORT           its base port: 0x220, 0x240, 0x260 or 0x280\n"
      "  --fm opl2|none           whether an FM chip answers at 0x388 (default opl2)\n"
      "  --vga vga|none           whether graphics can start (default vga)\n"
      "  --start-time HH:MM:SS    time of day at power-on (default: the host's)\n"
      "  --max-seconds N          end after N seconds of machine time, status 124\n"
      "                           (default: none with sdl, 3600 headless)\n"
      "  --disk-free BYTES        the disk holds that many more bytes of new files;\n"
      "                           the first that does not fit is not written and\n"
      "                           the disk is full from then on (default: no limit)\n"
      "  --ptt none|rigctld[:HOST[:PORT]]\n"
      "                           key the transmitter through hamlib's rigctld\n"
      "                           (default none; rigctld alone: 127.0.0.1:4532)\n"
      "  --ptt-hang MS            PTT stays on this long after the last full-level\n"
      "                           tone (default 5500: a very slow message keeps\n"
      "                           it keyed between words)\n"
      "  --ptt-lead MS            live playback: the first tone reaches the sound\n"
      "                           device this long after the rig confirms PTT\n"
      "                           (default 50)\n"
      "  --ptt-timeout S          PTT is dropped after S seconds keyed without a\n"
      "                           break (default 600)\n"
      "  --scale N                window scale factor (default 2)\n"
      "  --list-devices           list the audio capture and playback devices\n"
      "  --help                   this text\n"
      "\n"
      "Key scripts: plain characters are typed as they stand; \\n and <ENTER> are\n"
      "Enter; <ESC> <BS> <TAB> <F1>..<F10> <LEFT> <RIGHT> <UP> <DOWN> <KP+> <KP->;\n"
      "<WAIT 500ms> and <WAIT 2s> pause the typing; <SHOT name.png> saves the screen\n"
      "as the eye sees it; <TEXT name.txt> saves the text screen.\n"
      "\n"
      "Exit status: 0 or 1 from the program, 255 on a graphics error, 2 for a bad\n"
      "option, 3 when the key script is used up while a key is awaited, 124 at\n"
      "--max-seconds.\n";
}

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
    bool has_inline = a.rfind("--", 0) == 0 && eq != std::string::npos;
    if (has_inline) {
      v = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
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
    // a device that answers, or none
    auto present_or_none = [&](const char* device, bool& out) {
      if (!value(v)) return false;
      if (v == device) out = true;
      else if (v == "none") out = false;
      else return bad("'" + v + "' is not " + device + " or none");
      return true;
    };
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
      if (o.rx.empty()) return bad("the source is empty");
    } else if (a == "--tx") {
      if (!value(o.tx)) return false;
      if (o.tx.empty()) return bad("the sink is empty");
    } else if (a == "--keys") {
      if (!value(v)) return false;
      if (!v.empty() && v[0] == '@') {
        std::ifstream in(v.substr(1), std::ios::binary);
        if (!in) return bad("cannot read key script file '" + v.substr(1) + "'");
        std::ostringstream ss;
        ss << in.rdbuf();
        o.keys = ss.str();
      } else {
        o.keys = v;
      }
    } else if (a == "--card") {
      if (!present_or_none("sb16", o.machine.card)) return false;
    } else if (a == "--sb-base") {
      if (!value(v)) return false;
      char* end = nullptr;
      long p = std::strtol(v.c_str(), &end, 0);
      if (!end || *end || (p != 0x220 && p != 0x240 && p != 0x260 && p != 0x280))
        return bad("'" + v + "' is not one of 0x220, 0x240, 0x260, 0x280");
      o.machine.sb_base = static_cast<std::uint16_t>(p);
    } else if (a == "--fm") {
      if (!present_or_none("opl2", o.machine.fm)) return false;
    } else if (a == "--vga") {
      if (!present_or_none("vga", o.machine.vga)) return false;
    } else if (a == "--start-time") {
      if (!value(v)) return false;
      if (!parse_time(v, o.machine.start_time_s)) return bad("'" + v + "' is not HH:MM:SS");
      o.start_time_given = true;
    } else if (a == "--max-seconds") {
      if (!value(v)) return false;
      char* end = nullptr;
      double s = std::strtod(v.c_str(), &end);
      if (!end || *end || !(s > 0) || s > 1e9) return bad("'" + v + "' is not a positive number");
      o.machine.max_seconds = s;
      o.max_seconds_given = true;
    } else if (a == "--disk-free") {
      if (!value(v)) return false;
      char* end = nullptr;
      long long b = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || !end || *end || b < 0 || b > 1000000000000LL)
        return bad("'" + v + "' is not a number of bytes");
      o.machine.disk_free = b;
    } else if (a == "--ptt") {
      if (!value(v)) return false;
      std::string why;
      if (!parse_ptt(v, o.ptt, why)) return bad(why);
    } else if (a == "--ptt-hang" || a == "--ptt-lead" || a == "--ptt-timeout") {
      if (!value(v)) return false;
      bool secs = a == "--ptt-timeout";
      long lo = secs ? 1 : 0, hi = secs ? 86400 : 600000;
      char* end = nullptr;
      errno = 0;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || errno || n < lo || n > hi)
        return bad("'" + v + "' must be a whole number of " + (secs ? "seconds" : "milliseconds") + " from " +
                   std::to_string(lo) + " to " + std::to_string(hi));
      (a == "--ptt-hang" ? o.ptt.hang_ms : a == "--ptt-lead" ? o.ptt.lead_ms : o.ptt.timeout_s) = n;
    } else if (a == "--scale") {
      if (!value(v)) return false;
      char* end = nullptr;
      long s = std::strtol(v.c_str(), &end, 10);
      if (!end || *end || s < 1 || s > 8) return bad("'" + v + "' is not a whole number from 1 to 8");
      o.scale = int(s);
    } else {
      error = "unknown option " + a + " (try --help)";
      return false;
    }
  }
  return true;
}

}  // namespace host
