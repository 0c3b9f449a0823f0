#include "platform/host/audio_io.h"

#include <sndfile.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/rxsynth.h"

namespace host {

std::uint64_t DspSlots::slot(std::uint64_t t) {
  std::uint64_t s;
  if (started_ && t >= t_ && t - t_ < 2 * kDspDivisor) {
    s = slot_ + 1;   // the next timer tick, however late its read came
  } else {
    s = (t + kDspDivisor / 2) / kDspDivisor;
    if (started_ && t >= t_ && s <= slot_) s = slot_ + 1;
  }
  started_ = true;
  t_ = t;
  slot_ = s;
  return s;
}

std::string exact_rate_comment() {
  return "Hellwave RX recording: what the DSP read, one sample a timer tick; rate=" +
         std::to_string(pc::kClockHz) + "/" + std::to_string(kDspDivisor) + " Hz";
}

bool read_exact_rate(const std::string& comment, std::uint64_t& num, std::uint64_t& den) {
  auto p = comment.find("rate=");
  if (p == std::string::npos) return false;
  unsigned long long n = 0, d = 0;
  if (std::sscanf(comment.c_str() + p, "rate=%llu/%llu", &n, &d) != 2 || n == 0 || d == 0 ||
      n > 1000000000ull || d > 1000000000ull)
    return false;
  num = n;
  den = d;
  return true;
}

namespace {

// An audio file of any rate and channel count, mixed to mono and read at
// machine time; silence after its end. It is read as the machine's time
// comes to it, so an hour's recording takes no more memory than a second.
// A recording of our own (--rx-record) says its exact rate in its comment:
// each read of the ADC then gets back the sample that was recorded for it.
class FileSource : public pc::RxSource {
 public:
  FileSource(SNDFILE* f, const SF_INFO& info)
      : f_(f), rate_num_(std::uint64_t(info.samplerate)), channels_(info.channels), seekable_(info.seekable != 0) {
    const char* comment = sf_get_string(f, SF_STR_COMMENT);
    std::uint64_t num = 0, den = 0;
    if (comment && read_exact_rate(comment, num, den)) {
      rate_num_ = num;
      rate_den_ = den;
      grid_ = num == pc::kClockHz && den == kDspDivisor;
    }
    den_ = (unsigned __int128)rate_den_ * pc::kClockHz;
    stepping_ = (den_ >> 64) == 0 && rate_num_ < (std::uint64_t{1} << 30);
    den_d_ = double(den_);
    den_inv_ = 1.0 / den_d_;
  }
  ~FileSource() override { sf_close(f_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  float at(std::uint64_t t) override {
    if (grid_) return sample(slots_.slot(t));
    // position in the file's samples: t x rate / 1193181, split exactly
    unsigned __int128 den = den_;
    std::uint64_t i, rem;
    if (pos_known_ && stepping_ && t >= pos_t_ && t - pos_t_ < (std::uint64_t{1} << 32)) {
      // on from the last read: the same quotient and remainder, mostly
      // without a division
      std::uint64_t d = std::uint64_t(den);
      rem = pos_rem_ + (t - pos_t_) * rate_num_;
      i = pos_i_;
      // a read comes a sample or two on: subtract, and divide only after
      // a longer pause (no branches: one or two is anybody's guess)
      for (int k = 0; k < 2; ++k) {
        std::uint64_t over = rem >= d;
        rem -= d & (0 - over);
        i += over;
      }
      if (rem >= d) {
        std::uint64_t q = rem / d;
        i += q;
        rem -= q * d;
      }
    } else {
      unsigned __int128 num = (unsigned __int128)t * rate_num_;
      if ((num >> 64) == 0 && (den >> 64) == 0) {   // the same quotient without a 128-bit division
        i = std::uint64_t(num) / std::uint64_t(den);
        rem = std::uint64_t(num) % std::uint64_t(den);
      } else {
        i = std::uint64_t(num / den);
        rem = std::uint64_t(num % den);
      }
    }
    pos_known_ = true;
    pos_t_ = t;
    pos_i_ = i;
    pos_rem_ = rem;
    float frac = rounded_fraction(rem, den_d_, den_inv_);
    // both neighbours mostly lie in the block already read
    std::uint64_t k = i - start_;
    bool held = i >= start_ && k + 1 < mono_.size();
    float a = held ? mono_[std::size_t(k)] : sample(i);
    float b = held ? mono_[std::size_t(k) + 1] : sample(i + 1);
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
      if (channels_ == 1) {
        // the mix below for one channel, without its division by 1
        std::size_t at = mono_.size();
        mono_.resize(at + std::size_t(n));
        for (sf_count_t k = 0; k < n; ++k)
          mono_[at + std::size_t(k)] = float(0.0 + double(std::clamp(frames_[std::size_t(k)], -1e6f, 1e6f)));
        continue;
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
  std::uint64_t rate_num_;        // samples a second: rate_num_ / rate_den_
  std::uint64_t rate_den_ = 1;
  int channels_;
  bool seekable_;
  bool grid_ = false;             // one sample per ADC read, as recorded
  DspSlots slots_;
  // the last read's position: t x rate_num_ = pos_i_ x den + pos_rem_
  unsigned __int128 den_ = 1;     // rate_den_ x 1193181
  bool stepping_ = false;         // small enough to step on from the last read in 64 bits
  double den_d_ = 1;              // den_, as the fraction divides by it
  double den_inv_ = 1;
  bool pos_known_ = false;
  std::uint64_t pos_t_ = 0;
  std::uint64_t pos_i_ = 0;
  std::uint64_t pos_rem_ = 0;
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

void WavWriter::comment(const std::string& text) {
  if (f_) sf_set_string(f_, SF_STR_COMMENT, text.c_str());
}

std::uint64_t WavWriter::room() const {
  struct statvfs v {};
  if (!file_.is_open() || fstatvfs(file_.fd(), &v) != 0) return ~std::uint64_t{0};
  return std::uint64_t(v.f_bavail) * std::uint64_t(v.f_frsize);
}

// ---- the RX recording ------------------------------------------------------------

namespace {

constexpr int kRecordRate = int(pc::kClockHz / kDspDivisor);   // 5013, the header's whole hertz
constexpr std::size_t kRecordChunk = 4096;
// Left free on the disk, so that the header and the rename still go through.
constexpr std::uint64_t kRecordSpare = 64 * 1024;

class RecordedSource : public pc::RxSource {
 public:
  RecordedSource(std::shared_ptr<pc::RxSource> inner, std::shared_ptr<RxRecorder> rec)
      : inner_(std::move(inner)), rec_(std::move(rec)) {}
  float at(std::uint64_t t) override {
    float v = inner_ ? inner_->at(t) : 0.0f;
    rec_->sample(t, v);
    return v;
  }

 private:
  std::shared_ptr<pc::RxSource> inner_;
  std::shared_ptr<RxRecorder> rec_;
};

}  // namespace

std::shared_ptr<pc::RxSource> recorded(std::shared_ptr<pc::RxSource> inner, std::shared_ptr<RxRecorder> rec) {
  return std::make_shared<RecordedSource>(std::move(inner), std::move(rec));
}

std::shared_ptr<RxRecorder> RxRecorder::open(const std::string& path, double max_seconds, std::string& error) {
  std::shared_ptr<RxRecorder> r(new RxRecorder(path));
  std::uint64_t most = max_seconds > 0 ? std::uint64_t((max_seconds + 1) * kRecordRate) + 1 : 0;
  if (!r->wav_.open(path, kRecordRate, 1, most, error)) return nullptr;
  r->wav_.comment(exact_rate_comment());
  r->buf_.reserve(kRecordChunk);
  return r;
}

void RxRecorder::put(std::int16_t v) {
  buf_.push_back(v);
  ++n_;
  if (buf_.size() >= kRecordChunk) flush();
}

void RxRecorder::flush() {
  if (buf_.empty() || stopped_) return;
  std::uint64_t bytes = buf_.size() * sizeof(std::int16_t);
  if (wav_.room() < bytes + kRecordSpare) {
    stopped_ = true;
    n_ -= buf_.size();
    buf_.clear();
    std::fprintf(stderr,
                 "hellwave: the disk is full: the RX recording '%s' stops after %.1f s; what was "
                 "recorded is kept\n",
                 path_.c_str(), double(n_) * double(kDspDivisor) / double(pc::kClockHz));
    return;
  }
  wav_.write(buf_.data(), buf_.size());
  buf_.clear();
}

void RxRecorder::sample(std::uint64_t t, float v) {
  if (stopped_ || closed_) return;
  std::uint64_t slot = slots_.slot(t);
  // the pauses between displays, when nobody read the ADC, are silence
  while (n_ < slot && !stopped_) put(0);
  if (stopped_) return;
  if (slot < n_) return;   // a machine whose time went back: nothing to add
  double x = v == v ? std::clamp(double(v), -1.0, 1.0) * 32768.0 : 0.0;
  put(std::int16_t(std::clamp(std::lround(x), -32768L, 32767L)));
}

bool RxRecorder::close() {
  if (closed_) return true;
  closed_ = true;
  flush();
  std::string error;
  if (!wav_.close(error)) {
    std::fprintf(stderr, "hellwave: the RX recording '%s' could not be written: %s\n", path_.c_str(), error.c_str());
    return false;
  }
  return true;
}

void WavWriter::discard() {
  if (f_) sf_close(f_);
  f_ = nullptr;
  file_.discard();
}

}  // namespace host
