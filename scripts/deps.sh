#!/usr/bin/env bash
# Installs the Debian packages Hellwave needs to build, run and test, if any
# are missing. Sourced by run.sh and test.sh.
set -euo pipefail

HELLWAVE_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libsndfile1-dev libadplug-dev libpng-dev
  console-setup-linux
  libgtest-dev libbenchmark-dev
)
# Only what the tests use beyond the build: a virtual display, key typing, the
# sanitizer-friendly compiler for the fuzzers, peers for the benchmarks,
# hamlib's rigctld for the PTT tests, and the Debian tools that build and
# check the package.
HELLWAVE_TEST_PACKAGES=(xvfb xdotool x11-apps pulseaudio clang libclang-rt-14-dev libfftw3-dev sox libhamlib-utils
  dpkg-dev file lintian appstream desktop-file-utils)

hellwave_install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "hellwave: installing ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo=(sudo -n)
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
      sudo=(sudo)
    else
      echo "hellwave: missing packages: ${missing[*]}" >&2
      echo "hellwave: run as root or with sudo, or install them: apt-get install ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" </dev/null >/tmp/hellwave-apt.log 2>&1; then
    "${sudo[@]}" apt-get update </dev/null >>/tmp/hellwave-apt.log 2>&1 || true
    if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" </dev/null >>/tmp/hellwave-apt.log 2>&1; then
      echo "hellwave: apt-get could not install ${missing[*]}; see /tmp/hellwave-apt.log" >&2
      return 1
    fi
  fi
}
