#!/usr/bin/env bash
# Hellwave's speed, measured against its peers on this machine; prints one
# table. Builds in release mode in build-bench (installs FFTW and sox with
# apt-get when they are missing), then measures:
#   - one waterfall column (readadc2 + fft + 256 bins drawn) at N = 32..2048
#   - the FFT alone against FFTW's single-precision complex transform
#   - the sampler interrupt, the chained BIOS tick included
#   - the headless waterfall on the virtual clock over a one-hour recording
#     (band noise and tones), against `sox FILE -n spectrogram` of the same hour
#   - MT-Hell TX rendering: seconds of TX audio per second of host time
# Takes a few minutes.
#   bench/run.sh [--quick]     (--quick: shorter Google Benchmark runs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/deps.sh
hellwave_install "${HELLWAVE_PACKAGES[@]}"
hellwave_install libfftw3-dev sox time bc || echo "hellwave: FFTW or sox is missing; their rows stay empty" >&2
min_time=0.5
[ "${1:-}" = --quick ] && min_time=0.1

build=build-bench
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHELLWAVE_BENCH=ON -DHELLWAVE_TESTS=OFF >/dev/null
cmake --build $build --target hellwave hellwave_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- Google Benchmark: columns, FFTs, the sampler --------------------------
echo "hellwave: micro-benchmarks ..." >&2
$build/hellwave_bench --benchmark_filter='BM_SpectrumColumn|BM_Fft|BM_Fftw|BM_SamplerInterrupt' \
  --benchmark_min_time=$min_time --benchmark_format=json 2>/dev/null >"$work/bench.json"
# name -> real time in microseconds (the JSON report has one field a line)
us() {
  awk -v name="$1" '
    /"name":/ { n = $0; sub(/.*"name": "/, "", n); sub(/".*/, "", n) }
    /"real_time":/ { t = $2; sub(/,/, "", t) }
    /"time_unit":/ { u = $2; gsub(/[",]/, "", u)
      if (n == name) {
        if (u == "ns") t /= 1000; else if (u == "ms") t *= 1000; else if (u == "s") t *= 1e6
        printf "%.3f", t; found = 1; exit } }
    END { if (!found) printf "-" }' "$work/bench.json"
}

# ---- whole process: one hour of band noise and tones through the waterfall ---
echo "hellwave: one-hour recording ..." >&2
hour=3600
cd "$work"
# 8000 samples a second, as a receiver's audio is commonly recorded: noise
# limited to the SSB passband, with three steady carriers and a slow sweep
sox -n -r 8000 -b 16 -c 1 hour.wav synth $hour pinknoise sinc 300-2700 vol 1.0 >/dev/null 2>&1 \
  || sox -n -r 8000 -b 16 -c 1 hour.wav synth $hour whitenoise vol 0.2
sox -n -r 8000 -b 16 -c 1 tones.wav synth $hour sine 700 sine 1000 sine 1600 sine 500-2500 remix - vol 0.5 \
  >/dev/null 2>&1 || sox -n -r 8000 -b 16 -c 1 tones.wav synth $hour sine 1000 vol 0.1
sox -m -v 1 hour.wav -v 1 tones.wav -b 16 rec.wav gain -n -6 2>/dev/null
rm -f hour.wav tones.wav
printf '1\r\n1\r\n1\r\n0\r\n512\r\n2.800000\r\n6.000000\r\n0.000100\r\n0.000000\r\n1\r\nK1ABC\r\n1\r\n0\r\n' >DEFAULT.TXT
now() { date +%s.%N; }
t0=$(now)
/usr/bin/time -f '%M' -o rss.txt "$root/$build/hellwave" --video headless --rx rec.wav --start-time 12:00:00 \
  --max-seconds $((hour + 60)) --keys "2\n<WAIT ${hour}s><F10><ESC><WAIT 1s>8\n" >/dev/null
t1=$(now)
[ -f FS0.PIX ] || { echo "hellwave: the waterfall saved no picture" >&2; exit 1; }
wf_s=$(echo "$t1 - $t0" | bc -l)
wf_mb=$(awk '{ v = $1 } END { printf "%.1f", v / 1024 }' rss.txt)
# sox as it comes (an 800-column picture of the hour), and with our
# waterfall's geometry: a 512-point DFT (257 rows) and one column for each
# of ours (512 samples at 5013.4 a second: 9.79 columns a second)
t0=$(now)
sox rec.wav -n spectrogram -o sox_default.png
t1=$(now)
soxd_s=$(echo "$t1 - $t0" | bc -l)
t0=$(now)
/usr/bin/time -f '%M' -o sox_rss.txt sox rec.wav -n spectrogram -X 9.79 -y 257 -o sox.png
t1=$(now)
sox_s=$(echo "$t1 - $t0" | bc -l)
sox_mb=$(awk '{ v = $1 } END { printf "%.1f", v / 1024 }' sox_rss.txt)

# ---- MT-Hell at its fast speed, ten minutes typed -----------------------------
echo "hellwave: MT-Hell transmission ..." >&2
tx=600
keys="5\n"
for ((i = 0; i < tx / 10; ++i)); do keys+="CQ CQ DE K1ABC K1ABC PSE K <WAIT 10s>"; done
t0=$(now)
/usr/bin/time -f '%M' -o tx_rss.txt "$root/$build/hellwave" --video headless --tx tx.wav --max-seconds $tx \
  --keys "$keys" >/dev/null 2>&1 || [ $? -eq 124 ]
t1=$(now)
tx_s=$(echo "$t1 - $t0" | bc -l)
tx_audio=$(soxi -D tx.wav 2>/dev/null || echo $tx)
cd "$root"

# ---- the table -------------------------------------------------------------
r() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
echo
echo "| measure | N | Hellwave | peer | ratio (Hellwave / peer) | goal |"
echo "|---|---|---|---|---|---|"
for n in 32 64 128 256 512 1024 2048; do
  lin=$(us "BM_SpectrumColumn/N:$n/log:0")
  lg=$(us "BM_SpectrumColumn/N:$n/log:1")
  goal=""
  [ $n = 2048 ] && goal="< 50 us"
  echo "| waterfall column, linear / log (readadc2 + fft + 256 bins drawn) | $n | $lin / $lg us | | | $goal |"
done
for n in 32 64 128 256 512 1024 2048; do
  ours=$(us "BM_Fft/$n")
  peer=$(us "BM_Fftw/$n")
  echo "| FFT alone (fft(): window and transform) vs FFTW fftwf_plan_dft_1d (complex, single, FFTW_MEASURE) | $n | $ours us | $peer us | $(r "$ours" "$peer") | |"
done
echo "| sampler interrupt with the chained BIOS tick (demo source) | | $(us BM_SamplerInterruptDemo) us | | | < 1 us |"
echo "| sampler interrupt with the chained BIOS tick (silence) | | $(us BM_SamplerInterruptSilence) us | | | < 1 us |"
printf '| headless waterfall on the virtual clock, one hour of 8 kHz band noise and tones (wall time, x real time, peak memory) | 512 | %.2f s, %.0f x, %s MB | `sox FILE -n spectrogram -X 9.79 -y 257` (same DFT size and columns): %.2f s, %.0f x, %s MB | %s | >= 500 x, < 64 MB |\n' \
  "$wf_s" "$(echo "$hour / $wf_s" | bc -l)" "$wf_mb" "$sox_s" "$(echo "$hour / $sox_s" | bc -l)" "$sox_mb" "$(r "$wf_s" "$sox_s")"
printf '| the same hour against `sox FILE -n spectrogram` as it comes (800 columns) | | %.2f s | %.2f s | %s | |\n' \
  "$wf_s" "$soxd_s" "$(r "$wf_s" "$soxd_s")"
printf '| MT-Hell TX rendering at the fast speed (s of TX audio per s of host time) | | %.0f s/s (%.0f s in %.2f s) | | | |\n' \
  "$(echo "$tx_audio / $tx_s" | bc -l)" "$tx_audio" "$tx_s"
echo
echo "Machine: $(lscpu | awk -F: '/Model name/ { gsub(/^ +/, "", $2); print $2; exit }'), $(nproc) CPUs; $(uname -sr)"
