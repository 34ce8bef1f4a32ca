#!/usr/bin/env bash
# The package a user downloads, build/windows/varnholt-windows-x64.zip:
# unzipped into a fresh folder it holds exactly the varnholt.exe and
# varnholt.com just built, README.txt (the Russian read-me as UTF-8 with a
# byte-order mark and CRLF line ends) and in licenses/ the notice of every
# library and font built in (notices.sh), and both programs run from there.
# They are the release build, which talks to the real service, so only commands
# that end before any request are run. Both carry the icon in every size
# Windows asks for (varnholt.exe under the name GLFW gives its window) and
# version information, are stripped, and name no folder of the build
# machine. Needs the environment of wine_env.sh; called by test.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/checks.sh
source scripts/windows/notices.sh
notices=$(windows_notices)
package=$root/build/windows/varnholt-windows-x64.zip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/новая папка"
mkdir -p "$dir"
cd "$dir"
unzip -q "$package"

expect() {  # expect <name> <status> <stdout> -- <program> <arguments...>
  local name=$1 status=$2 stdout=$3 actual_status=0
  shift 4
  wine "$@" </dev/null >"$work/stdout" 2>/dev/null || actual_status=$?
  if [[ $actual_status -eq $status ]] && cmp -s "$work/stdout" <(printf '%s' "$stdout"); then
    passed=$((passed + 1))
  else
    echo "FAIL $name: status $actual_status (want $status)"
    echo "  stdout: $(printf %q "$(cat "$work/stdout")")"
    echo "  want:   $(printf %q "$stdout")"
    failures=$((failures + 1))
  fi
}

check "contents" test "$(ls -A | tr '\n' ' ')" == "README.txt licenses varnholt.com varnholt.exe "
check "licenses: one notice for each library and font built in" \
  test "$(ls -A licenses | tr '\n' ' ')" == "$(cut -d= -f1 <<<"$notices" | sort | tr '\n' ' ')"
while IFS== read -r name copyright; do
  check "licenses/$name: Debian's $copyright, as Notepad reads it" cmp -s "licenses/$name" <(notepad_text "$copyright")
done <<<"$notices"
check "varnholt.exe is the one built" cmp -s varnholt.exe "$root/build/windows/varnholt.exe"
check "varnholt.com is the one built" cmp -s varnholt.com "$root/build/windows/varnholt.com"
check "read-me starts with a byte-order mark" test "$(head -c3 README.txt | od -An -tx1 | tr -d ' ')" == efbbbf
check "read-me: every line ends in CRLF" test "$(grep -vc $'\r$' README.txt)" -eq 0
check "read-me: the text" cmp -s <(tail -c +4 README.txt | sed 's/\r$//') "$root/scripts/windows/package-readme.txt"

# The resources as Explorer reads them: the icon group's sizes, and the
# version information's texts.
version=$(sed -n 's/^#define VARNHOLT_VERSION_TEXT "\(.*\)"$/\1/p' \
  "$root/build/windows/release/generated/packaging/version_windows.h")
icon_sizes() {  # icon_sizes <program> <group name>
  # (icotool reads a 256-pixel PNG picture only from a file it can seek in.)
  wrestool --extract --type=group_icon --name="$2" "$1" >"$work/icon.ico"
  icotool --list "$work/icon.ico" | sed 's/.*--width=\([0-9]*\).*/\1/' | tr '\n' ' '
}
version_texts() {  # version_texts <program>: "Key=Value" lines of its version information
  wrestool --extract --raw --type=version "$1" | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
def text(at, end):  # a NUL-ended UTF-16 text from at, and where it ends
    stop = at
    while stop < end and data[stop:stop + 2] != b"\0\0":
        stop += 2
    return data[at:stop].decode("utf-16-le"), stop + 2
def blocks(at, end):  # VS_VERSIONINFO and its nested blocks; String values printed
    while at + 6 <= end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key, after = text(at + 6, at + length)
        value_at = (after + 3) & ~3
        if kind == 1 and value_length:
            print(key + "=" + text(value_at, at + length)[0])
            value_length *= 2
        blocks((value_at + value_length + 3) & ~3, at + length)
        at = (at + length + 3) & ~3
blocks(0, len(data))'
}
check "varnholt.exe: its window's icon in every size" test "$(icon_sizes varnholt.exe GLFW_ICON)" == "16 24 32 48 64 256 "
check "varnholt.com: the icon in every size" test "$(icon_sizes varnholt.com 1)" == "16 24 32 48 64 256 "
for program in varnholt.exe varnholt.com; do
  texts=$(version_texts "$program")
  for text in "ProductName=Varnholt" "ProductVersion=$version" "FileVersion=$version" \
    "OriginalFilename=$program" "LegalCopyright=© 2026 Varnholt" "FileDescription=Varnholt — проверка телефонных номеров"; do
    check "$program: version information $text (it holds: $texts)" grep -qF -- "$text" <<<"$texts"
  done
  check "$program: stripped" test -z "$(x86_64-w64-mingw32-objdump -h "$program" | grep -E ' \.debug_')"
  check "$program: no folder of the build machine" \
    test -z "$( (strings -a "$program"; strings -a -el "$program") | grep -E "/root/|/home/|/tmp/|/work/|$root")"
done

# Started with no arguments, as by a double click, varnholt.exe opens its
# window with the program's icon: Wine hands the window class's icon to the X
# server (_NET_WM_ICON), whose pictures must be those the icon was made from.
wine varnholt.exe </dev/null >/dev/null 2>&1 &
panel=$!
window=
for ((i = 0; i < 150; i++)); do
  window=$(xdotool search --name '^Varnholt' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  sleep 0.2
done
for ((i = 0; i < 50; i++)); do
  xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null | grep -o '= .*' >"$work/window-icon" && break
  sleep 0.1
done
xdotool key --window "$window" alt+F4 2>/dev/null || true
for ((i = 0; i < 50; i++)); do
  kill -0 "$panel" 2>/dev/null || break
  sleep 0.1
done
kill "$panel" 2>/dev/null || true
wait "$panel" 2>/dev/null || true
for size in 16 32; do
  convert "$root/packaging/icons/varnholt-$size.png" rgba:"$work/icon.rgba"
  check "window icon of $size pixels" python3 -c '
import re, sys
values = [int(v) for v in re.findall(r"\d+", open(sys.argv[1]).read())]
size, rgba = int(sys.argv[2]), open(sys.argv[3], "rb").read()
want = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in zip(*[iter(rgba)] * 4)]
at = 0
while at + 2 <= len(values):
    width, height = values[at], values[at + 1]
    if width == height == size:
        sys.exit(values[at + 2:at + 2 + width * height] != want)
    at += 2 + width * height
sys.exit(1)' "$work/window-icon" "$size" "$work/icon.rgba"
done

windows_dir="Z:${dir//\//\\}"
expect "varnholt.com: usage" 2 "Usage:
$windows_dir\\varnholt.com connect <username>:<token>
" -- varnholt.com connect
expect "varnholt.com: connect" 0 $'Connection credentials saved successfully\n' -- varnholt.com connect "demo:токен"
check "token.txt in the working folder" cmp -s token.txt <(printf 'demo:токен')
expect "varnholt.exe: missing input" 1 $'open нет.csv: File not found.\n' -- varnholt.exe phones нет.csv итог.csv
cp "$root/samples/numbers.csv" номера.csv
expect "varnholt.com: device name" 1 $'Output file name is reserved on Windows (device NUL): nul.csv\n' \
  -- varnholt.com phones номера.csv nul.csv

checks_done "Windows package"
