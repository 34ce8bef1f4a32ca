#!/usr/bin/env bash
# Builds the program as shipped (the release preset) and its Debian package,
# build/release/varnholt_<version>_amd64.deb, and checks the package as a
# user's machine gets it: exactly the program, the desktop entry and the
# icon in each size at their places; a desktop entry that
# desktop-file-validate finds nothing to say about; dependencies on the
# libraries the program links; a stripped program that names no folder of
# the build machine; and the program, unpacked, running: the usage text with
# status 2, no window without a display with status 1, connect writing
# token.txt in the working folder, and on a virtual display (Xvfb) a window
# of the class that the desktop entry's StartupWMClass names.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/checks.sh

cmake --preset release >/dev/null
cmake --build --preset release --target varnholt
rm -f build/release/varnholt_*.deb
if ! (cd build/release && cpack -G DEB >cpack.log 2>&1); then
  cat build/release/cpack.log
  exit 1
fi
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
deb=$root/build/release/varnholt_${version}_amd64.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f $deb ]]; then
  echo "FAIL no package $deb; build/release holds: $(ls build/release)"
  exit 1
fi

icons=
for size in 16 24 32 48 64 128 256; do icons+="./usr/share/icons/hicolor/${size}x${size}/apps/varnholt.png"$'\n'; done
same "package contents" "$(sort <<<"./usr/bin/varnholt
./usr/share/applications/varnholt.desktop
${icons}./usr/share/icons/hicolor/scalable/apps/varnholt.svg")" \
  "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
same "package name, version, architecture" "varnholt $version amd64" \
  "$(dpkg-deb --show --showformat '${Package} ${Version} ${Architecture}' "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libcurl4 libglfw3 libpng16-16 libutf8proc2; do
  check "depends on $library ($depends)" grep -q "\b$library\b" <<<"$depends"
done

dpkg-deb --extract "$deb" "$work/root"
program=$work/root/usr/bin/varnholt
check "desktop entry valid" test -z "$(desktop-file-validate "$work/root/usr/share/applications/varnholt.desktop" 2>&1)"
same "desktop entry starts the program" "varnholt" \
  "$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/varnholt.desktop")"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$work/root/usr/share/applications/varnholt.desktop")
same "desktop entry's window class" "varnholt" "$wm_class"
for size in 16 24 32 48 64 128 256; do
  check "icon $size" cmp -s packaging/icons/varnholt-$size.png \
    "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/varnholt.png"
done
check "program stripped" test -z "$(readelf -S --wide "$program" | grep -E ' \.(symtab|debug_[a-z]+) ')"
check "no folder of the build machine in the program" test -z "$(strings -a "$program" | grep -E "/root/|/work/|$root")"
check "every library found" test -z "$(ldd "$program" | grep 'not found')"

mkdir "$work/run"
cd "$work/run"
status=0
output=$("$program" phones only-one) || status=$?
same "usage" "2 Usage:
$program connect <username>:<token>
$program phones <input_file> <output.csv>
Supported input formats: .csv, .txt, .ods, .xls, .xlsx" "$status $output"
status=0
output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program") || status=$?
same "no display" "1 Не удалось открыть окно: нет доступа к графической среде" "$status $output"
status=0
output=$("$program" connect demo:токен) || status=$?
same "connect" "0 Connection credentials saved successfully" "$status $output"
same "token.txt in the working folder" "demo:токен" "$(cat token.txt)"
# The window's class (res_name and res_class of WM_CLASS), as xprop reads it
# from a virtual display, is the one docks match to the desktop entry.
window_class=$(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    window=$(xdotool search --pid "$pid" --name "Varnholt CLI" 2>/dev/null | head -n1)
    [[ -n $window ]] && break
    sleep 0.1
  done
  [[ -n $window ]] && xprop -id "$window" WM_CLASS
  kill "$pid"
  wait "$pid" 2>/dev/null || true' _ "$program")
same "window class" "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" "$window_class"
cd "$root"

checks_done "Debian package $deb ($(stat -c %s "$deb") bytes)"
