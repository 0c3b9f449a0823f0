// The machine's command line: how the emulated PC is set up and which host
// backend runs it. The system itself takes no command line.
#pragma once

#include <memory>
#include <string>

#include "platform/host/keyscript.h"
#include "platform/host/ptt.h"
#include "platform/pc/machine.h"

namespace host {

class RxRecorder;

struct Options {
  enum class Video { Sdl, Headless } video = Video::Headless;
  bool video_given = false;
  bool clock_given = false;
  pc::Config machine;
  std::string rx;           // empty: the backend's default
  std::string tx;
  std::string keys;         // the key script's text, until it is parsed
  Script script;            // the key script, parsed once at start-up
  bool keys_given = false;
  int scale = 2;
  bool list_devices = false;
  bool help = false;
  bool start_time_given = false;
  bool max_seconds_given = false;
  std::string rx_record;    // --rx-record FILE.wav
  std::shared_ptr<RxRecorder> recorder;   // opened at start-up for it
  PttOptions ptt;           // --ptt, --ptt-hang, --ptt-lead, --ptt-timeout
  std::shared_ptr<Ptt> ptt_link;   // connected at start-up when --ptt asks for it
  std::string keys_file;    // --keys @FILE, read by read_keys_file
  std::string dir;          // --dir: the working directory
  bool desktop = false;     // --desktop: work in the data directory
  bool png_pictures = false;
  std::string pix2png;      // --pix2png PIX [OUT]: convert and exit
  std::string pix2png_out;
  bool grey = false;        // --grey, with --pix2png
  bool version = false;
};

// Parses argv; on a bad option sets `error` to a message naming it.
bool parse_options(int argc, char** argv, Options& o, std::string& error);
std::string usage();
// Reads the --keys @FILE script into o.keys, from the working directory,
// and parses o.keys into o.script.
bool read_keys_file(Options& o, std::string& error);
// True when a window can open here (a display is set).
bool display_available();

}  // namespace host
