#!/usr/bin/env bash
# Builds Hellwave and runs every test: the normal build, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the release
# build's outputs against the normal build's.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
hellwave_install "${HELLWAVE_PACKAGES[@]}"
hellwave_install "${HELLWAVE_TEST_PACKAGES[@]}" || echo "hellwave: some test tools are missing; those tests will say they skipped" >&2
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
# The tests that keep time with the host run after the rest, three at a time.
ctest --test-dir build --output-on-failure -j "$jobs" -LE realtime
ctest --test-dir build --output-on-failure -j 3 -L realtime

if [ "${HELLWAVE_NO_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHELLWAVE_SANITIZE=ON >/dev/null
  cmake --build build-asan
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'nosanitize|realtime'
  ctest --test-dir build-asan --output-on-failure -j 3 -L realtime -LE nosanitize
fi

# The release build (link-time optimised, compiled from its profile) gives
# the same outputs, bit for bit.
if [ "${HELLWAVE_NO_RELEASE:-0}" != 1 ]; then
  tests/release_test.sh build build-release
fi

# Fuzzers (libFuzzer with ASan and UBSan, clang only): a fixed seed and number
# of runs each, about ten seconds here.
if [ "${HELLWAVE_NO_FUZZ:-0}" != 1 ]; then
  tests/fuzz/run.sh
fi
echo "hellwave: all tests passed"
