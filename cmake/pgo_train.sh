#!/usr/bin/env bash
# pgo_train.sh PROGRAM DATA_DIR: the training run of a release build's
# profile. The counters' copy of the program receives the demo signal and a
# tone, transmits MT-Hell and the ident into a WAV and receives that again,
# all headless on the virtual clock, in a scratch directory. Skipped when
# the program is older than the last training.
set -euo pipefail
. "$(dirname "$0")/../scripts/settings.sh"
bin=$1
data=$2
stamp=$data/trained.stamp
if [ -f "$stamp" ] && [ "$stamp" -nt "$bin" ]; then exit 0; fi
mkdir -p "$data"
rm -f "$data"/*.gcda
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
settings() { hellwave_settings "$1" "$2" >DEFAULT.TXT; }
run() { "$bin" --video headless --start-time 12:00:00 "$@" >/dev/null 2>&1 || true; }
settings 1024 2
run --rx demo --max-seconds 200 --keys '2\n<WAIT 90s>U<WAIT 5s>+<WAIT 5s>L<WAIT 5s><F10><ESC><WAIT 1s>8\n'
run --rx silence --tx train.wav --max-seconds 200 \
  --keys '5\nCQ CQ DE K1ABC K1ABC PSE K<WAIT 20s><ESC><WAIT 1s>4\n<WAIT 10s>8\n'
settings 512 1
run --rx train.wav --max-seconds 200 --keys '2\n<WAIT 40s><F10><ESC><WAIT 1s>8\n'
settings 256 4
run --rx tone:1000 --max-seconds 200 --keys '2\n<WAIT 20s><ESC><WAIT 1s>1\n<WAIT 5s><ESC><WAIT 1s>8\n'
touch "$stamp"
