#!/usr/bin/env bash
# bench/legibility.sh [BUILD_DIR]: measures how many glyph cells of our own
# MT-Hell read right on the waterfall for every receiver setting of the grid
# (N, window, array factor, log background), at each speed, without noise
# and with white noise 10 dB above the tone in 2.5 kHz (five seeds); prints
# the best of each speed and README's table. About a minute on 15 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target hellwave_tests >/dev/null
"$build/hellwave_tests" --gtest_also_run_disabled_tests \
  --gtest_filter='Legibility.DISABLED_MeasureEverySetting' | grep -v '^\['
