#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, ASan, UBSan) in build-fuzz and
# runs each for a bounded time on its corpus: the seeds committed under
# tests/fuzz/corpus/NAME, and what the runs found under tests/fuzz/work/NAME.
#   tests/fuzz/run.sh [SECONDS_EACH]      (default 11)
# A failing input is kept in tests/fuzz/work/crashes/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
seconds=${1:-${HELLWAVE_FUZZ_SECONDS:-11}}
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
  echo "hellwave: fuzzing $t for ${seconds} s"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 \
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
