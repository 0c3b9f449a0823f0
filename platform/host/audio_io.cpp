#include "platform/host/audio_io.h"

#include <sndfile.h>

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
// machine time; silence after its end.
class FileSource : public pc::RxSource {
 public:
  FileSource(std::vector<float> s, int rate) : s_(std::move(s)), rate_(rate) {}
  float at(std::uint64_t t) override {
    // position in the file's samples: t x rate / 1193181, split exactly
    std::uint64_t num = t * std::uint64_t(rate_);
    std::uint64_t i = num / pc::kClockHz;
    float frac = float(num % pc::kClockHz) / float(pc::kClockHz);
    if (i >= s_.size()) return 0.0f;
    float a = s_[i];
    float b = i + 1 < s_.size() ? s_[i + 1] : 0.0f;
    return a + (b - a) * frac;
  }

 private:
  std::vector<float> s_;
  int rate_;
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
  std::vector<float> mono;
  std::vector<float> frames(std::size_t(4096) * std::size_t(info.channels));
  for (;;) {
    sf_count_t n = sf_readf_float(f, frames.data(), 4096);
    if (n <= 0) break;
    for (sf_count_t k = 0; k < n; ++k) {
      double sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += frames[std::size_t(k) * info.channels + c];
      mono.push_back(float(sum / info.channels));
    }
  }
  sf_close(f);
  return std::make_shared<FileSource>(std::move(mono), info.samplerate);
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

std::shared_ptr<pc::RxSource> make_rx_source(const std::string& spec, std::string& error) {
  error.clear();
  if (spec == "silence") return std::make_shared<pc::SilenceSource>();
  if (spec == "demo") return std::make_shared<pc::DemoSource>();
  if (spec.rfind("tone:", 0) == 0) {
    std::string v = spec.substr(5);
    char* end = nullptr;
    errno = 0;
    double hz = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno != 0 || !(hz >= 0 && hz <= 100000)) {
      error = "tone frequency '" + v + "' must be a number of Hz from 0 to 100000";
      return nullptr;
    }
    return std::make_shared<pc::ToneSource>(hz);
  }
  return open_file(spec, error);
}

std::shared_ptr<pc::AudioSink> make_tx_sink(const std::string& spec, std::string& error) {
  error.clear();
  if (spec == "none") return nullptr;
  return WavSink::open(spec, error);
}

}  // namespace host
