// MT-Hell read off the waterfall: the receiver settings README recommends
// for each speed keep our own transmission legible on the loopback, with and
// without noise. DISABLED_MeasureEverySetting is the measurement behind
// them (bench/legibility.sh runs it).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/helpers.h"
#include "tests/legibility.h"

using namespace testing_hw;
using legibility::Setting;

namespace {

// The best setting of each speed, as the measurement found it, and the
// shares it measured with the first noise seed.
struct Best {
  int speed;
  Setting s;
  double clean, noisy;
};
const Best kBest[] = {
    {1, {512, 2, 4, 9.0f}, 1.0, 0.80},
    {2, {1024, 2, 4, 10.0f}, 1.0, 1.0},
    {3, {2048, 1, 2, 8.0f}, 1.0, 1.0},
};

}  // namespace

TEST(Legibility, BestSettingOfEachSpeedReadsOnTheLoopback) {
  ScratchDir d;
  WorkingDir w(d);
  for (const Best& b : kBest) {
    auto sent = legibility::transmit(legibility::kText, b.speed);
    auto clean = legibility::receive(sent, b.s, false), noisy = legibility::receive(sent, b.s, true, 1);
    std::string name = "speed " + std::to_string(b.speed) + ", " + legibility::describe(b.s);
    EXPECT_EQ(clean.cells, 20) << name;
    // every glyph without noise; with it, no worse than the measurement by
    // more than a glyph
    EXPECT_EQ(clean.right, clean.cells) << name;
    EXPECT_GE(noisy.share(), b.noisy - 0.051) << name << ": " << noisy.right << " of " << noisy.cells;
  }
}

// Every setting of the grid, each speed, without noise and with five noise
// seeds; prints each speed's best settings and the README's table.
TEST(Legibility, DISABLED_MeasureEverySetting) {
  ScratchDir d;
  std::vector<Setting> grid;
  for (int n : {256, 512, 1024, 2048})
    for (int wt : {1, 2, 3})
      for (int af : {1, 2, 3, 4})
        for (float bg : {7.0f, 8.0f, 9.0f, 10.0f, 11.0f}) grid.push_back({n, wt, af, bg});
  const int seeds = 5;
  long workers = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("| speed | N | window | array factor | log background | clean | noisy (-10 dB in 2.5 kHz) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::vector<std::string> readme;
  for (int speed : {1, 2, 3}) {
    auto sent = legibility::transmit(legibility::kText, speed);
    // a process a worker: the machine and the settings are the process's own
    std::vector<pid_t> pids;
    for (long wk = 0; wk < workers; ++wk) {
      pid_t pid = ::fork();
      if (pid == 0) {
        auto dir = d.path() / ("w" + std::to_string(wk));
        std::filesystem::create_directory(dir);
        std::filesystem::current_path(dir);
        std::ofstream out("result.txt");
        for (std::size_t i = std::size_t(wk); i < grid.size(); i += std::size_t(workers)) {
          auto c = legibility::receive(sent, grid[i], false);
          int nr = 0, nc = 0, first = 0;
          for (int seed = 1; seed <= seeds; ++seed) {
            auto n = legibility::receive(sent, grid[i], true, std::uint32_t(seed));
            nr += n.right, nc += n.cells;
            if (seed == 1) first = n.right;
          }
          out << i << ' ' << c.right << ' ' << c.cells << ' ' << nr << ' ' << nc << ' ' << first << '\n';
        }
        out.close();
        ::_exit(0);
      }
      pids.push_back(pid);
    }
    for (pid_t p : pids) ::waitpid(p, nullptr, 0);
    std::vector<double> clean(grid.size(), -1), noisy(grid.size(), -1), first(grid.size(), -1);
    for (long wk = 0; wk < workers; ++wk) {
      std::ifstream in(d.path() / ("w" + std::to_string(wk)) / "result.txt");
      std::size_t i;
      int cr, cc, nr, nc, f;
      while (in >> i >> cr >> cc >> nr >> nc >> f)
        clean[i] = double(cr) / cc, noisy[i] = double(nr) / nc, first[i] = double(f) / cc;
    }
    for (std::size_t i = 0; i < grid.size(); ++i) ASSERT_GE(clean[i], 0) << "setting " << i << " not measured";
    // best: every glyph read without noise, then the most with it; among
    // equals the one whose neighbouring backgrounds read best too, since the
    // operator sets the background by eye
    auto robust = [&](std::size_t i) {
      double sum = 0;
      for (std::size_t j = 0; j < grid.size(); ++j)
        if (grid[j].nsamples == grid[i].nsamples && grid[j].windowtype == grid[i].windowtype &&
            grid[j].arrayfac == grid[i].arrayfac && std::abs(grid[j].logbg - grid[i].logbg) <= 1.01f)
          sum += noisy[j] + clean[j];
      return sum;
    };
    std::vector<std::size_t> order(grid.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      bool ca = clean[a] == 1, cb = clean[b] == 1;
      if (ca != cb) return ca;
      if (noisy[a] != noisy[b]) return noisy[a] > noisy[b];
      if (clean[a] != clean[b]) return clean[a] > clean[b];
      return robust(a) > robust(b);
    });
    static const char* wn[] = {"", "none", "Hanning", "Blackman-Harris"};
    auto row = [&](std::size_t i) {
      char b[200];
      std::snprintf(b, sizeof b, "| %d | %d | %s | %d | %.1f | %.0f %% | %.0f %% |", speed, grid[i].nsamples,
                    wn[grid[i].windowtype], grid[i].arrayfac, double(grid[i].logbg), 100 * clean[i], 100 * noisy[i]);
      return std::string(b);
    };
    for (int k = 0; k < 8; ++k) std::printf("%s\n", row(order[std::size_t(k)]).c_str());
    // the best of each N, to show what the frame length does
    for (int n : {256, 512, 1024, 2048})
      for (std::size_t i : order)
        if (grid[i].nsamples == n) {
          std::printf("%s  best with N %d\n", row(i).c_str(), n);
          break;
        }
    readme.push_back(row(order[0]) + "  (seed 1 alone: " + std::to_string(int(std::lround(100 * first[order[0]]))) + " %)");
  }
  std::printf("\nREADME:\n");
  for (auto& r : readme) std::printf("%s\n", r.c_str());
}
