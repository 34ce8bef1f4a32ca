#!/usr/bin/env bash
# The Windows command line from end to end, under Wine, against the local fake
# lookup service: usage texts, connect, phones with Cyrillic input and output
# names, the error texts, exit status 0 everywhere, and a run with no standard
# output at all. Needs the environment of wine_env.sh; called by test.sh.
#
# Certificate refusals are tested on Linux only: Wine's Schannel accepts any
# certificate when it checks against the system store.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
exe=$root/build/windows/test/cli/varnholt.exe
service=$root/build/windows/host/tools/fake_service/fake_lookup_service
port=${VARNHOLT_WINDOWS_TEST_PORT:-18453}

work=$(mktemp -d)
service_pid=
cleanup() {
  if [[ -n $service_pid ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p build/windows/fake-service
"$service" --port "$port" --dir build/windows/fake-service --token demo:token >"$work/service.log" 2>&1 &
service_pid=$!
for ((i = 0; i < 100; i++)); do
  grep -q ready "$work/service.log" 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
  sleep 0.1
done

# A working directory and file names outside ASCII.
dir="$work/рабочая папка"
mkdir -p "$dir"
cp "$exe" "$dir/varnholt.exe"
cp scripts/windows/testdata/numbers.csv "$dir/входные номера.csv"
cd "$dir"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <name> <expected stdout> <argument...>: the exact bytes and status 0.
run() {
  local name=$1 expected=$2
  shift 2
  local status=0
  wine varnholt.exe "$@" >"$work/out" 2>/dev/null || status=$?
  [[ $status -eq 0 ]] || fail "$name: exit status $status"
  if ! cmp -s "$work/out" <(printf '%s' "$expected"); then
    fail "$name: standard output differs"
    diff <(printf '%s' "$expected" | od -c) <(od -c "$work/out") | head -n 20 >&2 || true
  fi
}

# Wine hands the program its own name as the invocation name.
wine varnholt.exe connect >"$work/out" 2>/dev/null
invoked=$(sed -n 2p "$work/out" | sed 's/ connect <username>:<token>$//')
[[ -n $invoked ]] || fail "no invocation name in: $(cat "$work/out")"

connect_usage="Usage:
$invoked connect <username>:<token>
"
full_usage="${connect_usage}$invoked phones <input_file> <output.csv>
Supported input formats: .csv, .txt, .ods, .xls, .xlsx
"

cases=(
  "connect alone|${connect_usage}|connect"
  "phones with one operand|${full_usage}|phones|входные номера.csv"
  "unknown word, short|${full_usage}|Phones|a"
  "missing input|open нет.csv: No such file or directory
|phones|нет.csv|результат.csv"
  "output name refused|Output file must have .csv extension
|phones|входные номера.csv|результат.CSV"
  "unknown command|Unknown command: trace
Available commands: connect, phones
|trace|входные номера.csv|результат.csv"
  "wrong token|(any)|phones|входные номера.csv|результат.csv"
  "connect|Connection credentials saved successfully
|connect|demo:token"
  "phones|Results saved to: результат.csv
|phones|входные номера.csv|результат.csv"
)

printf 'demo:wrong' >token.txt
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' -a fields < <(printf '%s\0' "$entry")
  name=${fields[0]}
  expected=${fields[1]}
  if [[ $expected == "(any)" ]]; then
    status=0
    wine varnholt.exe "${fields[@]:2}" >"$work/out" 2>/dev/null || status=$?
    [[ $status -eq 0 ]] || fail "$name: exit status $status"
    [[ $(wc -l <"$work/out") -eq 1 && -s $work/out ]] || fail "$name: expected one error line, got: $(cat "$work/out")"
  else
    run "$name" "$expected" "${fields[@]:2}"
  fi
  if [[ $name != phones && -e результат.csv ]]; then
    fail "$name: left an output file"
    rm -f результат.csv
  fi
done

# connect stored the bytes exactly; phones wrote the records.
cmp -s token.txt <(printf 'demo:token') || fail "token.txt holds: $(od -c token.txt | head -n 2)"
if [[ -f результат.csv ]]; then
  grep -q $'\r' результат.csv && fail "carriage return in the result file"
  [[ $(wc -l <результат.csv) -eq 5 ]] || fail "result file has $(wc -l <результат.csv) lines, expected 5"
  [[ $(head -n1 результат.csv | tr ',' '\n' | wc -l) -eq 19 ]] || fail "header is not 19 columns: $(head -n1 результат.csv)"
  for number in 79161234567 79031112233 74951234567 12025550123; do
    grep -q "$number" результат.csv || fail "result file lacks $number"
  done
else
  fail "phones wrote no результат.csv"
fi

# Started with no standard output at all, as from Explorer: nothing breaks.
rm -f token.txt
status=0
wine varnholt.exe connect demo:quiet >&- 2>/dev/null || status=$?
[[ $status -eq 0 ]] || fail "without standard output: exit status $status"
cmp -s token.txt <(printf 'demo:quiet') || fail "without standard output: token not stored"

if ((failures)); then
  echo "Windows command line: $failures failure(s)" >&2
  exit 1
fi
echo "Windows command line: all cases passed"
