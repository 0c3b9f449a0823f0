#!/usr/bin/env bash
# Builds Hellwave and runs it: in a window where there is a display,
# headless otherwise. Arguments go to the program (see --help).
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)
. scripts/deps.sh
hellwave_install "${HELLWAVE_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target hellwave
cd "${HELLWAVE_DIR:-$PWD}"
exec "$here/build/hellwave" "$@"
