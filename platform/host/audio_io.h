// RX sources and TX sinks named on the command line (--rx, --tx).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/outfile.h"
#include "platform/pc/machine.h"

typedef struct sf_private_tag SNDFILE;

namespace host {

// A 16-bit WAV file written as the run goes, to a temporary file beside the
// target, and put in place whole by close(). It is plain RIFF when it can
// never reach 4 GiB; otherwise RF64, which libsndfile writes as plain RIFF
// again at the end when the file stayed small.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { discard(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // `max_frames`: the most frames the run can write, 0 when unbounded.
  // False with `error` set (naming the path) when the file cannot be made.
  bool open(const std::string& path, int rate, int channels, std::uint64_t max_frames,
            std::string& error);
  bool is_open() const { return f_ != nullptr; }
  bool rf64() const { return rf64_; }
  // Interleaved frames; a failure shows at close().
  void write(const std::int16_t* frames, std::size_t n);
  // Leaves `n` frames of silence as a hole in the file, without writing
  // them (sparse where the disk allows): how a test makes a long file.
  bool skip(std::uint64_t n);
  // Finishes the header and renames the file over the target. False with
  // `error` set, and no file left, when any of it failed.
  bool close(std::string& error);
  // Drops the file: the target stays as it was.
  void discard();
  // The LIST/INFO comment; before the first frame, so that it stands in
  // the header.
  void comment(const std::string& text);
  // Bytes the file's disk still has for it.
  std::uint64_t room() const;

 private:
  SNDFILE* f_ = nullptr;
  outfile::Replacement file_;
  bool rf64_ = false;
  bool failed_ = false;
};

// float(double(rem) / den) for rem < den, with den_inv = 1.0 / den, mostly
// without the division: the product by the reciprocal lies within 3 units
// of the last place of the quotient, so it rounds to the same float unless
// it lies that near a half-way point between two floats (2^28 units, the 29
// bits a float drops). There the division decides.
inline float rounded_fraction(std::uint64_t rem, double den, double den_inv) {
  double p = double(rem) * den_inv;
  std::uint64_t bits;
  std::memcpy(&bits, &p, sizeof bits);
  std::uint64_t low = bits & ((std::uint64_t{1} << 29) - 1);
  if (low - ((std::uint64_t{1} << 28) - 8) <= 16) return float(double(rem) / den);
  return float(p);
}

// The timer's divisor for the sampler: 1193181 / 238 = 5013.37 samples a
// second, the rate of the DSP's reads.
constexpr std::uint64_t kDspDivisor = 238;

// Where a read of the ADC at machine time t stands in a recording: the
// next sample for the next timer tick (a read that came late still takes
// its own), otherwise the sample nearest t on the timer's grid, so that a
// recording keeps the machine's time across the pauses between displays.
// A recording and its replay number the reads alike.
class DspSlots {
 public:
  std::uint64_t slot(std::uint64_t t);

 private:
  bool started_ = false;
  std::uint64_t t_ = 0, slot_ = 0;
};

// The LIST/INFO comment of a recording, with its exact rate, and reading
// the rate back ("rate=N/D"): false when the comment has none.
std::string exact_rate_comment();
bool read_exact_rate(const std::string& comment, std::uint64_t& num, std::uint64_t& den);

// --rx-record: what the DSP reads, as mono 16-bit at 5013 Hz (the exact
// rate in the comment), written beside the target and put in place whole at
// the end. A disk that fills stops the recording there, with a message; what
// was recorded is kept.
class RxRecorder {
 public:
  static std::shared_ptr<RxRecorder> open(const std::string& path, double max_seconds, std::string& error);
  // The ADC read `v` at machine time t.
  void sample(std::uint64_t t, float v);
  // False, with a message, when the file could not be kept.
  bool close();
  std::uint64_t samples() const { return n_; }

 private:
  explicit RxRecorder(std::string path) : path_(std::move(path)) {}
  void put(std::int16_t v);
  void flush();
  WavWriter wav_;
  std::string path_;
  DspSlots slots_;
  std::vector<std::int16_t> buf_;
  std::uint64_t n_ = 0;        // samples in the file, the buffered ones too
  bool stopped_ = false;
  bool closed_ = false;
};

// `inner` as the card hears it, each read also recorded.
std::shared_ptr<pc::RxSource> recorded(std::shared_ptr<pc::RxSource> inner, std::shared_ptr<RxRecorder> rec);

// demo, silence, tone:HZ, or an audio file through libsndfile. The desktop
// backend handles capture itself. Null with `error` set when it cannot be.
std::shared_ptr<pc::RxSource> make_rx_source(const std::string& what, std::string& error);
// none (null, no error) or a WAV file. The desktop backend handles playback.
// `max_seconds`: the longest the run can be, 0 when unbounded.
std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& what, double max_seconds,
                                            std::string& error);

}  // namespace host
