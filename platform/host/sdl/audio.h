// The desktop's sound card: the capture device heard by the emulated ADC,
// and the playback device that the machine's TX audio goes to.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace host {

// Where in a captured stream the ADC reads at a machine time. Samples come
// in bursts at the device's own rate, which is not quite the host clock's;
// the read position runs at the nominal rate, trimmed slowly so that it
// stays a fixed lag behind the newest sample. In steady state every read
// falls a steady distance after the one before: nothing is dropped or read
// twice, and over a long run the positions keep pace with the device.
class CaptureClock {
 public:
  CaptureClock(double rate_hz, double lag_s, std::uint64_t max_lag);
  // The position (in samples, fractional) to read at machine time t when
  // `written` samples have arrived; below 0 when there is nothing to read
  // (before the first sample, while the device is stalled).
  double position(std::uint64_t t, std::uint64_t written);
  std::uint64_t resyncs() const { return resyncs_; }   // jumps after a stall
  double trim() const { return trim_; }                // rate correction, relative

 private:
  void anchor(std::uint64_t t, double pos);

  double nominal_;        // samples per machine clock
  double lag_;            // samples kept between the read position and the newest
  double max_lag_;
  bool started_ = false;
  std::uint64_t anchor_t_ = 0;
  double anchor_pos_ = 0;
  double ratio_ = 0;      // samples per machine clock, trimmed
  double trim_ = 0;
  double avg_lag_ = 0;
  std::uint64_t last_update_ = 0;
  std::uint64_t resyncs_ = 0;
  bool stalled_ = false;
  std::uint64_t stalled_w_ = 0;
};

// The playback device's side of the TX audio: a single-producer ring that
// the device drains. Before the first sample and after an underrun it waits
// until `prime` samples are there, so steady state has no gaps; it never
// holds more than `high`, so the delay stays short.
class PlaybackRing {
 public:
  PlaybackRing(std::size_t prime, std::size_t high, std::size_t target);
  void write(const std::int16_t* s, std::size_t n);    // the machine's thread
  void read(std::int16_t* out, std::size_t n);          // the device's thread
  std::size_t level() const { return w_.load(std::memory_order_acquire) - r_.load(std::memory_order_acquire); }
  std::uint64_t underruns() const { return underruns_.load(); }
  std::uint64_t dropped() const { return dropped_.load(); }   // samples thrown away
  void beep(int samples) { beep_.store(samples); }
  // The end: play what is queued without waiting for a cushion.
  void drain() { drain_.store(true); }
  // PTT lead: the sample at ring position `pos` (counted as written) and
  // those after it wait until host time `until`; the device hears silence
  // meanwhile. Given before that sample is written.
  using HostTime = std::chrono::steady_clock::time_point;
  void hold(std::size_t pos, HostTime until);
  std::size_t written() const { return w_.load(std::memory_order_acquire); }
  // When the device took the last held sample, and how many of its reads
  // stopped at one.
  HostTime released_at() const { return HostTime(HostTime::duration(released_ns_.load())); }
  std::uint64_t holds_waited() const { return holds_waited_.load(); }

 private:
  // 2.6 s: room for the longest PTT lead on top of the usual delay
  static constexpr std::size_t kSize = 1 << 17;
  std::vector<std::int16_t> buf_ = std::vector<std::int16_t>(kSize);
  std::size_t prime_, high_, target_;
  std::atomic<std::size_t> w_{0}, r_{0};
  bool priming_ = true;                      // the device's thread only
  std::size_t extra_ = 0;                    // silence put in by holds, the device's thread
  std::atomic<std::uint64_t> underruns_{0}, dropped_{0};
  std::atomic<int> beep_{0};
  std::atomic<bool> drain_{false};
  unsigned beep_phase_ = 0;
  std::atomic<bool> held_{false}, watching_{false};
  std::atomic<std::size_t> hold_pos_{0};
  std::atomic<HostTime::rep> hold_until_ns_{0}, released_ns_{0};
  std::atomic<std::uint64_t> holds_waited_{0};
};

// The live capture device as the sound card's input.
class CaptureSource : public pc::RxSource {
 public:
  ~CaptureSource() override;
  // Null with `error` set when the device does not open. An empty name is
  // the default device.
  static std::shared_ptr<CaptureSource> open(const std::string& name, std::string& error);
  float at(std::uint64_t t) override;
  int rate() const { return rate_; }
  std::uint64_t captured() const { return w_.load(std::memory_order_acquire); }

 private:
  CaptureSource() = default;
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  static constexpr std::size_t kSize = 1 << 18;   // over 5 s at 48 kHz
  SDL_AudioDeviceID dev_ = 0;
  int rate_ = 48000;
  std::vector<float> buf_ = std::vector<float>(kSize);
  std::atomic<std::uint64_t> w_{0};
  std::unique_ptr<CaptureClock> clock_;
};

// The live playback device as the sound card's output (mono 16-bit at the
// FM chip's 49716 Hz; SDL converts to what the device takes).
class PlaybackSink : public pc::AudioSink {
 public:
  ~PlaybackSink() override;
  static std::shared_ptr<PlaybackSink> open(const std::string& name, std::string& error);
  void write(const std::int16_t* samples, std::size_t n) override;
  void close() override;   // lets what is queued play out first
  // The BIOS's short beep when a key finds the keyboard buffer full.
  void beep();
  const PlaybackRing& ring() const { return *ring_; }
  // PTT lead: TX sample `sample` (counted from the first one written) does
  // not reach the device before host time `until`.
  void hold(std::uint64_t sample, PlaybackRing::HostTime until);

 private:
  PlaybackSink() = default;
  static void SDLCALL callback(void* self, Uint8* stream, int len);
  SDL_AudioDeviceID dev_ = 0;
  std::unique_ptr<PlaybackRing> ring_;
  std::uint64_t given_ = 0;   // TX samples written so far
  bool pending_ = false;      // a hold for a sample still to come
  std::uint64_t pending_sample_ = 0;
  PlaybackRing::HostTime pending_until_{};
};

// --list-devices: the capture and playback device names.
void list_audio_devices(std::FILE* out);

}  // namespace host
