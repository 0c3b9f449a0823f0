// The desktop backend: the emulated screen in a window, the keyboard into
// the BIOS buffer, live capture and playback, on the real clock.
#include <SDL.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/host/audio_io.h"
#include "platform/host/clock.h"
#include "platform/host/run.h"
#include "platform/host/sdl/audio.h"
#include "platform/host/sdl/keys.h"
#include "platform/host/sdl/xconn.h"
#include "platform/host/shot.h"
#include "platform/pc/render.h"
#include "platform/pc/txmix.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// The window is looked at for input at most this often between frames: key
// polls and the steps of a running display come far more often than keys.
constexpr auto kPumpEvery = std::chrono::milliseconds(10);
// Without a connection to watch, a sleep this long waits on the window's
// events instead.
constexpr auto kLongSleep = std::chrono::milliseconds(8);
// SDL's own upkeep at a fetch (the screen saver held off) wants one now and
// then, with or without input.
constexpr auto kFetchEvery = std::chrono::seconds(1);
// With nothing new to show, the backend still looks in this often.
constexpr std::uint64_t kIdleClocks = pc::kClockHz / 4;

class Desktop : public pc::Host {
 public:
  Desktop(KeyScript script, int scale) : script_(std::move(script)), scale_(scale) {
    script_.shot = [](pc::Machine& m, const std::string& p) { return save_shot(m, p); };
  }
  ~Desktop() override { close(); }
  Script take_script() { return script_.take(); }

  void close() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  bool open(std::string& error) {
    // On X the window's pixels go to the server as they are, and only the
    // changed part: cheaper than a texture of the whole window per frame,
    // above all where OpenGL is drawn in software.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
      SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    window_ = SDL_CreateWindow("Hellwave", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640 * scale_,
                               480 * scale_, SDL_WINDOW_RESIZABLE);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
      error = SDL_GetError();
      return false;
    }
    SDL_DisplayMode mode{};
    int hz = 60;
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
        mode.refresh_rate >= 20 && mode.refresh_rate <= 500)
      hz = mode.refresh_rate;
    frame_clocks_ = pc::kClockHz / std::uint64_t(hz);
    frame_host_ = std::chrono::nanoseconds(1000000000 / hz);
    SDL_StopTextInput();   // keys are read as keys, not as composed text
    xfd_ = x_connection(window_);
    return true;
  }

  // "Hellwave - TX" while the rig is keyed.
  void show_tx(bool on) {
    if (window_) SDL_SetWindowTitle(window_, on ? "Hellwave - TX" : "Hellwave");
    spoken_ = true;
  }

  // Where the full keyboard buffer's beep sounds; null: nowhere.
  void set_speaker(PlaybackSink* s) { speaker_ = s; }

  void start(pc::Machine& m) override {
    clock_.restart();
    next_frame_ = m.now();
  }

  std::uint64_t clock() const override { return clock_.clocks(); }

  void poll(pc::Machine& m) override {
    auto now = Clock::now();
    bool frame = m.now() >= next_frame_;
    // a frame looks at the window again unless a wait just did
    if (now - last_pump_ >= (frame ? kPumpEvery / 8 : kPumpEvery)) {
      last_pump_ = now;
      if (input_may_wait(now, 0)) fetch(m);
    }
    script_.poll(m);
    if (frame) {
      next_frame_ += frame_clocks_;
      if (next_frame_ <= m.now()) next_frame_ = m.now() + frame_clocks_;
      // TX audio goes to the device at least once a frame, also while the
      // program only waits between its port writes.
      if (m.tx() && !m.ending()) m.tx()->render(m.now());
      present(m, false);
    }
    end_if_closed(m);
  }

  // A frame falls due only when there is something to show or to play;
  // otherwise the machine may sleep on (events wake it anyway).
  std::uint64_t next_event(const pc::Machine& m) const override {
    bool due = !shown_ || speaker_ || pc::screen_generation(const_cast<pc::Machine&>(m)) != shown_gen_;
    return std::min(due ? next_frame_ : next_frame_ + kIdleClocks, script_.next_event());
  }

  // The frame falls due with a change of the screen.
  bool watches_screen() const override { return true; }

  // The user can always type in a window: the script running out is no end.
  bool keys_exhausted() const override { return false; }

  // Sleeps watch the window's connection for input and end on time to the
  // microsecond; the events are fetched only when something came. Without
  // a connection to watch, long sleeps wait on the window's events and
  // short ones just sleep, with the events fetched now and then.
  void sleep_until(pc::Machine& m, std::uint64_t t) override {
    // With no sound leaving the machine nothing outside it keeps time but
    // the window: the short waits of a running display are served a frame
    // at a time, each event still at its own machine time.
    if (!m.tx() && t < next_frame_) t = std::max(t, std::min(next_frame_, script_.next_event()));
    for (;;) {
      auto now = Clock::now();
      std::uint64_t h = clock_.clocks();
      auto left = std::chrono::microseconds(h < t ? (t - h) * 1000000 / pc::kClockHz : 0);
      if (xfd_ >= 0) {
        if (h >= t || pc::end_requested()) return;
        // rounded up: a wake a fraction of a clock early would sleep again
        std::uint64_t d = std::min<std::uint64_t>(t - h, pc::kClockHz);
        bool in = input_may_wait(now, std::int64_t((d * 1000000000 + pc::kClockHz - 1) / pc::kClockHz));
        last_pump_ = Clock::now();
        if (in && fetch(m)) return;
        continue;
      }
      // a long sleep fetches the events itself, as it waits on them
      if (left < kLongSleep && now - last_pump_ >= kPumpEvery) {
        last_pump_ = now;
        if (fetch(m)) return;
      }
      if (h >= t || pc::end_requested()) return;
      if (left >= kLongSleep) {
        SDL_Event e;
        bool got = SDL_WaitEventTimeout(&e, int(left.count() / 1000));
        last_pump_ = Clock::now();
        if (got && handle(m, e)) {
          end_if_closed(m);
          return;
        }
      } else {
        auto pump_due = last_pump_ + kPumpEvery - now;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::max<Clock::duration>(pump_due, kPumpEvery / 8)));
      }
    }
  }

 private:
  // Whether events may be waiting, watching the connection up to `wait_ns`
  // for them: after the program spoke to the display (its replies may have
  // brought events along, which the connection no longer shows), for SDL's
  // upkeep, or when input came.
  bool input_may_wait(Clock::time_point now, std::int64_t wait_ns) {
    if (xfd_ < 0 || spoken_ || now - last_fetch_ >= kFetchEvery) return true;
    pollfd p[2] = {{xfd_, POLLIN, 0}, {timer_.fd, POLLIN, 0}};
    timespec ts{time_t(wait_ns / 1000000000), long(wait_ns % 1000000000)};
    int r;
    if (wait_ns > 0 && timer_.fd >= 0) {
      // poll's own timeout may end late by a thousandth of the wait (0.4 ms
      // of a 400 ms Morse gap); the timer ends it on time
      itimerspec when{};
      when.it_value = ts;
      timerfd_settime(timer_.fd, 0, &when, nullptr);
      r = ::poll(p, 2, -1);
    } else {
      r = ppoll(p, 1, &ts, nullptr);
    }
    if (r <= 0 || !p[0].revents) return false;
    // the display is gone: SDL's own waits tell the rest
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) xfd_ = -1;
    return true;
  }

  // The kernel's timer for the end of a wait; re-armed at each, which also
  // clears its expiry.
  struct Timer {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() {
      if (fd >= 0) ::close(fd);
    }
  };

  // Every event SDL holds, handled; true when the machine must look at once.
  bool fetch(pc::Machine& m) {
    last_fetch_ = Clock::now();
    spoken_ = false;
    SDL_PumpEvents();
    bool woke = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) woke = handle(m, e) || woke;
    end_if_closed(m);
    return woke;
  }

  // One window or keyboard event; true when the machine must look at once
  // (a key arrived, the window is closing).
  bool handle(pc::Machine& m, const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        closing_ = true;
        return true;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          closing_ = true;
          return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESIZED)
          present(m, true);
        return false;
      case SDL_KEYDOWN: {
        // A held key repeats as the keyboard's typematic did.
        std::uint16_t code = bios_key(e.key.keysym.scancode, e.key.keysym.mod);
        if (!code) return false;
        if (!m.keyboard().push(code)) {
          // full: the BIOS drops the key and beeps
          if (speaker_) speaker_->beep();
          return false;
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Closing the window ends the program as item 8 does: exit routines (the
  // timer given back), files closed. Not inside an interrupt routine, and
  // only once.
  void end_if_closed(pc::Machine& m) {
    if (closing_ && !m.ending() && !m.in_interrupt()) m.end(0);
  }

  // The picture goes straight to the window's own pixels, and only the
  // parts that changed are rendered and sent to the display: a waterfall
  // column is a narrow strip, not the whole screen.
  void present(pc::Machine& m, bool force) {
    std::uint64_t gen = pc::screen_generation(m);
    auto now = Clock::now();
    if (!force && shown_ && gen == shown_gen_) return;
    // With the virtual clock frames come faster than the screen shows them.
    if (!force && shown_ && now - last_present_ < frame_host_ / 2) return;
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return;
    bool fresh = !shown_ || gen != shown_gen_;
    pc::Rect boxes[pc::kMaxRects];
    int nboxes = 0;
    bool rendered_whole = false;
    if (fresh) {
      nboxes = pc::update_screen(m, on_screen_, boxes);
      if (nboxes < 0) {
        // the text screen: rendered whole, and compared with what is shown
        nboxes = 0;
        rendered_whole = true;
        std::swap(picture_, on_screen_);
        pc::render_screen(m, on_screen_);
      }
      shown_gen_ = gen;
    }
    const pc::Picture& p = on_screen_;
    SDL_Rect dst = place(s->w, s->h, p.width, p.height);
    bool whole = force || !shown_ || s != surface_ || dst.x != placed_.x || dst.y != placed_.y ||
                 dst.w != placed_.w || dst.h != placed_.h ||
                 (rendered_whole && (picture_.width != p.width || picture_.height != p.height));
    shown_ = true;
    last_present_ = now;
    surface_ = s;
    placed_ = dst;
    SDL_Rect rects[pc::kMaxRects];
    int n = 0;
    if (whole) {
      rects[n++] = SDL_Rect{0, 0, p.width, p.height};
    } else if (rendered_whole) {
      if (changed(picture_, p, rects[0])) n = 1;
    } else {
      for (int k = 0; k < nboxes; ++k) rects[n++] = SDL_Rect{boxes[k].x, boxes[k].y, boxes[k].w, boxes[k].h};
    }
    if (n == 0) return;
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    if (whole) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_Rect out[pc::kMaxRects];
    for (int k = 0; k < n; ++k) {
      out[k] = draw(s, p, rects[k], dst);
      if (out[k].w == dst.w && out[k].h == dst.h) {   // drawn whole at once
        whole = true;
        break;
      }
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole) SDL_UpdateWindowSurface(window_);
    else SDL_UpdateWindowSurfaceRects(window_, out, n);
    spoken_ = true;
  }

  // The largest whole factor that fits, the picture centred; a window
  // smaller than the picture shows it shrunk, aspect kept.
  static SDL_Rect place(int ow, int oh, int w, int h) {
    SDL_Rect dst;
    int f = std::min(ow / w, oh / h);
    if (f >= 1) {
      dst.w = w * f;
      dst.h = h * f;
    } else if (ow * h < oh * w) {
      dst.w = ow;
      dst.h = std::max(1, ow * h / w);
    } else {
      dst.h = oh;
      dst.w = std::max(1, oh * w / h);
    }
    dst.x = (ow - dst.w) / 2;
    dst.y = (oh - dst.h) / 2;
    return dst;
  }

  // The bounding box of what differs between two pictures of one size.
  static bool changed(const pc::Picture& a, const pc::Picture& b, SDL_Rect& r) {
    int w = b.width, h = b.height, y0 = -1, y1 = -1, x0 = w, x1 = -1;
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* pa = &a.rgb[std::size_t(y) * std::size_t(w)];
      const std::uint32_t* pb = &b.rgb[std::size_t(y) * std::size_t(w)];
      if (std::equal(pa, pa + w, pb)) continue;
      if (y0 < 0) y0 = y;
      y1 = y;
      int l = 0, rr = w - 1;
      while (pa[l] == pb[l]) ++l;
      while (pa[rr] == pb[rr]) --rr;
      x0 = std::min(x0, l);
      x1 = std::max(x1, rr);
    }
    if (y0 < 0) return false;
    r = SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return true;
  }

  // Part r of the picture into the window at its place; the window's
  // rectangle that changed.
  SDL_Rect draw(SDL_Surface* s, const pc::Picture& p, const SDL_Rect& r, const SDL_Rect& dst) {
    int f = dst.w / p.width;
    Uint32 fmt = s->format->format;
    if (f >= 1 && dst.w == p.width * f && (fmt == SDL_PIXELFORMAT_RGB888 || fmt == SDL_PIXELFORMAT_ARGB8888)) {
      // Whole factors by hand: every pixel an exact square.
      std::uint32_t alpha = fmt == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0;
      for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint32_t* src = &p.rgb[std::size_t(y) * std::size_t(p.width)];
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(s->pixels) +
                                                     std::size_t(dst.y + y * f) * std::size_t(s->pitch)) +
                    dst.x;
        // each of the f rows written alike: a waterfall column's rows are a
        // pixel or two wide, too short to pay for a copy call each
        for (int k = 0; k < f; ++k, row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<Uint8*>(row) + s->pitch))
          for (int x = r.x; x < r.x + r.w; ++x)
            for (int j = 0; j < f; ++j) row[x * f + j] = src[x] | alpha;
      }
      return SDL_Rect{dst.x + r.x * f, dst.y + r.y * f, r.w * f, r.h * f};
    }
    // Any other window format or size: SDL converts and scales it all.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(p.rgb.data()), p.width,
                                                          p.height, 32, p.width * 4, SDL_PIXELFORMAT_RGB888);
    if (src) {
      SDL_Rect d = dst;
      SDL_BlitScaled(src, nullptr, s, &d);
      SDL_FreeSurface(src);
    }
    return dst;
  }

  KeyScript script_;
  HostClock clock_;
  int scale_;
  PlaybackSink* speaker_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;   // the window's pixels when last drawn
  SDL_Rect placed_{};                // where the picture stands in them
  pc::Picture on_screen_;            // what the window shows
  pc::Picture picture_;              // what it showed before
  bool shown_ = false;
  std::uint64_t shown_gen_ = 0;
  std::uint64_t frame_clocks_ = pc::kClockHz / 60;
  std::uint64_t next_frame_ = 0;
  Clock::duration frame_host_ = std::chrono::milliseconds(16);
  Clock::time_point last_present_{}, last_pump_{}, last_fetch_{};
  int xfd_ = -1;          // the X connection, or -1
  Timer timer_;
  bool spoken_ = true;    // the display was spoken to since the last fetch
  bool closing_ = false;
};

std::string after_colon(const std::string& option) {
  auto c = option.find(':');
  return c == std::string::npos ? std::string() : option.substr(c + 1);
}

// A device named on the command line, for the messages.
std::string quoted(const std::string& name) { return name.empty() ? "" : "'" + name + "' "; }

}  // namespace

int run_sdl(Options& o) {
  if (o.list_devices) {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "hellwave: no sound system: %s\n", SDL_GetError());
      return 1;
    }
    list_audio_devices(stdout);
    SDL_Quit();
    return 0;
  }
  std::string error;

  bool rx_device = o.rx.rfind("capture", 0) == 0;
  bool tx_device = o.tx.rfind("playback", 0) == 0;
  int status;
  {
    Desktop backend{KeyScript(std::move(o.script)), o.scale};
    // SIGINT and SIGTERM end the run through the machine, as SIGHUP does,
    // with the signal's exit status; SDL's own handlers would hide it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !backend.open(error)) {
      std::fprintf(stderr, "hellwave: no window can open (%s); running headless\n",
                   error.empty() ? SDL_GetError() : error.c_str());
      backend.close();
      SDL_Quit();
      error.clear();
      if (rx_device) o.machine.rx = make_rx_source("demo", error);
      o.script = backend.take_script();
      return run_headless(o);
    }
    bool audio = !(rx_device || tx_device) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    std::string audio_error = audio ? "" : SDL_GetError();
    if (rx_device) {
      std::string why = audio_error;
      std::shared_ptr<CaptureSource> in = audio ? CaptureSource::open(after_colon(o.rx), why) : nullptr;
      if (in) {
        o.machine.rx = in;
      } else {
        std::fprintf(stderr,
                     "hellwave: no audio input device %sopens (%s); the sound card hears the demo signal\n",
                     quoted(after_colon(o.rx)).c_str(), why.c_str());
        o.machine.rx = make_rx_source("demo", error);
      }
    }
    std::shared_ptr<PlaybackSink> speaker;
    if (tx_device) {
      std::string why = audio_error;
      speaker = audio ? PlaybackSink::open(after_colon(o.tx), why) : nullptr;
      if (speaker) o.machine.tx = speaker;
      else
        std::fprintf(stderr, "hellwave: no audio output device %sopens (%s); the sound goes nowhere\n",
                     quoted(after_colon(o.tx)).c_str(), why.c_str());
    }
    backend.set_speaker(speaker.get());
    if (Ptt* ptt = o.ptt_link.get()) {
      ptt->on_change = [&backend](bool on, std::uint64_t) { backend.show_tx(on); };
      if (speaker) ptt->hold = [s = speaker.get()](std::uint64_t n, Ptt::HostTime t) { s->hold(n, t); };
    }
    status = run_machine(o, backend);
    if (Ptt* ptt = o.ptt_link.get()) {
      ptt->on_change = nullptr;
      ptt->hold = nullptr;
    }
  }
  o.machine.rx.reset();
  o.machine.tx.reset();
  SDL_Quit();
  return status;
}

}  // namespace host
