// RX sources and TX sinks named on the command line (--rx, --tx).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

 private:
  SNDFILE* f_ = nullptr;
  outfile::Replacement file_;
  bool rf64_ = false;
  bool failed_ = false;
};

// demo, silence, tone:HZ, or an audio file through libsndfile. The desktop
// backend handles capture itself. Null with `error` set when it cannot be.
std::shared_ptr<pc::RxSource> make_rx_source(const std::string& what, std::string& error);
// none (null, no error) or a WAV file. The desktop backend handles playback.
// `max_seconds`: the longest the run can be, 0 when unbounded.
std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& what, double max_seconds,
                                            std::string& error);

}  // namespace host
