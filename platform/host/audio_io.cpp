#include "platform/host/audio_io.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/rxsynth.h"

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
        for (int c = 0; c < channels_; ++c) sum += frames_[std::size_t(k) * std::size_t(channels_) + std::size_t(c)];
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

// The TX WAV: mono 16-bit at the chip's rate, written to a temporary file
// beside the target as the run goes, and put in place whole at the end.
class WavSink : public pc::AudioSink {
 public:
  static constexpr int kRate = 49716;
  static std::shared_ptr<WavSink> open(const std::string& path, std::string& error) {
    std::string tmp = path + ".part";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
    if (!f) {
      error = "cannot write WAV file '" + path + "': " + sf_strerror(nullptr);
      return nullptr;
    }
    return std::shared_ptr<WavSink>(new WavSink(f, path, tmp));
  }
  ~WavSink() override { close(); }
  void write(const std::int16_t* samples, std::size_t n) override {
    if (f_) sf_write_short(f_, samples, sf_count_t(n));
  }
  void close() override {
    if (!f_) return;
    sf_write_sync(f_);
    bool ok = sf_error(f_) == SF_ERR_NO_ERROR;
    ok = sf_close(f_) == 0 && ok;
    f_ = nullptr;
    if (!ok || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
      std::fprintf(stderr, "hellwave: the WAV file '%s' could not be written\n", path_.c_str());
      std::remove(tmp_.c_str());
    }
  }

 private:
  WavSink(SNDFILE* f, std::string path, std::string tmp)
      : f_(f), path_(std::move(path)), tmp_(std::move(tmp)) {}
  SNDFILE* f_;
  std::string path_, tmp_;
};

}  // namespace

std::shared_ptr<pc::RxSource> make_rx_source(const std::string& what, std::string& error) {
  error.clear();
  if (what == "silence") return std::make_shared<pc::SilenceSource>();
  if (what == "demo") return std::make_shared<pc::DemoSource>();
  if (what.rfind("tone:", 0) == 0) {
    std::string v = what.substr(5);
    char* end = nullptr;
    errno = 0;
    double hz = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno != 0 || !(hz >= 0 && hz <= 100000)) {
      error = "tone frequency '" + v + "' must be a number of Hz from 0 to 100000";
      return nullptr;
    }
    return std::make_shared<pc::ToneSource>(hz);
  }
  return open_file(what, error);
}

std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& what, std::string& error) {
  error.clear();
  if (what == "none") return nullptr;
  return WavSink::open(what, error);
}

}  // namespace host
