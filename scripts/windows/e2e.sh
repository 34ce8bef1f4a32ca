#!/usr/bin/env bash
# The Windows command line from end to end, under Wine, against the local fake
# lookup service, as cli/end_to_end_test.sh does it on Linux: the exact
# standard output and exit status of each command, the files it leaves, with
# a working directory, input and output names outside ASCII, Windows path
# separators, paths longer than MAX_PATH, and a run with no standard output at
# all. Then what a Windows user meets: files held open by another program,
# device names and streams refused before anything is sent, the console
# launcher varnholt.com (Ctrl+C in its console stops the command and keeps
# what arrived), a retry that keeps both runs' rows under names of their own,
# a run killed while it writes (it leaves nothing), outputs and
# token files that cannot be used refused before anything is sent, and
# certificates that the program must refuse. Needs the environment of
# wine_env.sh; called by test.sh.
#
# The system's sentences in the expected texts are Wine's ("Sharing
# violation."); Windows words the same errors at more length ("The process
# cannot access the file because it is being used by another process.").
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
exe=$root/build/windows/test/cli/varnholt.exe
com=$root/build/windows/test/cli/varnholt.com
hold_file=$root/build/windows/test/testing/hold_file.exe
service=$root/build/windows/host/tools/fake_service/fake_lookup_service
port=${VARNHOLT_WINDOWS_TEST_PORT:-18453}
expected_result=$root/cli/testdata/expected_result.csv
# The CA file that the test build trusts, written by the fake service.
trusted_ca=$root/build/windows/fake-service/ca.pem
source scripts/fake_service.sh

work=$(mktemp -d)
fake_service_pid=
listener_pid=
hold_pid=
cleanup() {
  stop_process "$fake_service_pid"
  stop_process "$listener_pid"
  stop_process "$hold_pid"
  if [[ -f $work/trusted-ca.pem ]]; then cp "$work/trusted-ca.pem" "$trusted_ca"; fi
  rm -rf "$work"
}
trap cleanup EXIT
start_fake_service "$service" "$port" "$root/build/windows/fake-service" "$work/service.log"

# A working directory and file names outside ASCII.
dir="$work/рабочая папка"
mkdir -p "$dir/папка"
cp "$exe" "$dir/varnholt.exe"
cp "$com" "$dir/varnholt.com"
cp samples/numbers.csv "$dir/входные номера.csv"
cd "$dir"

source "$root/scripts/checks.sh"
# run_and_compare <program> <name> <status> <stdout> -- <arguments...>: runs
# the program and compares.
run_and_compare() {
  local program=$1 name=$2 status=$3 stdout=$4
  shift 5
  local actual_status=0
  wine "$program" "$@" </dev/null >"$work/stdout" 2>"$work/stderr" || actual_status=$?
  if [[ $actual_status -ne $status ]] || ! cmp -s "$work/stdout" <(printf '%s' "$stdout"); then
    fail "$name: status $actual_status (want $status)"
    echo "  stdout: $(printf %q "$(cat "$work/stdout"; printf x)")"
    echo "  want:   $(printf %q "${stdout}x")"
    # What the program or Wine itself said, for a failure that printed nothing.
    echo "  stderr: $(printf %q "$(head -c 2000 "$work/stderr")")"
  else
    passed=$((passed + 1))
  fi
}
expect() { run_and_compare varnholt.exe "$@"; }
expect_com() { run_and_compare varnholt.com "$@"; }
same_listing() {  # same_listing <name> <listing before>: the folder holds the same names
  if [[ $(ls -A) == "$2" ]]; then passed=$((passed + 1)); else fail "$1: the folder changed: $(ls -A | tr '\n' ' ')"; fi
}
wait_for_line() {  # wait_for_line <line> <file> <pid>: until the process prints it
  local deadline=$((SECONDS + 30))
  until { tr -d '\r' <"$2"; } 2>/dev/null | grep -qx "$1"; do
    if ! kill -0 "$3" 2>/dev/null || ((SECONDS > deadline)); then
      echo "no \"$1\" from the helper: $(cat "$2")" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Wine hands the program its full Windows path as the invocation name (the
# Linux root is drive Z:); a shell on Windows passes what the user typed.
windows_dir="Z:${dir//\//\\}"
usage_of() {  # usage_of <program>: the full usage text
  printf 'Usage:\n%s connect <username>:<token>\n%s phones <input_file> <output.csv>\n%s\n' \
    "$windows_dir\\$1" "$windows_dir\\$1" "Supported input formats: .csv, .txt, .ods, .xls, .xlsx"
}
usage=$(usage_of varnholt.exe; printf x)
usage=${usage%x}
expect "full usage" 2 "$usage" -- phones "входные номера.csv"
expect "unknown word, short" 2 "$usage" -- Phones a
expect "connect usage" 2 "Usage:
$windows_dir\\varnholt.exe connect <username>:<token>
" -- connect
expect "connect" 0 $'Connection credentials saved successfully\n' -- connect "demo:token"
same_file "token bytes" <(printf 'demo:token') token.txt

expect "phones" 0 $'Results saved to: результат.csv\n' -- phones "входные номера.csv" "результат.csv"
same_file "result file" "$expected_result" результат.csv

cp "$root/samples/numbers.csv" "папка/номера.CSV"
expect "backslashes and blanks" 0 $'Results saved to: папка\\итог.csv\n' -- phones $'  папка\\номера.CSV\r\n' 'папка\итог.csv'
same_file "result under backslash path" "$expected_result" "папка/итог.csv"

expect "missing input" 1 $'open нет.csv: File not found.\n' -- phones "нет.csv" "результат-2.csv"
expect "missing folder" 1 $'open нет\\вход.csv: Path not found.\n' -- phones 'нет\вход.csv' "результат-2.csv"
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

# A line end in the token file never reaches the wire: the error first, then
# how many numbers never went out (all).
printf 'demo:token\r\n' >token.txt
expect "token with line end" 1 \
  $'ошибка выполнения запроса: POST https://localhost:'"$port"$'/api/v1/trace/phone/quick: invalid header field value for "Authorization"\n3 numbers were not sent\n' \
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

# Paths longer than MAX_PATH (260), as the file dialog can hand them over:
# Wine takes them in any form, so this shows that the long form the program
# makes of them names the same files.
deep=$(printf 'папка-с-длинным-именем-для-путей-длиннее-двухсот-шестидесяти-знаков-%s/' 1 2 3 4 5)
deep=${deep%/}
mkdir -p "$deep"
cp "$root/samples/numbers.csv" "$deep/входные номера.csv"
deep_windows=${deep//\//\\}
((${#windows_dir} + ${#deep_windows} > 300)) || fail "the long path is not long: ${#deep_windows}"
expect "long paths" 0 "Results saved to: $deep_windows\\результат.csv
" -- phones "$deep_windows\\входные номера.csv" "$deep_windows\\результат.csv"
same_file "result under a long path" "$expected_result" "$deep/результат.csv"
expect "long paths, missing input" 1 "open $deep_windows\\нет.csv: File not found.
" -- phones "$deep_windows\\нет.csv" "$deep_windows\\результат.csv"

# --- Files held by another program (as Excel holds the workbook it shows).
# hold <file>: hold_file.exe holds it open without sharing until release.
hold() {
  rm -f release.flag
  rm -f "$work/hold.out"
  wine "$hold_file" "$1" release.flag >"$work/hold.out" 2>/dev/null &
  hold_pid=$!
  wait_for_line holding "$work/hold.out" "$hold_pid"
}
release() {
  touch release.flag
  wait "$hold_pid" || fail "hold_file: status $?"
  hold_pid=
  rm -f release.flag
}
hold token.txt
listing=$(ls -A)
expect "connect, token held" 1 $'open token.txt: Sharing violation.\n' -- connect "new:token"
same_listing "connect, token held: nothing left beside it" "$listing"
release
same_file "held token untouched" <(printf 'demo:token') token.txt

printf 'an earlier result\n' >итог.csv
hold итог.csv
listing=$(ls -A)
expect "phones, output held" 1 $'failed to create file: open итог.csv: Sharing violation.\n' \
  -- phones "входные номера.csv" итог.csv
same_listing "phones, output held: nothing left beside it" "$listing"
release
same_file "held output untouched" <(printf 'an earlier result\n') итог.csv

hold "входные номера.csv"
expect "phones, input held" 1 $'open входные номера.csv: Sharing violation.\n' \
  -- phones "входные номера.csv" "результат-3.csv"
release
absent "held input leaves no output" "результат-3.csv"

# --- varnholt.com: the same command line, the same standard handles, the
# same exit status, from a console.
usage_com=$(usage_of varnholt.com; printf x)
usage_com=${usage_com%x}
expect_com "launcher: usage" 2 "$usage_com" -- phones
expect_com "launcher: phones" 0 $'Results saved to: результат-com.csv\n' -- phones "входные номера.csv" "результат-com.csv"
same_file "launcher: result file" "$expected_result" результат-com.csv
expect_com "launcher: failure" 1 $'open нет.csv: File not found.\n' -- phones "нет.csv" "результат-4.csv"
# Blanks, quotes, a backslash before a quote and Cyrillic survive the trip
# through two command lines.
token='демо:пароль с "кавычками", \" и \ чертой'
expect_com "launcher: argument passed exactly" 0 $'Connection credentials saved successfully\n' -- connect "$token"
same_file "launcher: token bytes" <(printf '%s' "$token") token.txt
printf 'demo:token' >token.txt
status=0
wine varnholt.com phones "входные номера.csv" "результат-5.csv" >&- 2>/dev/null || status=$?
if [[ $status -eq 0 ]]; then passed=$((passed + 1)); else fail "launcher, closed standard output: status $status"; fi
same_file "launcher, closed standard output result" "$expected_result" результат-5.csv
# In a console (a terminal, which Wine makes one of), Cyrillic messages read
# right: varnholt.exe's UTF-8 reaches a console set to UTF-8 in whole lines.
status=0
script -qec "wine varnholt.com phones нет.csv x.csv" /dev/null >"$work/console" 2>&1 || status=$?
shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/console" | tr -d '\r')
if [[ $status -eq 1 && $shown == "open нет.csv: File not found." ]]; then
  passed=$((passed + 1))
else
  fail "launcher in a console: status $status, shown $(printf %q "$shown")"
fi

# --- Ctrl+C in the console through varnholt.com on a slow answer: the
# command stops, keeps the records that had arrived beside the output, says
# so, and ends with status 130.
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "+7916%07d\n", i }' >тысяча.txt
expect "complete reference" 0 $'Results saved to: полный.csv\n' -- phones тысяча.txt полный.csv
stop_process "$fake_service_pid"
start_fake_service "$service" "$port" "$root/build/windows/fake-service" "$work/service.log" --mode trickle:20
# Ctrl+C once the answer is coming in (the program's hidden new file is
# there, so both programs are running and listening for it), and a moment
# later, so that records have arrived.
(
  for _ in $(seq 600); do
    ls -A | grep -q '^\.varnholt-' && break
    sleep 0.05
  done
  sleep 2
  printf '\003'
) | script -qec "wine varnholt.com phones тысяча.txt медленно.csv" "$work/interrupted.log" >/dev/null 2>&1 || true
shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/interrupted.log" | tr -d '\r' | grep '^stopped' || true)
kept=$(sed -n 's/^stopped: \([0-9,]*\) records received were kept in медленно.partial.csv$/\1/p' <<<"$shown" | tr -d ,)
check "Ctrl+C: the stopped line" test -n "$kept"
check "Ctrl+C: status 130" grep -q 'COMMAND_EXIT_CODE="130"' "$work/interrupted.log"
check "Ctrl+C: the kept rows" cmp -s медленно.partial.csv <(head -n $((${kept:-0} + 1)) полный.csv)
absent "Ctrl+C: no output" медленно.csv

# A retry never replaces what the last run kept: the second run's rows take
# the next name, and the first run's stay exactly as they were.
for run in 40:повтор.partial.csv 3:повтор.partial-2.csv; do
  stop_process "$fake_service_pid"
  start_fake_service "$service" "$port" "$root/build/windows/fake-service" "$work/service.log" \
    --mode "break-after:${run%%:*}"
  wine varnholt.exe phones тысяча.txt повтор.csv </dev/null >"$work/stdout" 2>/dev/null || true
  same "retry: the line" "${run%%:*} records received before the failure were kept in ${run#*:}" \
    "$(sed -n 2p "$work/stdout")"
done
check "retry: the first run's rows stay" cmp -s повтор.partial.csv <(head -n 41 полный.csv)
check "retry: the second run's rows" cmp -s повтор.partial-2.csv <(head -n 4 полный.csv)
stop_process "$fake_service_pid"
start_fake_service "$service" "$port" "$root/build/windows/fake-service" "$work/service.log" --mode trickle:20
# Closing the console window: the launcher and the program keep the rows
# within the time Windows gives (CTRL_CLOSE_EVENT), but Wine's console only
# destroys its window and sends no such event.
echo "skipped: the console window closed while a command runs (Wine's console sends no CTRL_CLOSE_EVENT)"

# Killed while it writes: the hidden new file goes with the process (it is
# marked to go when its handle closes until it is complete), and the output
# stays as it was.
printf 'old,result\n' >убит.csv
listing=$(ls -A)
wine varnholt.exe phones тысяча.txt убит.csv </dev/null >/dev/null 2>&1 &
victim=$!
seen=
for _ in $(seq 2000); do
  if compgen -G ".varnholt-*.tmp" >/dev/null; then seen=yes; break; fi
  sleep 0.01
done
kill -KILL "$victim" 2>/dev/null || true
wait "$victim" 2>/dev/null || true
check "killed: its new file was there" test -n "$seen"
for _ in $(seq 50); do compgen -G ".varnholt-*.tmp" >/dev/null || break; sleep 0.1; done
same_listing "killed: nothing left beside the output" "$listing"
same_file "killed: the output untouched" <(printf 'old,result\n') убит.csv

# --- Device names and streams: refused before anything is sent. A listener
# on the service's port records every connection.
stop_process "$fake_service_pid"
fake_service_pid=
rm -f "$work/listener.log"  # so that a "ready" seen is this listener's
python3 "$root/scripts/listener.py" "$port" >"$work/listener.log" 2>&1 &
listener_pid=$!
wait_for_line ready "$work/listener.log" "$listener_pid"
listing=$(ls -A)
while IFS='|' read -r name refusal; do
  expect "reserved: $name" 1 "$refusal
" -- phones "входные номера.csv" "$name"
done <<'NAMES'
NUL.csv|Output file name is reserved on Windows (device NUL): NUL.csv
nul.csv|Output file name is reserved on Windows (device NUL): nul.csv
CON.csv|Output file name is reserved on Windows (device CON): CON.csv
PRN.csv|Output file name is reserved on Windows (device PRN): PRN.csv
AUX.csv|Output file name is reserved on Windows (device AUX): AUX.csv
COM1.csv|Output file name is reserved on Windows (device COM1): COM1.csv
LPT1.csv|Output file name is reserved on Windows (device LPT1): LPT1.csv
Com9 .csv|Output file name is reserved on Windows (device COM9): Com9 .csv
lpt².csv|Output file name is reserved on Windows (device LPT²): lpt².csv
папка\aux.tar.csv|Output file name is reserved on Windows (device AUX): папка\aux.tar.csv
данные:x.csv|Output file name holds ':', which Windows does not allow in file names: данные:x.csv
результат.csv:поток.csv|Output file name holds ':', which Windows does not allow in file names: результат.csv:поток.csv
итог?.csv|Output file name holds '?', which Windows does not allow in file names: итог?.csv
NAMES
check "reserved names: no connection at all" bash -c "! grep -q '^connection' '$work/listener.log'"
same_listing "reserved names: no file made" "$listing"
# An output that could not be replaced at the end is refused before anything
# is sent too: held by another program, in a missing folder, on a missing drive.
hold итог.csv
expect "output held: refused first" 1 $'failed to create file: open итог.csv: Sharing violation.\n' \
  -- phones три.txt итог.csv
release
expect "missing folder: refused first" 1 $'failed to create file: open нет\\r.csv: Path not found.\n' \
  -- phones три.txt 'нет\r.csv'
expect "missing drive: refused first" 1 $'failed to create file: open Q:\\r.csv: File not found.\n' \
  -- phones три.txt 'Q:\r.csv'
check "refused outputs: no connection at all" bash -c "! grep -q '^connection' '$work/listener.log'"
same_listing "refused outputs: no file made" "$listing"
# A token file that cannot be one is refused before anything is sent.
mkdir жетон
cd жетон
mkdir token.txt
run_and_compare ../varnholt.exe "token file that is a folder" 1 $'token.txt is not a regular file\n' -- phones ../три.txt x.csv
rmdir token.txt
head -c 65537 /dev/zero | tr '\0' t >token.txt
run_and_compare ../varnholt.exe "token file over 64 KiB" 1 $'token.txt is larger than 64 KiB, more than any token\n' \
  -- phones ../три.txt x.csv
# The token file is no list, however it is named (another case, another
# hard link, a path through another folder, the full path): refused before
# it is read.
printf 'demo:token' >token.txt
ln token.txt второе-имя.txt
mkdir папка
for input in token.txt 'TOKEN.TXT' '.\token.txt' 'папка\..\Token.Txt' второе-имя.txt "$windows_dir\жетон\token.txt"; do
  run_and_compare ../varnholt.exe "the token file as the input: $input" 1 \
    "Input file is the access token file (token.txt), not a list of numbers: $input"$'\n' -- phones "$input" x.csv
done
absent "the token file as the input: nothing written" x.csv
cd "$dir"
check "refused token files: no connection at all" bash -c "! grep -q '^connection' '$work/listener.log'"
# The listener does see a program that goes on to send (its TLS handshake
# fails against a plain listener).
status=0
wine varnholt.exe phones три.txt обычный.csv </dev/null >/dev/null 2>&1 || status=$?
check "an ordinary name is sent" grep -q '^connection' "$work/listener.log"
check "an ordinary name is sent: status 1" test "$status" -eq 1
stop_process "$listener_pid"
listener_pid=

# --- Certificates. The test build names a CA file, so curl checks the
# server's chain and name itself, through Wine's crypt32, instead of trusting
# Wine's Schannel (which accepts any certificate from the store).
# The authorities' keys are RSA, so every certificate here carries an RSA
# signature: Wine's crypt32 refuses about one ECDSA signature in 128 that is
# sound (one whose integer is shorter than the curve's 32 bytes), and would
# turn the reason checked below into "not signature valid" now and then.
certs=$work/certs
mkdir -p "$certs"
make_ca() {  # make_ca <name>
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$certs/$1.key" -out "$certs/$1.pem" 2>/dev/null
}
make_server() {  # make_server <name> <ca> <subjectAltName>
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" \
    -keyout "$certs/$1.key" -out "$certs/$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" >"$certs/$1.ext"
  openssl x509 -req -in "$certs/$1.csr" -CA "$certs/$2.pem" -CAkey "$certs/$2.key" -CAcreateserial -days 2 \
    -extfile "$certs/$1.ext" -out "$certs/$1.pem" 2>/dev/null
}
make_ca trusted
make_ca stranger
make_server elsewhere trusted "DNS:elsewhere.invalid"
make_server localhost stranger "DNS:localhost,IP:127.0.0.1"
cp "$trusted_ca" "$work/trusted-ca.pem"  # the fake service's, put back on the way out
cp "$certs/trusted.pem" "$trusted_ca"
url="https://localhost:$port/api/v1/trace/phone/quick"
while IFS='|' read -r what server reason; do
  rm -f "$work/listener.log"
  python3 "$root/scripts/listener.py" "$port" "$certs/$server.pem" "$certs/$server.key" \
    </dev/null >"$work/listener.log" 2>&1 &
  listener_pid=$!
  wait_for_line ready "$work/listener.log" "$listener_pid"
  status=0
  wine varnholt.exe phones три.txt сертификат.csv </dev/null >"$work/stdout" 2>/dev/null || status=$?
  # The error, then the numbers that never went out: all three.
  printed=$(cat "$work/stdout")
  want="ошибка выполнения запроса: POST $url: $reason"$'\n3 numbers were not sent'
  if [[ $status -eq 1 && $printed == "$want" ]]; then passed=$((passed + 1)); else
    fail "$what: status $status"
    echo "  printed: $(printf %q "$printed")"
    echo "  want:    $(printf %q "$want")"
  fi
  stop_process "$listener_pid"
  listener_pid=
  check "$what: nothing sent" bash -c "! grep -q 'received [1-9]' '$work/listener.log'"
  absent "$what: no file" сертификат.csv
done <<'CASES'
untrusted authority|localhost|schannel: CertGetCertificateChain trust error CERT_TRUST_IS_PARTIAL_CHAIN
wrong name|elsewhere|schannel: CertGetNameString() failed to match connection hostname (localhost) against server certificate names
CASES

# --- A TLS handshake that never ends is given up after 10 seconds, as on
# Linux, though curl speaks TLS through Schannel here.
rm -f "$work/listener.log"
python3 "$root/scripts/listener.py" "$port" silent </dev/null >"$work/listener.log" 2>&1 &
listener_pid=$!
wait_for_line ready "$work/listener.log" "$listener_pid"
status=0
started=$SECONDS
wine varnholt.exe phones три.txt молчание.csv </dev/null >"$work/stdout" 2>/dev/null || status=$?
took=$((SECONDS - started))
stop_process "$listener_pid"
listener_pid=
printed=$(cat "$work/stdout")
want="ошибка выполнения запроса: POST $url: TLS handshake timeout"$'\n3 numbers were not sent'
if [[ $status -eq 1 && $printed == "$want" && $took -ge 9 && $took -le 20 ]]; then passed=$((passed + 1)); else
  fail "handshake that hangs: status $status after $took s"
  echo "  printed: $(printf %q "$printed")"
  echo "  want:    $(printf %q "$want")"
fi
absent "handshake that hangs: no file" молчание.csv

checks_done "Windows command line"
