#!/usr/bin/env bash
# Builds the program as shipped (the release preset) and its Debian package,
# build/release/varnholt_<version>_amd64.deb, and checks the package as a
# user's machine gets it: exactly the program, the desktop entry, the icon in
# each size, the manual page, the copyright file and the changelog at their
# places; lintian with nothing to report; a desktop entry that
# desktop-file-validate finds nothing to say about; dependencies on the
# libraries the program links; the manual page as man shows it, with no
# warning; a copyright file in Debian's machine-readable format that names
# the fonts built into the program; a changelog of the package's version; a
# stripped program that names no folder of the build machine; and the
# program, unpacked, running: the usage text with status 2, no window without
# a display with status 1, connect writing token.txt in the working folder,
# and on a virtual display (Xvfb) a window of the class that the desktop
# entry's StartupWMClass names.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/checks.sh

cmake --preset release >/dev/null
cmake --build --preset release --target varnholt varnholt_documents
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
./usr/share/doc/varnholt/changelog.gz
./usr/share/doc/varnholt/copyright
./usr/share/man/man1/varnholt.1.gz
${icons}./usr/share/icons/hicolor/scalable/apps/varnholt.svg")" \
  "$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
same "package name, version, architecture" "varnholt $version amd64" \
  "$(dpkg-deb --show --showformat '${Package} ${Version} ${Architecture}' "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libcurl4 libglfw3 libpng16-16 libutf8proc2; do
  check "depends on $library ($depends)" grep -q "\b$library\b" <<<"$depends"
done
same "recommends the file chooser" "zenity" "$(dpkg-deb --field "$deb" Recommends)"
# Errors, warnings, and what only --pedantic and --info show, all count.
# (As root lintian first says that it would rather not run as root.)
lintian_report=$(lintian --pedantic --info --display-experimental "$deb" 2>&1 | grep -v '^running with root privileges' || true)
check "lintian: nothing to report${lintian_report:+:$'\n'$lintian_report}" test -z "$lintian_report"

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

# The manual page as man shows it in a UTF-8 locale (its panel texts are
# Russian), and through groff itself with every warning on: not a word from
# either, no line wider than the 80 columns asked for, and every section.
page=$work/root/usr/share/man/man1/varnholt.1.gz
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
check "man shows the page without a warning${man_warnings:+: $man_warnings}" test -z "$man_warnings"
groff_warnings=$(zcat "$page" | groff -k -Tutf8 -ww -z -man 2>&1)
check "groff reads the page without a warning${groff_warnings:+: $groff_warnings}" test -z "$groff_warnings"
shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
check "the page fits 80 columns" test "$(LC_ALL=C.UTF-8 wc -L <<<"$shown")" -le 80
same "the page's sections" "NAME SYNOPSIS DESCRIPTION COMMANDS INPUT OUTPUT CONTROL PANEL FILES EXIT STATUS ENVIRONMENT EXAMPLES SEE ALSO" \
  "$(grep -E '^[A-Z][A-Z ]+$' <<<"$shown" | tr '\n' ' ' | sed 's/ $//')"
check "the page names the package's version" grep -q "^varnholt $version " <<<"$shown"
check "the page names where requests go" grep -q 'Requests go to https://api.varnholt.com;' <<<"$shown"
for status in 0 1 2 129 130 131 143; do
  check "the page explains exit status $status" grep -qE "^ +$status +[A-Z]" <<<"$shown"
done
check "the manual page is compressed as Debian wants it" bash -c 'gzip -t "$1" && [[ $(od -An -tx1 -j3 -N5 "$1" | tr -d " ") == 0000000000 ]]' _ "$page"

# The copyright file in Debian's machine-readable format, naming what is
# built into the program; the changelog of this version.
copyright=$work/root/usr/share/doc/varnholt/copyright
same "copyright: the format" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
  "$(head -n1 "$copyright")"
for license in proprietary Bitstream-Vera Arev OFL-1.1 Expat public-domain; do
  check "copyright: the licence $license" grep -qx "License: $license" "$copyright"
done
zcat "$work/root/usr/share/doc/varnholt/changelog.gz" >"$work/changelog"
same "changelog: the package and its version" "varnholt $version" \
  "$(dpkg-parsechangelog -l "$work/changelog" -S Source) $(dpkg-parsechangelog -l "$work/changelog" -S Version)"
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
