#!/bin/sh
# Whole-process speed of the headless waterfall on the virtual clock: one
# hour of recording through menu item 2. Goal: at least 500 times faster
# than real time, with a peak resident size under 64 MB.
#
#   bench/waterfall_speed.sh [BUILD_DIR] [NSAMPLES] [ARRAYFAC]
#
# The recording is made with sox: a tone sweeping slowly from 580 to 620 Hz,
# at 2500 samples a second (the machine resamples it to the receive rate;
# the file source holds the whole recording in memory as floats). A second
# run with the built-in tone source shows the program's own peak alone.
set -eu

build=${1:-build}
nsamples=${2:-512}
arrayfac=${3:-1}
seconds=3600
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/settings.sh"
bin=$root/$build/hellwave
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }
command -v sox >/dev/null || { echo "sox is needed for the recording" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

sox -n -r 2500 -b 16 -c 1 hour.wav synth $seconds sine 580-620 vol 0.5
hellwave_settings "$nsamples" "$arrayfac" > DEFAULT.TXT

# one run: the seconds it took and the peak resident size in kB
run() {
  rm -f FS0.PIX
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o rss.txt "$bin" --video headless --rx "$1" --start-time 12:00:00 \
    --max-seconds $((seconds + 60)) --keys "2\n<WAIT ${seconds}s><F10><ESC><WAIT 1s>8\n" > /dev/null
  end=$(date +%s.%N)
  [ -f FS0.PIX ] || { echo "no picture was saved" >&2; exit 1; }
  echo "$(echo "$end - $start" | bc) $(tail -n 1 rss.txt)"
}

report() {
  awk -v what="$1" -v t="$2" -v rss="$3" -v secs=$seconds -v n="$nsamples" -v a="$arrayfac" 'BEGIN {
    printf "%s, N %d, array factor %d: %d s of signal in %.2f s: %.0f times real time (goal 500); peak %.1f MB (goal 64)\n",
           what, n, a, secs, t, secs / t, rss / 1024
    exit (secs / t >= 500 && rss / 1024 < 64) ? 0 : 1
  }'
}

status=0
report "one-hour recording" $(run hour.wav) || status=1
report "built-in tone" $(run tone:600) || status=1
exit $status
