#!/usr/bin/env bash
# Hellwave's speed against its peers on this machine, printed as one table.
# Builds in release mode in build-bench (installs FFTW, sox and jq with
# apt-get when they are missing), then measures, each pair interleaved
# (ours, peer, ours, peer, ...) and quoted as the median with min-max:
#   - one waterfall column (readadc2 + fft + 256 bins drawn) at N = 32..2048
#   - the FFT alone against FFTW's single-precision complex transform
#     (bench/fft_vs_fftw.cpp, rounds interleaved in one process)
#   - the sampler interrupt, the chained BIOS tick included, for each source
#   - the headless waterfall on the virtual clock over a one-hour recording
#     (band noise and tones) at N 512 arrayfac 1 and N 2048 arrayfac 4,
#     against `sox FILE -n spectrogram` with the same DFT size and as many
#     columns (both stay under sox's cap of 200,000 columns)
#   - MT-Hell TX rendering: seconds of TX audio per second of host time
#   - key-on jitter of the ident on the real clock with each TX sink (the
#     playback one through a private PulseAudio null sink, when installed)
#   - peak memory of a run with a key script of 1 MB
#   - the desktop's share of one core at the idle menu and in the waterfall,
#     in a window on a virtual display (bench/desktop_cpu.sh)
# The ratio of a pair is ours / peer, taken run by run: its median and
# min-max. Takes about ten minutes (--quick: three pairs, short runs).
#   bench/run.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/deps.sh
. scripts/settings.sh
hellwave_install "${HELLWAVE_PACKAGES[@]}"
hellwave_install libfftw3-dev sox time bc jq xvfb || echo "hellwave: FFTW, sox, jq or Xvfb is missing; their rows stay empty" >&2
reps=7
min_time=0.3
if [ "${1:-}" = --quick ]; then
  reps=3
  min_time=0.1
fi

build=build-bench
cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DHELLWAVE_BENCH=ON -DHELLWAVE_TESTS=OFF >/dev/null
cmake --build $build --target hellwave hellwave_bench hellwave_keyon_jitter >/dev/null
cmake --build $build --target hellwave_fft_bench >/dev/null 2>&1 || echo "hellwave: no FFT benchmark (FFTW missing)" >&2
bin=$root/$build/hellwave
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- figures: one file of numbers a line per measure -------------------------
# summary FILE: "median min max" of the numbers in FILE
summary() {
  [ -f "$1" ] || : >"$1"
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}
# fmt FILE DIGITS: "median (min-max)"
fmt() {
  summary "$1" | awk -v d="$2" '{ if ($1 == "-") print "-"; else printf "%.*f (%.*f-%.*f)", d, $1, d, $2, d, $3 }'
}
# median FILE
median() { summary "$1" | awk '{ print $1 }'; }
# ratios A B OUT: A's figures divided by B's, line by line (pair by pair)
ratios() { touch "$1" "$2"; paste "$1" "$2" | awk '$2 > 0 { printf "%.6g\n", $1 / $2 }' >"$3"; }

# ---- Google Benchmark, one benchmark a process -------------------------------
# bm NAME: one more figure of that benchmark (microseconds), into its file
mkdir -p "$work/micro"
micro() { echo "$work/micro/$(echo "$1" | tr '/:' '__')"; }
bm() {
  $build/hellwave_bench --benchmark_filter="^$1\$" --benchmark_min_time=$min_time --benchmark_format=json \
    2>/dev/null | jq -r '.benchmarks[] | select(.run_type == "iteration") |
      .real_time * (if .time_unit == "ns" then 0.001 elif .time_unit == "ms" then 1000
                    elif .time_unit == "s" then 1e6 else 1 end)' >>"$(micro "$1")" || true
}
# bm_pair OURS PEER: the two in turn, reps times each
bm_pair() {
  for ((k = 0; k < reps; ++k)); do
    bm "$1"
    bm "$2"
  done
}
bm_alone() { for ((k = 0; k < reps; ++k)); do bm "$1"; done; }
echo "hellwave: micro-benchmarks ($reps runs each) ..." >&2
for n in 32 64 128 256 512 1024 2048; do
  bm_pair "BM_SpectrumColumn/N:$n/log:0" "BM_SpectrumColumn/N:$n/log:1"
done
for src in Demo Silence Tone File; do bm_alone "BM_SamplerInterrupt$src"; done
# the FFT against FFTW, interleaved rounds in one process: rows of the table
fft_rows=""
if [ -x $build/hellwave_fft_bench ]; then
  fft_rows=$($build/hellwave_fft_bench --rounds $((reps * 4 + 3)))
fi

# ---- whole processes: ours and the peer in turn ---------------------------------
# timed OUT CMD...: appends the wall seconds of CMD to OUT (its output dropped)
now() { date +%s.%N; }
timed() {
  local out=$1 t0 t1
  shift
  t0=$(now)
  "$@" >/dev/null 2>&1 || [ $? -eq 124 ]
  t1=$(now)
  echo "$t1 - $t0" | bc -l >>"$out"
}

echo "hellwave: one-hour recording ..." >&2
hour=3600
cd "$work"
# 8000 samples a second, as a receiver's audio is commonly recorded: noise
# limited to the SSB passband, with three steady carriers and a slow sweep
sox -n -r 8000 -b 16 -c 1 noise.wav synth $hour pinknoise sinc 300-2700 vol 1.0 >/dev/null 2>&1 \
  || sox -n -r 8000 -b 16 -c 1 noise.wav synth $hour whitenoise vol 0.2
sox -n -r 8000 -b 16 -c 1 tones.wav synth $hour sine 700 sine 1000 sine 1600 sine 500-2500 remix - vol 0.5 \
  >/dev/null 2>&1 || sox -n -r 8000 -b 16 -c 1 tones.wav synth $hour sine 1000 vol 0.1
sox -m -v 1 noise.wav -v 1 tones.wav -b 16 rec.wav gain -n -6 2>/dev/null
rm -f noise.wav tones.wav

# waterfall N ARRAYFAC: the hour through menu item 2 (a picture saved at its
# end), against sox with a DFT of N points and one column for each of ours
# (a hop of N, N/2, N/4 or N/8 samples at the receive rate, 5013.37 a second)
waterfall() {
  local n=$1 af=$2 hop cols_s
  hop=$(( af == 1 ? n : af == 2 ? n / 2 : af == 3 ? n / 4 : n / 8 ))
  cols_s=$(echo "1193181 / 238 / $hop" | bc -l)
  mkdir -p "wf$n.$af"
  cd "wf$n.$af"
  hellwave_settings "$n" "$af" >DEFAULT.TXT
  cp DEFAULT.TXT DEFAULT.ORG
  : >ours.s
  : >sox.s
  for ((k = 0; k < reps; ++k)); do
    cp DEFAULT.ORG DEFAULT.TXT
    rm -f FS0.PIX
    timed ours.s /usr/bin/time -f '%M' -a -o ours.kb "$bin" --video headless --rx ../rec.wav --start-time 12:00:00 \
      --max-seconds $((hour + 60)) --keys "2\n<WAIT ${hour}s><F10><ESC><WAIT 1s>8\n"
    [ -f FS0.PIX ] || { echo "hellwave: the waterfall saved no picture" >&2; exit 1; }
    timed sox.s /usr/bin/time -f '%M' -a -o sox.kb sox ../rec.wav -n spectrogram -X "$cols_s" -y $((n / 2 + 1)) -o sox.png
  done
  # the columns sox drew, to show they match ours
  sox_cols=$(file sox.png 2>/dev/null | sed -n 's/.*PNG image data, \([0-9]*\) x.*/\1/p')
  ours_cols=$(echo "$hour * $cols_s" | bc -l)
  ratios ours.s sox.s ratio.s
  grep -v Command ours.kb | awk '{ print $1 / 1024 }' >ours.mb
  grep -v Command sox.kb | awk '{ print $1 / 1024 }' >sox.mb
  cd ..
}
# the table's row of one waterfall pair
waterfall_row() {
  local n=$1 af=$2 goal=$3 d=$work/wf$1.$2
  printf '| headless waterfall on the virtual clock, one hour of 8 kHz band noise and tones, arrayfac %s: wall s; x real time; peak MB | %s | %s s; %.0f x; %.1f MB | `sox FILE -n spectrogram` with a %s-point DFT, %s columns (ours %.0f): %s s; %.1f MB | %s | %s |\n' \
    "$af" "$n" "$(fmt $d/ours.s 2)" "$(echo "$hour / $(median $d/ours.s)" | bc -l)" "$(median $d/ours.mb)" \
    "$n" "${sox_cols_of[wf$n.$af]:--}" "${ours_cols_of[wf$n.$af]}" "$(fmt $d/sox.s 2)" "$(median $d/sox.mb)" "$(fmt $d/ratio.s 2)" "$goal"
}
declare -A sox_cols_of ours_cols_of
for cfg in "512 1" "2048 4"; do
  set -- $cfg
  echo "hellwave: the hour at N $1 arrayfac $2, $reps pairs with sox ..." >&2
  waterfall "$1" "$2"
  sox_cols_of[wf$1.$2]=$sox_cols
  ours_cols_of[wf$1.$2]=$ours_cols
done

# ---- MT-Hell at its fast speed, ten minutes typed -----------------------------
echo "hellwave: MT-Hell transmission ..." >&2
tx=600
keys="5\n"
for ((i = 0; i < tx / 10; ++i)); do keys+="CQ CQ DE K1ABC K1ABC PSE K <WAIT 10s>"; done
: >tx.s
for ((k = 0; k < (reps + 1) / 2; ++k)); do
  timed tx.s "$bin" --video headless --tx tx.wav --max-seconds $tx --keys "$keys"
done
tx_audio=$(soxi -D tx.wav 2>/dev/null || echo $tx)
awk -v a="$tx_audio" '{ printf "%.6g\n", a / $1 }' tx.s >tx.rate

# ---- a key script of 1 MB: parsed once, 8 bytes a key ---------------------------
echo "hellwave: a 1 MB key script ..." >&2
{ printf 'k1abc\n8\n'; head -c 1048576 /dev/zero | tr '\0' 'x'; } >keys.txt
/usr/bin/time -f '%M' -o keys_rss.txt "$bin" --video headless --keys @keys.txt >/dev/null 2>&1 || true
/usr/bin/time -f '%M' -o nokeys_rss.txt "$bin" --video headless --keys 'k1abc\n8\n' >/dev/null 2>&1 || true
keys_mb=$(awk '{ v = $1 } END { printf "%.1f", v / 1024 }' keys_rss.txt)
nokeys_mb=$(awk '{ v = $1 } END { printf "%.1f", v / 1024 }' nokeys_rss.txt)
cd "$root"

# ---- key-on edges on the real clock: none, WAV, playback ---------------------
echo "hellwave: key-on jitter on the real clock ..." >&2
jitter=$($build/hellwave_keyon_jitter none wav)
pa=$work/pa
if command -v pulseaudio >/dev/null; then
  mkdir -p "$pa"
  printf 'load-module module-native-protocol-unix socket=%s/native auth-anonymous=1\nload-module module-null-sink sink_name=hwnull rate=48000 channels=1\nset-default-sink hwnull\n' "$pa" >"$pa/pa.conf"
  HOME=$pa XDG_RUNTIME_DIR=$pa PULSE_RUNTIME_PATH=$pa PULSE_STATE_PATH=$pa pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no -F "$pa/pa.conf" >/dev/null 2>&1 &
  pa_pid=$!
  for _ in $(seq 50); do [ -S "$pa/native" ] && break; sleep 0.1; done
  jitter+=$'\n'$(PULSE_SERVER=unix:$pa/native SDL_AUDIODRIVER=pulseaudio $build/hellwave_keyon_jitter playback)
  kill $pa_pid 2>/dev/null; wait $pa_pid 2>/dev/null || true
else
  jitter+=$'\nplayback skipped (pulseaudio is not installed)'
fi
# jit SINK: "median / max ms, length +x %", or why it was skipped
jit() { awk -v s="$1" '$1 == s { if ($2 == "skipped") { $1 = $2 = ""; sub(/^ +/, ""); print "skipped: " $0 } else printf "%s / %s ms, length %s %%", $2, $3, $4 }' <<<"$jitter"; }

# ---- the desktop on a virtual display ------------------------------------------
echo "hellwave: the desktop's share of one core ..." >&2
desktop=""
if command -v Xvfb >/dev/null; then
  desktop=$(bench/desktop_cpu.sh --reps "$reps" --seconds $((reps > 3 ? 25 : 15)) "$bin" 2>/dev/null) || desktop=""
fi
# desk MEASURE: "median (min-max)" of that measure, or -
desk() { sed -n "s/^$1: .* program 1 \([^;]*\);.*/\1/p" <<<"$desktop" | grep . || echo -; }

# ---- the table -------------------------------------------------------------
echo
echo "Each figure: median (min-max) of $reps runs; a pair's runs interleaved; ratio = Hellwave / peer, pair by pair."
echo
echo "| measure | N | Hellwave | peer | ratio (Hellwave / peer) | goal |"
echo "|---|---|---|---|---|---|"
for n in 32 64 128 256 512 1024 2048; do
  goal=""
  [ $n = 2048 ] && goal="< 50 us"
  echo "| waterfall column, linear / log (readadc2 + fft + 256 bins drawn), us | $n | $(fmt "$(micro "BM_SpectrumColumn/N:$n/log:0")" 2) / $(fmt "$(micro "BM_SpectrumColumn/N:$n/log:1")" 2) | | | $goal |"
done
[ -n "$fft_rows" ] && echo "$fft_rows"
for src in Demo Silence Tone File; do
  f=$(micro "BM_SamplerInterrupt$src")
  [ -s "$f" ] || continue
  echo "| sampler interrupt with the chained BIOS tick ($(echo $src | tr A-Z a-z) source), ns | | $(summary "$f" | awk '{ printf "%.0f (%.0f-%.0f)", $1 * 1000, $2 * 1000, $3 * 1000 }') | | | < 150 ns |"
done
waterfall_row 512 1 ">= 3000 x, ratio <= 1.0, < 64 MB"
waterfall_row 2048 4 "ratio <= 0.5"
echo "| MT-Hell TX rendering at the fast speed, s of TX audio per s of host time | | $(fmt "$work/tx.rate" 0) | | | |"
echo "| peak memory with a 1 MB key script (--keys @FILE), MB, against a short one | | $keys_mb | $nokeys_mb | | < 16 MB more |"
echo "| key-on jitter of the ident on the real clock, host time against machine time (median / max), and its length against the virtual clock's: TX none | | $(jit none) | | | < 1 ms |"
echo "| the same with a TX WAV file | | $(jit wav) | | | < 1 ms |"
echo "| the same with playback (PulseAudio null sink) | | $(jit playback) | | | < 1 ms |"
echo "| desktop waterfall, N 512 arrayfac 4, \`--rx tone:1000 --tx none\`, real clock, under Xvfb: share of one core, % (bench/desktop_cpu.sh) | 512 | $(desk waterfall) | | | < 2 % |"
echo "| idle menu in the window, the same way, % | | $(desk idle) | | | < 0.2 % |"
echo
echo "Machine: $(lscpu | awk -F: '/Model name/ { gsub(/^ +/, "", $2); print $2; exit }'), $(nproc) CPUs; $(uname -sr); $(c++ --version | head -n 1)"
