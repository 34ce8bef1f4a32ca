#!/usr/bin/env bash
# The Windows command line from end to end, under Wine, against the local fake
# lookup service, as cli/end_to_end_test.sh does it on Linux: the exact
# standard output and exit status of each command, the files it leaves, with
# a working directory, input and output names outside ASCII, Windows path
# separators, and a run with no standard output at all. Needs the environment
# of wine_env.sh; called by test.sh.
#
# Certificate refusals are tested on Linux only: Wine's Schannel accepts any
# certificate when it checks against the system store.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
exe=$root/build/windows/test/cli/varnholt.exe
service=$root/build/windows/host/tools/fake_service/fake_lookup_service
port=${VARNHOLT_WINDOWS_TEST_PORT:-18453}
expected_result=$root/cli/testdata/expected_result.csv
source scripts/fake_service.sh

work=$(mktemp -d)
fake_service_pid=
cleanup() {
  if [[ -n $fake_service_pid ]]; then
    kill "$fake_service_pid" 2>/dev/null || true
    wait "$fake_service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
start_fake_service "$service" "$port" "$root/build/windows/fake-service" "$work/service.log"

# A working directory and file names outside ASCII.
dir="$work/рабочая папка"
mkdir -p "$dir/папка"
cp "$exe" "$dir/varnholt.exe"
cp samples/numbers.csv "$dir/входные номера.csv"
cd "$dir"

failures=0
passed=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# expect <name> <status> <stdout> -- <arguments...>: runs the program and compares.
expect() {
  local name=$1 status=$2 stdout=$3
  shift 4
  local actual_status=0
  wine varnholt.exe "$@" >"$work/stdout" 2>/dev/null || actual_status=$?
  if [[ $actual_status -ne $status ]] || ! cmp -s "$work/stdout" <(printf '%s' "$stdout"); then
    fail "$name: status $actual_status (want $status)"
    echo "  stdout: $(printf %q "$(cat "$work/stdout"; printf x)")"
    echo "  want:   $(printf %q "${stdout}x")"
  else
    passed=$((passed + 1))
  fi
}
same_file() {  # same_file <name> <expected> <actual>
  if cmp -s "$2" "$3"; then passed=$((passed + 1)); else fail "$1: $3 differs from $2"; fi
}
absent() {  # absent <name> <path>
  if [[ ! -e $2 ]]; then passed=$((passed + 1)); else fail "$1: $2 exists"; fi
}

# Wine hands the program its full Windows path as the invocation name (the
# Linux root is drive Z:); a shell on Windows passes what the user typed.
invoked="Z:${dir//\//\\}\\varnholt.exe"
usage="Usage:
$invoked connect <username>:<token>
$invoked phones <input_file> <output.csv>
Supported input formats: .csv, .txt, .ods, .xls, .xlsx
"
expect "full usage" 2 "$usage" -- phones "входные номера.csv"
expect "unknown word, short" 2 "$usage" -- Phones a
expect "connect usage" 2 "Usage:
$invoked connect <username>:<token>
" -- connect
expect "connect" 0 $'Connection credentials saved successfully\n' -- connect "demo:token"
same_file "token bytes" <(printf 'demo:token') token.txt

expect "phones" 0 $'Results saved to: результат.csv\n' -- phones "входные номера.csv" "результат.csv"
same_file "result file" "$expected_result" результат.csv

cp "$root/samples/numbers.csv" "папка/номера.CSV"
expect "backslashes and blanks" 0 $'Results saved to: папка\\итог.csv\n' -- phones $'  папка\\номера.CSV\r\n' 'папка\итог.csv'
same_file "result under backslash path" "$expected_result" "папка/итог.csv"

expect "missing input" 1 $'open нет.csv: No such file or directory\n' -- phones "нет.csv" "результат-2.csv"
expect "output name refused" 1 $'Output file must have .csv extension\n' -- phones "входные номера.csv" "результат.CSV"
expect "unknown command" 2 $'Unknown command: trace\nAvailable commands: connect, phones\n' -- trace "входные номера.csv" "результат-2.csv"
printf '' >пусто.txt
expect "no records" 1 $'empty slice\n' -- phones пусто.txt "результат-2.csv"
absent "failures leave no file" "результат-2.csv"
absent "refused name leaves no file" "результат.CSV"

printf '1\n2\n3\n' >три.txt
printf 'demo:other' >token.txt
expect "refused token" 1 $'API вернул ошибку: 401 - {"error":"unauthorized"}\n' -- phones три.txt отказ.csv
absent "refused token leaves no file" отказ.csv

# A line end in the token file never reaches the wire; the body's writer
# reports each number that it could not hand over.
printf 'demo:token\r\n' >token.txt
expect "token with line end" 1 \
  $'io: read/write on closed pipe\nio: read/write on closed pipe\nio: read/write on closed pipe\nошибка выполнения запроса: POST https://localhost:'"$port"$'/api/v1/trace/phone/quick: invalid header field value for "Authorization"\n' \
  -- phones три.txt плохо.csv
absent "bad token leaves no file" плохо.csv

# Nobody reads standard output, as when started from Explorer: the command
# still does its work.
printf 'demo:token' >token.txt
rm -f результат.csv
status=0
wine varnholt.exe phones "входные номера.csv" "результат.csv" >&- 2>/dev/null || status=$?
if [[ $status -eq 0 ]]; then passed=$((passed + 1)); else fail "closed standard output: status $status"; fi
same_file "closed standard output result" "$expected_result" результат.csv

echo "Windows command line: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
