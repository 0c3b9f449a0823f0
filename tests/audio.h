// Reading audio files in the tests, and a single-tone detector.
#pragma once

#include <string>
#include <vector>

namespace testing_hw {

struct Audio {
  int rate = 0;
  std::vector<float> samples;   // mono, in [-1, 1)
};

// Reads a file through libsndfile (channels mixed to mono); empty on failure.
Audio read_audio(const std::string& path);

// Writes a mono 16-bit WAV.
bool write_wav(const std::string& path, int rate, const std::vector<float>& samples);

// Power of frequency `hz` in samples [first, first + n), Goertzel, normalised
// so that a full-scale sine gives about 0.25.
double tone_power(const Audio& a, double hz, std::size_t first, std::size_t n);

// Frequency of the strongest zero-crossing rate in [first, first + n): the
// mean period between rising zero crossings, interpolated.
double zero_crossing_hz(const Audio& a, std::size_t first, std::size_t n);

}  // namespace testing_hw
