#!/usr/bin/env bash
# release_test.sh TEST_BUILD RELEASE_BUILD: the release build (-O3, link-time
# optimised, compiled from its profile) must give the test build's outputs
# bit for bit: stdout, status, DEFAULT.TXT, pictures, screenshots, text
# dumps and the TX WAV of the same key scripts, headless on the virtual
# clock. Builds RELEASE_BUILD first.
set -euo pipefail
. "$(dirname "$0")/../scripts/settings.sh"
test_bin=$(cd "$1" && pwd)/hellwave
rel=$2
cmake -S "$(dirname "$0")/.." -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHELLWAVE_TESTS=OFF >/dev/null
cmake --build "$rel" --target hellwave
rel_bin=$(cd "$rel" && pwd)/hellwave
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# scenario NAME N ARRAYFAC ARGS...: the same run with both programs
scenario() {
  local name=$1 n=$2 af=$3 which
  shift 3
  for which in test release; do
    local d=$work/$name.$which bin=$test_bin
    [ $which = release ] && bin=$rel_bin
    mkdir -p "$d"
    [ "$n" = - ] || hellwave_settings "$n" "$af" >"$d/DEFAULT.TXT"
    [ -f "$work/tx.wav" ] && cp "$work/tx.wav" "$d/in.wav"
    local status=0
    (cd "$d" && "$bin" --video headless --start-time 12:00:00 "$@" >stdout.txt 2>stderr.txt) || status=$?
    echo $status >"$d/status.txt"
    rm -f "$d/in.wav"
  done
  if [ "$(cat "$work/$name.test/status.txt")" != 0 ]; then
    echo "FAILED: $name ended with status $(cat "$work/$name.test/status.txt")" >&2
    failed=1
  elif diff -r "$work/$name.test" "$work/$name.release" >/dev/null; then
    echo "same: $name ($(ls "$work/$name.test" | tr '\n' ' '))"
  else
    echo "DIFFERENT: $name" >&2
    diff -r "$work/$name.test" "$work/$name.release" | head -5 >&2 || true
    failed=1
  fi
}
scenario transmit - - --rx silence --tx tx.wav --max-seconds 120 \
  --keys '5\nCQ CQ DE K1ABC<WAIT 15s><ESC><WAIT 1s>4\n<WAIT 10s>8\n'
cp "$work/transmit.test/tx.wav" "$work/tx.wav"
scenario demo 1024 1 --rx demo --max-seconds 120 \
  --keys '2\n<WAIT 20s><SHOT a.png>U+L<WAIT 10s><F10><TEXT t.txt><ESC><WAIT 1s>8\n'
scenario tone 512 4 --rx tone:1000 --max-seconds 120 --keys '2\n<WAIT 15s><SHOT a.png><F10><ESC><WAIT 1s>8\n'
scenario recording 2048 2 --rx in.wav --max-seconds 120 --keys '2\n<WAIT 30s><SHOT a.png><F10><ESC><WAIT 1s>3\n<WAIT 1s><SHOT b.png> <WAIT 1s>8\n'
scenario scope - - --rx demo --max-seconds 120 --keys '1\n<WAIT 2s><SHOT s.png><ESC><WAIT 1s><TEXT m.txt>8\n'
[ $failed = 0 ] || { echo "hellwave: the release build's outputs differ from the test build's" >&2; exit 1; }
echo "hellwave: the release build gives the test build's outputs"
