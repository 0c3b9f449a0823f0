/*
 * Moves sound between files and float samples through libsndfile, and measures a stretch of
 * samples: the power at one frequency, or the frequency itself from its rising zero crossings.
 */
#include "tests/audio.h"

#include <sndfile.h>

#include <cmath>

namespace testing_hw {

Audio read_audio(const std::string& path) {
  Audio a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return a;
  std::vector<float> buf(std::size_t(info.frames) * std::size_t(info.channels));
  sf_count_t got = sf_readf_float(f, buf.data(), info.frames);
  sf_close(f);
  a.rate = info.samplerate;
  // Only the frames actually read are kept, which may be fewer than the header states.
  a.samples.resize(std::size_t(got));
  for (sf_count_t i = 0; i < got; ++i) {
    float s = 0;
    for (int c = 0; c < info.channels; ++c) s += buf[std::size_t(i) * std::size_t(info.channels) + std::size_t(c)];
    a.samples[std::size_t(i)] = s / float(info.channels);
  }
  return a;
}

bool write_wav(const std::string& path, int rate, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
  return sf_close(f) == 0;
}

double tone_power(const Audio& a, double hz, std::size_t first, std::size_t n) {
  if (first >= a.samples.size()) return 0;
  // A window past the end is shortened, and the power is normalised by the shortened n.
  if (first + n > a.samples.size()) n = a.samples.size() - first;
  double w = 2 * M_PI * hz / a.rate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double s = a.samples[first + i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // The squared magnitude at hz comes from the last two filter states alone.
  double p = s1 * s1 + s2 * s2 - c * s1 * s2;
  return n ? p / (double(n) * double(n)) : 0;
}

double zero_crossing_hz(const Audio& a, std::size_t first, std::size_t n) {
  if (first + n > a.samples.size()) n = a.samples.size() - first;
  double firstx = -1, lastx = -1;
  int crossings = 0;
  for (std::size_t i = first + 1; i < first + n; ++i) {
    float p = a.samples[i - 1], q = a.samples[i];
    if (p < 0 && q >= 0) {
      // The test above keeps q - p positive; p = -1, q = 3 puts the crossing at i - 0.75.
      double x = double(i - 1) + double(-p) / double(q - p);
      // The first crossing only opens the span, so crossings counts whole periods and a lone
      // crossing returns 0.
      if (firstx < 0) firstx = x;
      else ++crossings;
      lastx = x;
    }
  }
  if (crossings == 0) return 0;
  return crossings * double(a.rate) / (lastx - firstx);
}

}  // namespace testing_hw
