#!/usr/bin/env bash
# The full soak: 8 hours of machine time of the waterfall on the demo signal
# with F10 every 30 minutes (ten pictures, then FS9.PIX replaced), and a
# 1-hour MT-Hell transmission into a WAV; every picture and the WAV whole,
# the time of day within one second of machine time, memory flat.
# ./test.sh runs the same tests shortened.
#   bench/soak.sh [HOURS]      (default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-8}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHELLWAVE_BENCH=ON -DHELLWAVE_TESTS=ON >/dev/null
cmake --build build-bench --target hellwave hellwave_tests
export HELLWAVE_SOAK_MINUTES=$((hours * 60))
export HELLWAVE_SOAK_F10_SECONDS=1800
export HELLWAVE_SOAK_TX_SECONDS=3600
[ "$hours" -lt 6 ] && export HELLWAVE_SOAK_F10_SECONDS=$((hours * 3600 / 12))
exec build-bench/hellwave_tests --gtest_filter='Soak.*'
