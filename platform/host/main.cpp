// hellwave: the emulated PC, set up from the command line, running the
// system in a window or headless.
#include <cstdio>
#include <ctime>

#include "hellwave_version.h"
#include "platform/host/audio_io.h"
#include "platform/host/keyscript.h"
#include "platform/host/picture_png.h"
#include "platform/host/run.h"
#include "platform/host/sdl/dialog.h"
#include "platform/host/workdir.h"
#include "platform/outfile.h"

int main(int argc, char** argv) {
  // from the first moment: a signal ends the run as item 8 does
  host::install_end_signals();
  host::Options o;
  std::string error;
  if (!host::parse_options(argc, argv, o, error)) {
    std::fprintf(stderr, "hellwave: %s\n", error.c_str());
    return 2;
  }
  if (o.help) {
    std::fputs(host::usage().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("hellwave %s\n", HELLWAVE_VERSION);
    return 0;
  }
  // from here on every relative name is taken from the working directory
  if (!host::enter_working_dir(o, error) || !host::read_keys_file(o, error)) {
    std::fprintf(stderr, "hellwave: %s\n", error.c_str());
    bool headless = o.video_given && o.video == host::Options::Video::Headless;
    if (o.desktop && !headless) host::show_error_dialog("Hellwave cannot start: " + error);
    return 2;
  }
  if (!o.pix2png.empty()) return host::pix2png(o);
  // A dump goes only where a file of ours may be: refused now, not after
  // the run it would have recorded.
  for (const auto& path : o.script.paths) {
    std::string why = outfile::refusal(path);
    if (!why.empty()) {
      std::fprintf(stderr, "hellwave: option --keys: %s\n", why.c_str());
      return 2;
    }
  }
  if (!o.video_given)
    o.video = host::display_available() ? host::Options::Video::Sdl : host::Options::Video::Headless;
  bool sdl = o.video == host::Options::Video::Sdl;
  if (!o.clock_given) o.machine.clock = sdl ? pc::ClockMode::Real : pc::ClockMode::Virtual;
  if (!o.max_seconds_given && !sdl) o.machine.max_seconds = 3600;
  if (!o.start_time_given) {
    std::time_t now = std::time(nullptr);
    std::tm lt{};
    localtime_r(&now, &lt);
    o.machine.start_time_s = lt.tm_hour * 3600L + lt.tm_min * 60L + lt.tm_sec;
  }
  if (o.ptt.enabled) {
    // rigctld is reached before anything is opened or sent
    auto ptt = std::make_shared<host::Ptt>(o.ptt);
    if (!ptt->connect(error)) {
      std::fprintf(stderr, "hellwave: option --ptt: %s\n", error.c_str());
      return 2;
    }
    host::install_ptt_last_resort();
    ptt->set_start_time(o.machine.start_time_s);
    o.ptt_link = ptt;
  }
  if (o.rx.empty()) o.rx = sdl ? "capture" : "demo";
  if (o.tx.empty()) o.tx = sdl ? "playback" : "none";
  // Live devices belong to the desktop backend, which opens them itself.
  bool rx_device = o.rx.rfind("capture", 0) == 0;
  bool tx_device = o.tx.rfind("playback", 0) == 0;
  if (!sdl && (rx_device || tx_device || o.list_devices)) {
    std::fprintf(stderr, "hellwave: option %s needs the window backend (--video sdl)\n",
                 o.list_devices ? "--list-devices" : rx_device ? "--rx" : "--tx");
    return 2;
  }
  if (!rx_device) {
    o.machine.rx = host::make_rx_source(o.rx, error);
    if (!error.empty()) {
      std::fprintf(stderr, "hellwave: option --rx: %s\n", error.c_str());
      return 2;
    }
  }
  // reading a recording while writing over it would lose it
  if (!rx_device && !tx_device && o.tx != "none" && outfile::same_file(o.rx, o.tx)) {
    std::fprintf(stderr, "hellwave: options --rx and --tx name the same file '%s'\n", o.tx.c_str());
    return 2;
  }
  for (const auto& path : o.script.paths)
    if (!rx_device && outfile::same_file(o.rx, path)) {
      std::fprintf(stderr, "hellwave: option --keys: a dump would replace the --rx recording '%s'\n", path.c_str());
      return 2;
    }
  if (!tx_device) {
    o.machine.tx = host::make_tx_sink(o.tx, o.machine.max_seconds, error);
    if (!error.empty()) {
      std::fprintf(stderr, "hellwave: option --tx: %s\n", error.c_str());
      return 2;
    }
  }
  if (!o.rx_record.empty()) {
    bool same_rx = !rx_device && outfile::same_file(o.rx, o.rx_record);
    bool same_tx = !tx_device && o.tx != "none" && outfile::same_file(o.tx, o.rx_record);
    if (same_rx || same_tx || (!tx_device && o.tx == o.rx_record)) {
      std::fprintf(stderr, "hellwave: options --rx-record and %s name the same file '%s'\n",
                   same_rx ? "--rx" : "--tx", o.rx_record.c_str());
      return 2;
    }
    o.recorder = host::RxRecorder::open(o.rx_record, o.machine.max_seconds, error);
    if (!o.recorder) {
      std::fprintf(stderr, "hellwave: option --rx-record: %s\n", error.c_str());
      return 2;
    }
  }
  return sdl ? host::run_sdl(o) : host::run_headless(o);
}
