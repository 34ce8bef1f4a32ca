#!/usr/bin/env bash
# The package a user downloads, build/windows/varnholt-windows-x64.zip:
# unzipped into a fresh folder it holds exactly the varnholt.exe and
# varnholt.com just built and README.txt (the Russian read-me as UTF-8 with a
# byte-order mark and CRLF line ends), and both programs run from there. They
# are the release build, which talks to the real service, so only commands
# that end before any request are run. Needs the environment of
# wine_env.sh; called by test.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
package=$root/build/windows/varnholt-windows-x64.zip

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/новая папка"
mkdir -p "$dir"
cd "$dir"
unzip -q "$package"

failures=0
passed=0
check() {  # check <name> <command...>: passes when the command succeeds
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL $name"; failures=$((failures + 1)); fi
}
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

check "contents" test "$(ls -A | tr '\n' ' ')" == "README.txt varnholt.com varnholt.exe "
check "varnholt.exe is the one built" cmp -s varnholt.exe "$root/build/windows/varnholt.exe"
check "varnholt.com is the one built" cmp -s varnholt.com "$root/build/windows/varnholt.com"
check "read-me starts with a byte-order mark" test "$(head -c3 README.txt | od -An -tx1 | tr -d ' ')" == efbbbf
check "read-me: every line ends in CRLF" test "$(grep -vc $'\r$' README.txt)" -eq 0
check "read-me: the text" cmp -s <(tail -c +4 README.txt | sed 's/\r$//') "$root/scripts/windows/package-readme.txt"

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

echo "Windows package: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
