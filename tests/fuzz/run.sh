#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, ASan, UBSan) in build-fuzz and
# runs each for a bounded time on its corpus: the seeds committed under
# tests/fuzz/corpus/NAME, and what the runs found under tests/fuzz/work/NAME.
#   tests/fuzz/run.sh [SECONDS_EACH]
# Without SECONDS_EACH each fuzzer makes a fixed number of runs from a fixed
# seed (about ten seconds each here), so ./test.sh gives the same verdict
# every time; with it, each runs that long from a random seed.
# A failing input is kept in tests/fuzz/work/crashes/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${1:-${HELLWAVE_FUZZ_SECONDS:-}}
declare -A runs=([settings]=4000 [showpix]=250 [keyscript]=400000 [scan]=35000)
if ! command -v clang++-14 >/dev/null 2>&1 || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "hellwave: clang-14 with libFuzzer (clang, libclang-rt-14-dev) is missing; the fuzzers skipped" >&2
  exit 0
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHELLWAVE_FUZZ=ON -DHELLWAVE_SANITIZE=ON -DHELLWAVE_TESTS=OFF >/dev/null
targets=(settings showpix keyscript scan)
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"
mkdir -p tests/fuzz/work/crashes
failed=()
for t in "${targets[@]}"; do
  mkdir -p "tests/fuzz/work/$t"
  log="tests/fuzz/work/$t.log"
  if [ -n "$seconds" ]; then
    bound=(-max_total_time="$seconds")
    echo "hellwave: fuzzing $t for ${seconds} s"
  else
    # a fixed seed and count; the time bound only guards a slow machine
    bound=(-seed=1 -runs="${runs[$t]}" -max_total_time=40)
    echo "hellwave: fuzzing $t, ${runs[$t]} runs"
  fi
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$t" "${bound[@]}" -max_len=8192 -rss_limit_mb=2048 \
      -timeout=20 -print_final_stats=0 -artifact_prefix="$root/tests/fuzz/work/crashes/$t-" \
      "$root/tests/fuzz/work/$t" "$root/tests/fuzz/corpus/$t" </dev/null >"$log" 2>&1; then
    grep -E "hellwave fuzz:|runtime error|ERROR:|SUMMARY|Test unit written" "$log" >&2 || tail -20 "$log" >&2
    failed+=("$t")
  else
    grep -E "^Done" "$log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "hellwave: fuzzers failed: ${failed[*]} (logs in tests/fuzz/work/)" >&2
  exit 1
fi
echo "hellwave: fuzzers passed"
