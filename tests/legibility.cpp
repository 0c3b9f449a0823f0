/*
 * Measures how much of a transmission survives being drawn on the waterfall. Transmitting runs one
 * emulated machine and records its audio and the machine time at which each character starts;
 * receiving runs a second machine that hears that audio as its input. Each waterfall column is
 * read back from screen memory as soon as it is drawn, then the colours are averaged over the time
 * slot and tone band of each dot. The resulting 25 dots are matched against the font, and a score
 * counts the cells that come out as themselves. The receiver settings are globals, so they must be
 * set before the waterfall starts.
 */
#include "tests/legibility.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "hw/fm.h"
#include "hw/sb.h"
#include "hw/timer.h"
#include "platform/graphics.h"
#include "platform/pc/machine.h"
#include "platform/pc/txmix.h"
#include "platform/pc/vga.h"
#include "receive/fft.h"
#include "receive/panel.h"
#include "receive/waterfall.h"
#include "screen/setup.h"
#include "settings/settings.h"
#include "tests/helpers.h"
#include "transmit/hell.h"

namespace legibility {

namespace {

constexpr double kTxRate = 49716;                       // the FM chip's samples a second
constexpr std::uint64_t kDivisor = 238;                 // the sampler's timer divisor
constexpr double kRxRate = double(pc::kClockHz) / kDivisor;
// Both tables are indexed by speed, which counts from 1, so entry 0 is a filler. Speed 1 puts its
// five rows at 850, 890, 930, 970 and 1010 Hz.
constexpr int kColumnMs[4] = {0, 80, 200, 500};
constexpr int kStepHz[4] = {0, 40, 20, 10};

class Memory : public pc::AudioSink {
 public:
  // Holds only a reference, so the vector must outlive the machine that writes to it.
  explicit Memory(std::vector<std::int16_t>& out) : out_(out) {}
  void write(const std::int16_t* s, std::size_t n) override { out_.insert(out_.end(), s, s + n); }
  void close() override {}

 private:
  std::vector<std::int16_t>& out_;
};

// The TX audio as the card's input hears it: scaled, interpolated at the
// sample's machine time, with noise drawn afresh for every reading.
class Loopback : public pc::RxSource {
 public:
  Loopback(const std::vector<std::int16_t>& a, double gain, double sigma, std::uint32_t seed)
      : a_(a), gain_(gain), sigma_(sigma), rng_(seed) {}
  float at(std::uint64_t t) override {
    double pos = double(t) * kTxRate / double(pc::kClockHz);
    auto i = std::size_t(pos);
    double x = 0;
    // Past the end of the recording the signal is zero and only the noise is left.
    if (i + 1 < a_.size()) x = (a_[i] + (a_[i + 1] - a_[i]) * (pos - double(i))) / 32768.0;
    x = gain_ * x + (sigma_ > 0 ? sigma_ * gauss() : 0.0);
    return float(std::clamp(x, -1.0, 0.99997));
  }

 private:
  // Box-Muller on the 32-bit Mersenne Twister, the same numbers everywhere
  double gauss() {
    if (have_) {
      have_ = false;
      return spare_;
    }
    // The added 1 keeps u1 above zero, as the logarithm of 0 would be infinite.
    double u1 = (double(rng_()) + 1.0) / 4294967297.0, u2 = double(rng_()) / 4294967296.0;
    double r = std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(2 * M_PI * u2);
    have_ = true;
    return r * std::cos(2 * M_PI * u2);
  }
  const std::vector<std::int16_t>& a_;
  double gain_, sigma_;
  std::mt19937 rng_;
  bool have_ = false;
  double spare_ = 0;
};

int glyph_of(char c) {
  for (int i = 0; i < 43; ++i)
    if (vocab[i] == c) return i;
  return -1;
}

// Pearson correlation of the dot intensities with a glyph's dots.
double likeness(const std::array<double, 25>& m, int g) {
  double mm = 0, gm = 0;
  std::array<double, 25> t{};
  for (int j = 0; j < 5; ++j)
    for (int r = 0; r < 5; ++r) t[std::size_t(r * 5 + j)] = (hellet[g][j + 1] >> r) & 1;
  for (int k = 0; k < 25; ++k) mm += m[std::size_t(k)], gm += t[std::size_t(k)];
  mm /= 25, gm /= 25;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t k = 0; k < 25; ++k) {
    sxy += (m[k] - mm) * (t[k] - gm);
    sxx += (m[k] - mm) * (m[k] - mm);
    syy += (t[k] - gm) * (t[k] - gm);
  }
  // A flat cell or glyph has no correlation; -2 ranks it below every real value, which starts at
  // -1.
  return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : -2;
}

// Two entries of the font may share their dots, and no reader could tell them apart, so either
// counts as right.
bool same_glyph(int a, int b) {
  for (int j = 1; j <= 5; ++j)
    if ((hellet[a][j] & 31) != (hellet[b][j] & 31)) return false;
  return true;
}

struct Column {
  std::uint64_t centre;            // machine time of the frame's middle
  std::array<std::int8_t, 256> bin;  // colour of each bin drawn; -1 off the screen
};

}  // namespace

std::string describe(const Setting& s) {
  static const char* w[] = {"", "none", "Hanning", "Blackman-Harris"};
  char b[128];
  std::snprintf(b, sizeof b, "N %d, %s, array factor %d, log background %.1f", s.nsamples, w[s.windowtype],
                s.arrayfac, double(s.logbg));
  return b;
}

Sent transmit(const std::string& text, int speed) {
  Sent sent;
  sent.text = text;
  sent.speed = speed;
  pc::Config cfg;
  cfg.tx = std::make_shared<Memory>(sent.audio);
  testing_hw::TestMachine tm(cfg);
  pc::Machine& m = tm.m();
  initdsp();
  fm_setup();
  mixerwrite(0x34, 0xD0);   // the start-up's FM and master levels, -10 dB
  mixerwrite(0x35, 0xD0);
  mixerwrite(0x30, 0xD0);
  mixerwrite(0x31, 0xD0);
  delay(1000);
  for (char c : text) {
    // Taken before the character is sent, since receive finds the dot columns by their distance
    // from this time.
    sent.start.push_back(m.now());
    mthellsend(std::int16_t(std::toupper(static_cast<unsigned char>(c))), std::int16_t(speed));
  }
  delay(1000);
  m.tx()->finish(m.now());
  int peak = 0;
  for (std::int16_t v : sent.audio) peak = std::max(peak, std::abs(int(v)));
  // receive divides by this peak to bring the tone to its own level, whatever the mixer settings
  // made of it.
  sent.tone_amplitude = peak / 32768.0;
  return sent;
}

Score receive(const Sent& sent, const Setting& s, bool noisy, std::uint32_t seed) {
  const double level = 0.1;                                   // the keyed tone's amplitude
  // The tone's power is 0.1 * 0.1 / 2 = 0.005; ten times that is 0.05, so sigma is about 0.224.
  const double sigma = noisy ? std::sqrt(level * level / 2 * 10) : 0;   // -10 dB in 2.5 kHz
  pc::Config cfg;
  cfg.rx = std::make_shared<Loopback>(sent.audio, level / sent.tone_amplitude, sigma, seed);
  testing_hw::TestMachine tm(cfg);
  pc::Machine& m = tm.m();
  testing_hw::builtin_settings("G4XYZ");
  nsamples = std::int16_t(s.nsamples);
  windowtype = std::int16_t(s.windowtype);
  arrayfac = std::int16_t(s.arrayfac);
  lg = 1;
  logbg = s.logbg;
  logslope = s.logslope;
  dispupdown = 0;
  // bins botty .. botty + 255 must reach 1010 Hz
  botty = std::int16_t(s.nsamples >= 2048 ? 256 : 1);
  savefoursettings();
  initdsp();

  // the waterfall's start, then its columns one by one
  reset_fft();
  basesamplerate = 5000;
  GRABTIMER();
  // 5000 is the rate asked for, but the divisor of 238 gives about 5013, so bins are placed by
  // kRxRate.
  SETTIMERHANDLER(0, 5000, sampler);
  setupgraph();
  printsettings();
  const int dello = kColumnMs[sent.speed];
  const std::uint64_t end = sent.start.back() + pc::ms_to_clocks(std::uint64_t(7 * dello) + 1000);
  // Short frames have fewer bins, so each takes more screen rows: N 256 has 128 bins of 2 rows
  // each.
  const int step1 = s.nsamples >= 512 ? 1 : 256 / (s.nsamples / 2);
  std::vector<Column> cols;
  for (int x = 0; m.now() < end; x = (x + 1) % 580) {
    spectrumcolumn(x);
    Column c;
    // The frame has just ended, so its middle lies half a frame back: for N 512, 256 samples or
    // about 51 ms.
    c.centre = m.now() - std::uint64_t(s.nsamples / 2) * kDivisor;
    for (int b = 0; b < 256; ++b) {
      // Bin 0 is on row 256 and higher bins go up. With 2 rows a bin, bin 128 reaches row 0 and
      // later ones are off the screen.
      int y = 256 - b * step1;
      c.bin[std::size_t(b)] = std::int8_t(y >= 0 ? m.vga()->pixel(x, y) : -1);
    }
    cols.push_back(c);
  }
  RESETTIMER();
  closegraph();

  // each glyph cell: the mean colour of each dot's time slot and tone band
  Score score;
  const double hz_per_bin = kRxRate / s.nsamples;
  // the rows' tones as the chip plays them, a little below the nominal
  double played[5];
  for (int r = 0; r < 5; ++r) {
    std::uint16_t bf = fm_get_block_fnum(std::int16_t(850 + r * kStepHz[sent.speed]));
    // The low ten bits are the frequency number and the bits above them the block: number 560 in
    // block 5 plays 849.6 Hz.
    played[r] = double(bf & 1023) * double(1 << (bf >> 10)) * kTxRate / 1048576.0;
  }
  for (std::size_t k = 0; k < sent.text.size(); ++k) {
    int g = glyph_of(char(std::toupper(static_cast<unsigned char>(sent.text[k]))));
    // Characters without a glyph, such as the space, are not counted as cells.
    if (g < 0) continue;
    ++score.cells;
    std::array<double, 25> dots{};
    bool readable = true;
    for (int j = 1; j <= 5 && readable; ++j) {
      // Dot column j begins j column times after the character does: at speed 1, column 1 lasts
      // from 80 to 160 ms.
      std::uint64_t from = sent.start[k] + pc::ms_to_clocks(std::uint64_t(j * dello));
      std::uint64_t to = from + pc::ms_to_clocks(std::uint64_t(dello));
      std::vector<std::size_t> in_slot;
      std::size_t nearest = 0;
      for (std::size_t c = 0; c < cols.size(); ++c) {
        if (cols[c].centre >= from && cols[c].centre < to) in_slot.push_back(c);
        auto d = [&](std::size_t i) { return std::llabs(std::int64_t(cols[i].centre) - std::int64_t((from + to) / 2)); };
        if (d(c) < d(nearest)) nearest = c;
      }
      // When columns are drawn more slowly than dots are sent, a slot may hold no centre; the
      // closest column then stands for it.
      if (in_slot.empty()) in_slot.push_back(nearest);
      for (int r = 0; r < 5; ++r) {
        // the row's band reaches half way to its neighbours' tones
        double f = played[r];
        double below = r > 0 ? (played[r] - played[r - 1]) / 2 : (played[1] - played[0]) / 2;
        double above = r < 4 ? (played[r + 1] - played[r]) / 2 : (played[4] - played[3]) / 2;
        int lo = int(std::ceil((f - below) / hz_per_bin)), hi = int(std::floor((f + above) / hz_per_bin));
        // A band narrower than a bin may hold none: at speed 3 with N 256, 845 to 855 Hz gives lo
        // 44 and hi 43, so the nearest bin, 43, is used.
        if (lo > hi) lo = hi = int(std::lround(f / hz_per_bin));
        double sum = 0;
        int n = 0;
        for (int fi = lo; fi <= hi; ++fi) {
          // Turns an FFT bin into an index in Column::bin: with botty 256, bin 412 is entry 157.
          int b = fi - (botty - 1);
          for (std::size_t c : in_slot) {
            int v = b >= 0 && b < 256 ? cols[c].bin[std::size_t(b)] : -1;
            // One dot off the screen spoils the whole cell, which still counts as sent but not as
            // read.
            if (v < 0) readable = false;
            sum += v, ++n;
          }
        }
        dots[std::size_t(r * 5 + (j - 1))] = n ? sum / n : 0;
      }
    }
    if (!readable) continue;
    int best = -1;
    double best_l = -3;
    for (int h = 0; h < 43; ++h) {
      double l = likeness(dots, h);
      if (l > best_l) best_l = l, best = h;
    }
    // A cell of even colour scores -2 against every glyph, so the last test keeps it from matching
    // by default.
    if (best >= 0 && same_glyph(best, g) && best_l > -2) ++score.right;
  }
  return score;
}

}  // namespace legibility
