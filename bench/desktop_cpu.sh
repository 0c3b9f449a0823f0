#!/usr/bin/env bash
# The desktop's share of one core, on the real clock in a window on a virtual
# X display of its own (Xvfb picks a free number), for two programs side by
# side, their runs interleaved:
#   idle       the text menu waiting for a key, nothing typed
#   waterfall  menu item 2 with N 512 arrayfac 4, hearing tone:1000
# Each run warms up, then the CPU time of all the process's threads (their
# schedstat, in nanoseconds) is read over the measured seconds. Prints, per
# measure: the median with min-max of each program, and the ratio B / A taken
# pair by pair.
#   bench/desktop_cpu.sh [--reps N] [--seconds S] [--tx none|playback] [--only idle|waterfall] A [B]
# A and B are hellwave binaries (B alone is measured when it is the only one).
# SDL plays and captures through its dummy driver unless SDL_AUDIODRIVER says
# otherwise.
set -euo pipefail
. "$(dirname "$0")/../scripts/settings.sh"
reps=5
seconds=25
warm=3
tx=none
only=""
while [ $# -gt 0 ]; do
  case $1 in
    --reps) reps=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --tx) tx=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--reps N] [--seconds S] [--tx none|playback] [--only idle|waterfall] A [B]" >&2; exit 2; }
bins=()
for b in "$@"; do
  [ -x "$b" ] || { echo "no program $b" >&2; exit 2; }
  bins+=("$(cd "$(dirname "$b")" && pwd)/$(basename "$b")")
done
command -v Xvfb >/dev/null || { echo "Xvfb is needed (package xvfb)" >&2; exit 2; }
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

work=$(mktemp -d)
xpid=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# a display of our own: Xvfb writes its number to the pipe once it listens
Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp >"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# cpu_ns PID: nanoseconds on a CPU of all the threads of PID
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# one BIN MEASURE: the share of one core in %, one line into the measure's file
one() {
  local bin=$1 what=$2 dir=$work/run keys=""
  rm -rf "$dir"
  mkdir -p "$dir"
  local n=512 af=4
  hellwave_settings "$n" "$af" >"$dir/DEFAULT.TXT"
  [ "$what" = waterfall ] && keys="2\n"
  (cd "$dir" && exec "$bin" --video sdl --rx tone:1000 --tx "$tx" ${keys:+--keys "$keys"}) >/dev/null 2>&1 &
  pid=$!
  sleep "$warm"
  kill -0 "$pid" 2>/dev/null || { echo "hellwave ended early ($bin)" >&2; exit 1; }
  local c0 c1 t0 t1
  c0=$(cpu_ns $pid)
  t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns $pid)
  t1=$(date +%s%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "$c0 $c1 $t0 $t1" | awk '{ printf "%.4f\n", 100 * ($2 - $1) / ($4 - $3) }'
}

# stats FILE: "median (min-max)"
stats() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f (%.3f-%.3f)", m, v[1], v[NR] }'
}

for what in idle waterfall; do
  [ -n "$only" ] && [ "$only" != "$what" ] && continue
  for k in "${!bins[@]}"; do : >"$work/$what.$k"; done
  for ((r = 0; r < reps; ++r)); do
    for k in "${!bins[@]}"; do
      one "${bins[$k]}" "$what" >>"$work/$what.$k"
      echo "hellwave: $what, program $((k + 1)), run $((r + 1)): $(tail -n 1 "$work/$what.$k") %" >&2
    done
  done
  line="$what: share of one core, %, median (min-max) of $reps runs of ${seconds} s (--tx $tx):"
  for k in "${!bins[@]}"; do line+=" program $((k + 1)) $(stats "$work/$what.$k");"; done
  if [ ${#bins[@]} -eq 2 ]; then
    paste "$work/$what.0" "$work/$what.1" | awk '$1 > 0 { printf "%.6g\n", $2 / $1 }' >"$work/$what.ratio"
    line+=" ratio 2/1 $(stats "$work/$what.ratio")"
  fi
  echo "$line"
done
