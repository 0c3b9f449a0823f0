#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION: installs the build into a scratch
# prefix, makes the Debian package from it into a scratch directory, unpacks
# it with dpkg-deb -x and runs the unpacked program; lintian must report no
# error. Skips (status 77) when cpack's Debian tools are missing.
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hellwave-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install dpkg-dev file cmake)"
done

# ---- cmake --install into a prefix of its own -----------------------------
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
id=org.hellwave.Hellwave
for f in bin/hellwave share/man/man1/hellwave.1.gz share/applications/$id.desktop \
         share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
         share/metainfo/$id.metainfo.xml share/doc/hellwave/copyright; do
  [ -f "$scratch/prefix/$f" ] || fail "cmake --install did not put $f in place"
done
grep -qx 'Exec=hellwave --desktop' "$scratch/prefix/share/applications/$id.desktop" ||
  fail "the desktop entry does not start hellwave --desktop"
grep -q '^Categories=HamRadio;Audio;' "$scratch/prefix/share/applications/$id.desktop" ||
  fail "the desktop entry's categories"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$scratch/prefix/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate refuses the metainfo"
else
  echo "appstreamcli is missing (apt-get install appstream): the metainfo is not validated"
fi
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$scratch/prefix/share/applications/$id.desktop" 2>&1) || true
  [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  echo "desktop-file-validate is missing (apt-get install desktop-file-utils): the entry is not validated"
fi

# ---- the Debian package ------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
arch=$(dpkg --print-architecture)
deb="$scratch/out/hellwave_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$scratch/out" >&2; fail "no hellwave_${version}_${arch}.deb"; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libsndfile1 libadplug libpng16 libc6; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin/hellwave"
[ -x "$bin" ] || fail "the package has no usr/bin/hellwave"
"$bin" --help >"$scratch/help.txt" || fail "the unpacked hellwave --help"
cmp -s "$scratch/help.txt" <("$build/hellwave" --help) || fail "the unpacked --help differs from the build's"
# every option of --help is in the packaged manual page, and no other
help_opts=$(awk '/^Options:$/ {on = 1; next} on && /^$/ {exit} on' "$scratch/help.txt" |
            grep -oE '^  --[a-z0-9-]+' | tr -d ' ' | sort)
man_opts=$(zcat "$root/usr/share/man/man1/hellwave.1.gz" | awk 'tp {print $1} {tp = ($0 == ".TP")}' |
           sed -e 's/^\\fB//' -e 's/\\fR.*//' -e 's/\\-/-/g' | sort)
[ -n "$help_opts" ] || fail "no options in --help"
[ "$help_opts" = "$man_opts" ] || fail "options of --help and the manual page differ: $(diff <(echo "$help_opts") <(echo "$man_opts"))"

# a short headless run from the unpacked tree, in a working directory given
# with --dir: call sign, menu item 8
mkdir "$scratch/work"
(cd "$scratch" && "$bin" --video headless --dir work --start-time 12:00:00 --keys 'k1abc\n8\n' \
   >"$scratch/run.out" 2>"$scratch/run.err" </dev/null) || { cat "$scratch/run.err" >&2; fail "the headless run"; }
grep -q 'M U L T I T O N E' "$scratch/run.out" || fail "the headless run shows no menu"
grep -q 'K1ABC' "$scratch/work/DEFAULT.TXT" || fail "DEFAULT.TXT is not in the --dir directory"
[ ! -e "$scratch/DEFAULT.TXT" ] || fail "DEFAULT.TXT landed outside --dir"

# ---- lintian ---------------------------------------------------------------
if ! command -v lintian >/dev/null; then
  echo "SKIP (part): lintian is missing (apt-get install lintian): the package is not checked"
  exit 0
fi
run_lintian() { lintian --tag-display-limit 0 --fail-on error "$@"; }
status=0
run_lintian "$deb" >"$scratch/lintian.txt" 2>"$scratch/lintian.err" || status=$?
if [ "$status" -ne 0 ] && ! grep -q '^E:' "$scratch/lintian.txt" && [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null; then
  # lintian refused to run as root: again as nobody, on a readable copy
  mkdir -m 755 "$scratch/pub" && cp "$deb" "$scratch/pub/" && chmod 755 "$scratch" && chmod 644 "$scratch/pub/"*.deb
  status=0
  runuser -u nobody -- env HOME=/tmp lintian --tag-display-limit 0 --fail-on error "$scratch/pub/$(basename "$deb")" \
    >"$scratch/lintian.txt" 2>"$scratch/lintian.err" || status=$?
fi
cat "$scratch/lintian.txt"
if [ "$status" -ne 0 ]; then
  cat "$scratch/lintian.err" >&2
  fail "lintian reports errors (or could not run)"
fi
echo "package_deb: $(basename "$deb") built, unpacked and run; lintian: no errors"
