#include "platform/host/sdl/audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace host {

// ---- capture clock ------------------------------------------------------------

namespace {

// The lag is averaged over a few seconds, and a lag error is worked off
// over twenty: slow enough that the chunked arrival of samples does not
// wobble the rate, four times the averaging time so the trim never swings.
constexpr double kAverageS = 4.0;
constexpr double kCorrectS = 20.0;
constexpr double kUpdateS = 0.05;
constexpr double kMaxTrim = 1e-3;   // sound cards keep their rate within 0.1 %

}  // namespace

CaptureClock::CaptureClock(double rate_hz, double lag_s, std::uint64_t max_lag)
    : nominal_(rate_hz / double(pc::kClockHz)), lag_(rate_hz * lag_s), max_lag_(double(max_lag)),
      ratio_(nominal_) {}

void CaptureClock::anchor(std::uint64_t t, double pos) {
  anchor_t_ = t;
  anchor_pos_ = pos;
  last_update_ = t;
}

double CaptureClock::position(std::uint64_t t, std::uint64_t written) {
  double w = double(written);
  if (!started_) {
    if (w < lag_ + 2) return -1;   // silence until the lag has filled
    started_ = true;
    avg_lag_ = lag_;
    anchor(t, w - lag_);
  }
  if (stalled_) {
    // Silence until the device delivers again, then start afresh.
    if (written <= stalled_w_) return -1;
    stalled_ = false;
    ++resyncs_;
    avg_lag_ = lag_;
    anchor(t, std::max(0.0, w - lag_));
  }
  double pos = anchor_pos_ + double(t > anchor_t_ ? t - anchor_t_ : 0) * ratio_;
  double lag = w - pos;
  if (lag < 2) {
    // The device stalled: the read would pass the newest sample.
    stalled_ = true;
    stalled_w_ = written;
    return -1;
  }
  if (lag > max_lag_) {
    // The machine stalled and the ring is about to be overwritten.
    ++resyncs_;
    avg_lag_ = lag_;
    anchor(t, w - lag_);
    return w - lag_;
  }
  if (t >= last_update_ + std::uint64_t(kUpdateS * double(pc::kClockHz))) {
    double dt = double(t - last_update_) / double(pc::kClockHz);
    avg_lag_ += (lag - avg_lag_) * std::min(1.0, dt / kAverageS);
    double rate = nominal_ * double(pc::kClockHz);
    trim_ = std::clamp((avg_lag_ - lag_) / (rate * kCorrectS), -kMaxTrim, kMaxTrim);
    ratio_ = nominal_ * (1 + trim_);
    anchor(t, pos);
  }
  return pos;
}

// ---- playback ring ------------------------------------------------------------

PlaybackRing::PlaybackRing(std::size_t prime, std::size_t high, std::size_t target)
    : prime_(prime), high_(std::min(high, kSize / 2)), target_(target) {}

void PlaybackRing::write(const std::int16_t* s, std::size_t n) {
  std::size_t w = w_.load(std::memory_order_relaxed);
  std::size_t r = r_.load(std::memory_order_acquire);
  std::size_t room = kSize - (w - r);
  if (n > room) {
    dropped_ += n - room;   // the device has stopped taking samples
    n = room;
  }
  for (std::size_t k = 0; k < n; ++k) buf_[(w + k) & (kSize - 1)] = s[k];
  w_.store(w + n, std::memory_order_release);
}

void PlaybackRing::hold(std::size_t pos, HostTime until) {
  hold_pos_.store(pos, std::memory_order_relaxed);
  hold_until_ns_.store(until.time_since_epoch().count(), std::memory_order_relaxed);
  watching_.store(true, std::memory_order_relaxed);
  held_.store(true, std::memory_order_release);
}

void PlaybackRing::read(std::int16_t* out, std::size_t n) {
  std::size_t r = r_.load(std::memory_order_relaxed);
  const std::size_t r0 = r;
  std::size_t w = w_.load(std::memory_order_acquire);
  std::size_t level = w - r;
  std::size_t got = 0;
  bool drain = drain_.load(std::memory_order_relaxed);
  // A held sample within reach: the device takes what lies before it, and
  // silence, until its time has come.
  bool held = held_.load(std::memory_order_acquire);
  std::size_t pos = hold_pos_.load(std::memory_order_relaxed);
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (held && now >= hold_until_ns_.load(std::memory_order_relaxed)) {
    held_.store(false, std::memory_order_relaxed);
    held = false;
  }
  bool stopping = held && pos >= r && pos <= w;
  if (stopping) {
    if (pos - r < n) {
      ++holds_waited_;
      extra_ = std::min(extra_ + (n - (pos - r)), kSize / 2);   // the lead's delay is no backlog
    }
    level = pos - r;
  }
  if (priming_ && (level >= prime_ || drain || stopping)) priming_ = false;
  if (!priming_) {
    if (level < target_ && !held) extra_ = 0;
    if (level > high_ + extra_ && !stopping) {
      // The device runs slower than the machine: catch up to a short delay.
      dropped_ += level - target_;
      r += level - target_;
      level = target_;
    }
    got = std::min(level, n);
    for (std::size_t k = 0; k < got; ++k) out[k] = buf_[(r + k) & (kSize - 1)];
    r_.store(r + got, std::memory_order_release);
    if (watching_.load(std::memory_order_relaxed) && pos >= r0 && pos < r + got) {
      released_ns_.store(now);
      watching_.store(false, std::memory_order_relaxed);
    }
    if (got < n && !drain && !stopping) {
      // The machine fell behind: silence, then wait for a cushion again.
      ++underruns_;
      priming_ = true;
    }
  }
  std::fill(out + got, out + n, std::int16_t(0));
  int b = beep_.load(std::memory_order_relaxed);
  if (b > 0) {
    // about 1 kHz, square, as the speaker gives it
    int m = std::min<int>(b, int(n));
    for (int k = 0; k < m; ++k, ++beep_phase_) {
      int v = out[k] + ((beep_phase_ / 25) % 2 ? 6000 : -6000);
      out[k] = std::int16_t(std::clamp(v, -32768, 32767));
    }
    beep_.store(b - m, std::memory_order_relaxed);
  }
}

// ---- capture device -----------------------------------------------------------

namespace {

// The ADC reads 100 ms behind the newest captured sample: more than the
// longest burst a sound server delivers at once.
constexpr double kCaptureLagS = 0.1;

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e && *e ? e : "unknown error";
}

}  // namespace

std::shared_ptr<CaptureSource> CaptureSource::open(const std::string& name, std::string& error) {
  std::shared_ptr<CaptureSource> c(new CaptureSource);
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &CaptureSource::callback;
  want.userdata = c.get();
  c->dev_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (c->dev_ == 0) {
    error = sdl_error();
    return nullptr;
  }
  c->rate_ = have.freq;
  c->clock_ = std::make_unique<CaptureClock>(double(have.freq), kCaptureLagS, kSize / 2);
  SDL_PauseAudioDevice(c->dev_, 0);
  return c;
}

CaptureSource::~CaptureSource() {
  if (dev_) SDL_CloseAudioDevice(dev_);
}

void SDLCALL CaptureSource::callback(void* self, Uint8* stream, int len) {
  auto* c = static_cast<CaptureSource*>(self);
  std::size_t n = std::size_t(len) / sizeof(float);
  std::uint64_t w = c->w_.load(std::memory_order_relaxed);
  const float* in = reinterpret_cast<const float*>(stream);
  for (std::size_t k = 0; k < n; ++k) c->buf_[(w + k) & (kSize - 1)] = in[k];
  c->w_.store(w + n, std::memory_order_release);
}

float CaptureSource::at(std::uint64_t t) {
  double p = clock_->position(t, w_.load(std::memory_order_acquire));
  if (p < 0) return 0;
  std::uint64_t i = std::uint64_t(p);
  float f = float(p - double(i));
  float a = buf_[i & (kSize - 1)], b = buf_[(i + 1) & (kSize - 1)];
  float v = a + (b - a) * f;
  return std::clamp(v, -1.0f, 1.0f);
}

// ---- playback device ----------------------------------------------------------

namespace {

// A cushion of 40 ms before playing, at most 150 ms queued (cut back to
// 60 ms): the machine hands over audio at least once a frame.
constexpr std::size_t ms_samples(int ms) { return std::size_t(pc::kTxRate) * ms / 1000; }

}  // namespace

std::shared_ptr<PlaybackSink> PlaybackSink::open(const std::string& name, std::string& error) {
  std::shared_ptr<PlaybackSink> p(new PlaybackSink);
  p->ring_ = std::make_unique<PlaybackRing>(ms_samples(40), ms_samples(150), ms_samples(60));
  SDL_AudioSpec want{}, have{};
  want.freq = pc::kTxRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;   // about 10 ms a callback
  want.callback = &PlaybackSink::callback;
  want.userdata = p.get();
  p->dev_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
  if (p->dev_ == 0) {
    error = sdl_error();
    return nullptr;
  }
  SDL_PauseAudioDevice(p->dev_, 0);
  return p;
}

PlaybackSink::~PlaybackSink() {
  if (dev_) SDL_CloseAudioDevice(dev_);
}

void SDLCALL PlaybackSink::callback(void* self, Uint8* stream, int len) {
  auto* p = static_cast<PlaybackSink*>(self);
  p->ring_->read(reinterpret_cast<std::int16_t*>(stream), std::size_t(len) / sizeof(std::int16_t));
}

void PlaybackSink::write(const std::int16_t* samples, std::size_t n) {
  if (pending_ && pending_sample_ < given_ + n) {
    std::uint64_t into = pending_sample_ > given_ ? pending_sample_ - given_ : 0;
    ring_->hold(ring_->written() + std::size_t(into), pending_until_);
    pending_ = false;
  }
  given_ += n;
  if (dev_) ring_->write(samples, n);
}

void PlaybackSink::hold(std::uint64_t sample, PlaybackRing::HostTime until) {
  pending_ = true;
  pending_sample_ = sample;
  pending_until_ = until;
}

void PlaybackSink::beep() { ring_->beep(ms_samples(80)); }

void PlaybackSink::close() {
  if (!dev_) return;
  // The last of the ident is still queued: let it play, a little at most.
  ring_->drain();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (ring_->level() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SDL_CloseAudioDevice(dev_);
  dev_ = 0;
}

// ---- device list ----------------------------------------------------------------

void list_audio_devices(std::FILE* out) {
  for (int capture = 1; capture >= 0; --capture) {
    std::fprintf(out, "%s devices:\n", capture ? "capture" : "playback");
    int n = SDL_GetNumAudioDevices(capture);
    char* def = nullptr;
    SDL_AudioSpec format{};
    if (SDL_GetDefaultAudioInfo(&def, &format, capture) != 0) def = nullptr;
    if (n <= 0) std::fprintf(out, "  (none)\n");
    for (int k = 0; k < n; ++k) {
      const char* name = SDL_GetAudioDeviceName(k, capture);
      if (!name) continue;
      bool is_def = def && std::strcmp(def, name) == 0;
      std::fprintf(out, "  %s%s\n", name, is_def ? "  (default)" : "");
    }
    SDL_free(def);
  }
}

}  // namespace host
