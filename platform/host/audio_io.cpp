#include "platform/host/audio_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/rxsynth.h"

namespace host {

namespace {

// An audio file of any rate and channel count, mixed to mono and read at
// machine time; silence after its end. It is read as the machine's time
// comes to it, so an hour's recording takes no more memory than a second.
class FileSource : public pc::RxSource {
 public:
  FileSource(SNDFILE* f, const SF_INFO& info)
      : f_(f), rate_(info.samplerate), channels_(info.channels), seekable_(info.seekable != 0) {}
  ~FileSource() override { sf_close(f_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  float at(std::uint64_t t) override {
    // position in the file's samples: t x rate / 1193181, split exactly
    std::uint64_t num = t * std::uint64_t(rate_);
    std::uint64_t i = num / pc::kClockHz;
    float frac = float(num % pc::kClockHz) / float(pc::kClockHz);
    float a = sample(i);
    float b = sample(i + 1);
    return a + (b - a) * frac;
  }

 private:
  float sample(std::uint64_t i) {
    if (i < start_) {
      // only a machine whose time went back asks for this; start again there
      if (!seekable_ || sf_seek(f_, sf_count_t(i), SEEK_SET) < 0) return 0.0f;
      start_ = i;
      mono_.clear();
      eof_ = false;
    }
    while (i >= start_ + mono_.size()) {
      if (eof_) return 0.0f;
      // what lies before the sample before i is never asked for again
      std::uint64_t keep = i > 0 ? i - 1 : 0;
      if (keep > start_) {
        std::size_t drop = std::size_t(std::min<std::uint64_t>(keep - start_, mono_.size()));
        mono_.erase(mono_.begin(), mono_.begin() + std::ptrdiff_t(drop));
        start_ += drop;
      }
      frames_.resize(std::size_t(kBlock) * std::size_t(channels_));
      sf_count_t n = sf_readf_float(f_, frames_.data(), kBlock);
      if (n <= 0) {
        eof_ = true;
        return 0.0f;
      }
      for (sf_count_t k = 0; k < n; ++k) {
        double sum = 0;
        // an infinite sample stays beyond full scale without making the
        // mix or the interpolation no number; NaN stays NaN (silence)
        for (int c = 0; c < channels_; ++c)
          sum += std::clamp(frames_[std::size_t(k) * std::size_t(channels_) + std::size_t(c)], -1e6f, 1e6f);
        mono_.push_back(float(sum / channels_));
      }
    }
    return mono_[std::size_t(i - start_)];
  }

  static constexpr sf_count_t kBlock = 4096;
  SNDFILE* f_;
  int rate_;
  int channels_;
  bool seekable_;
  std::uint64_t start_ = 0;   // file sample index of mono_[0]
  std::vector<float> mono_;
  std::vector<float> frames_;
  bool eof_ = false;
};

std::shared_ptr<pc::RxSource> open_file(const std::string& path, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    error = "cannot open audio file '" + path + "': " + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels < 1 || info.samplerate < 1) {
    sf_close(f);
    error = "audio file '" + path + "' has no channels or no rate";
    return nullptr;
  }
  return std::make_shared<FileSource>(f, info);
}

// The TX WAV: mono 16-bit at the chip's rate.
class WavSink : public pc::AudioSink {
 public:
  static std::shared_ptr<WavSink> open(const std::string& path, double max_seconds, std::string& error) {
    auto sink = std::shared_ptr<WavSink>(new WavSink(path));
    // one second more than the limit: the mixer renders up to the last instant
    std::uint64_t most = max_seconds > 0 ? std::uint64_t((max_seconds + 1) * pc::kTxRate) : 0;
    if (!sink->wav_.open(path, pc::kTxRate, 1, most, error)) return nullptr;
    return sink;
  }
  void write(const std::int16_t* samples, std::size_t n) override { wav_.write(samples, n); }
  void close() override {
    if (!wav_.is_open()) return;
    std::string error;
    if (!wav_.close(error)) {
      std::fprintf(stderr, "hellwave: the WAV file '%s' could not be written: %s\n", path_.c_str(),
                   error.c_str());
      lost_ = true;
    }
  }
  bool lost() const override { return lost_; }

 private:
  explicit WavSink(std::string path) : path_(std::move(path)) {}
  WavWriter wav_;
  std::string path_;
  bool lost_ = false;
};

}  // namespace

std::shared_ptr<pc::RxSource> make_rx_source(const std::string& what, std::string& error) {
  error.clear();
  if (what == "silence") return std::make_shared<SilenceSource>();
  if (what == "demo") return std::make_shared<DemoSource>();
  if (what.rfind("tone:", 0) == 0) {
    std::string v = what.substr(5);
    char* end = nullptr;
    errno = 0;
    double hz = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno != 0 || !(hz >= 0 && hz <= 100000)) {
      error = "tone frequency '" + v + "' must be a number of Hz from 0 to 100000";
      return nullptr;
    }
    return std::make_shared<ToneSource>(hz);
  }
  return open_file(what, error);
}

std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& what, double max_seconds,
                                            std::string& error) {
  error.clear();
  if (what == "none") return nullptr;
  return WavSink::open(what, max_seconds, error);
}

bool WavWriter::open(const std::string& path, int rate, int channels, std::uint64_t max_frames,
                     std::string& error) {
  discard();
  failed_ = false;
  if (!file_.open(path, error)) return false;
  // RIFF sizes are 32 bits: beyond 4 GiB (with room for the header) only
  // RF64 says how long the file is
  constexpr std::uint64_t kRiffBytes = 0xFFFFFFFFull - 4096;
  std::uint64_t bytes = max_frames * std::uint64_t(channels) * 2;
  rf64_ = max_frames == 0 || bytes > kRiffBytes;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = (rf64_ ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  f_ = sf_open_fd(file_.fd(), SFM_WRITE, &info, SF_FALSE);
  if (!f_) {
    error = "cannot write WAV file '" + path + "': " + sf_strerror(nullptr);
    file_.discard();
    return false;
  }
  if (rf64_) sf_command(f_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  return true;
}

void WavWriter::write(const std::int16_t* frames, std::size_t n) {
  if (f_ && !failed_ && sf_writef_short(f_, frames, sf_count_t(n)) != sf_count_t(n)) failed_ = true;
}

bool WavWriter::skip(std::uint64_t n) {
  if (!f_) return false;
  sf_count_t at = sf_seek(f_, 0, SEEK_CUR);
  return at >= 0 && sf_seek(f_, at + sf_count_t(n), SEEK_SET) >= 0;
}

bool WavWriter::close(std::string& error) {
  if (!f_) {
    error = "the file was not open";
    return false;
  }
  bool ok = !failed_ && sf_error(f_) == SF_ERR_NO_ERROR;
  if (!ok) error = sf_strerror(f_);
  // sf_close writes the header with the final sizes
  if (sf_close(f_) != 0 && ok) {
    ok = false;
    error = "the header could not be written";
  }
  f_ = nullptr;
  if (!ok) {
    file_.discard();
    return false;
  }
  return file_.commit(error);
}

void WavWriter::discard() {
  if (f_) sf_close(f_);
  f_ = nullptr;
  file_.discard();
}

}  // namespace host
