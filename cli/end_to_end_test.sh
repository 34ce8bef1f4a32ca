#!/usr/bin/env bash
# The real program, run as a user runs it, against the local fake lookup
# service: exact standard output, exit status and files for each command.
#
#   cli/end_to_end_test.sh <varnholt> <fake_lookup_service> <repository root>
#
# The program was built to trust the CA that the service writes to
# <repository root>/build/fake-service and to send to 127.0.0.1:18443.
set -euo pipefail
program=$(realpath "$1")
service=$(realpath "$2")
root=$(realpath "$3")
source "$root/scripts/fake_service.sh"

work=$(mktemp -d)
listener_pid=
trap 'kill $fake_service_pid $listener_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
start_fake_service "$service" 18443 "$root/build/fake-service" "$work/service.log"
cd "$work"

source "$root/scripts/checks.sh"
# expect <name> <status> <stdout> -- <arguments...>: runs the program and compares.
expect() {
  local name=$1 status=$2 stdout=$3
  shift 4
  local actual_status=0
  "$program" "$@" >"$work/stdout" 2>"$work/stderr" || actual_status=$?
  local actual
  actual=$(cat "$work/stdout"; printf x)
  if [[ "${actual%x}" != "$stdout" || $actual_status -ne $status || -s "$work/stderr" ]]; then
    fail "$name: status $actual_status (want $status)"
    echo "  stdout: $(printf %q "${actual%x}")"
    echo "  want:   $(printf %q "$stdout")"
    [[ -s "$work/stderr" ]] && echo "  stderr: $(cat "$work/stderr")"
  else
    passed=$((passed + 1))
  fi
}

usage="Usage:
$program connect <username>:<token>
$program phones <input_file> <output.csv>
Supported input formats: .csv, .txt, .ods, .xls, .xlsx
"
expect "full usage" 2 "$usage" -- phones only-one
expect "connect usage" 2 "Usage:
$program connect <username>:<token>
" -- connect
# No display: the control panel cannot open its window, says so and fails.
display=${DISPLAY-}
unset DISPLAY
expect "no display" 1 $'Не удалось открыть окно: нет доступа к графической среде\n' --
if [[ -n $display ]]; then export DISPLAY=$display; fi

expect "connect" 0 $'Connection credentials saved successfully\n' -- connect demo:token
same_file "token bytes" <(printf 'demo:token') token.txt

expect "phones" 0 $'Results saved to: result.csv\n' -- phones "$root/samples/numbers.csv" result.csv
same_file "result file" "$root/cli/testdata/expected_result.csv" result.csv

mkdir -p "папка"
cp "$root/samples/numbers.csv" "папка/номера.CSV"
expect "unicode paths" 0 $'Results saved to: папка/итог.csv\n' -- phones "  папка/номера.CSV"$'\n' "папка/итог.csv"
same_file "unicode result" "$root/cli/testdata/expected_result.csv" "папка/итог.csv"

printf '' >empty.txt
expect "no records" 1 $'empty slice\n' -- phones empty.txt none.csv
absent "no records leaves no file" none.csv

expect "unknown command" 2 $'Unknown command: lookup\nAvailable commands: connect, phones\n' -- lookup empty.txt x.csv
expect "output name" 1 $'Output file must have .csv extension\n' -- phones empty.txt x.CSV
expect "spreadsheet" 1 $'XLSX format support not implemented yet. Please convert to CSV or TXT\n' -- phones book.xlsx x.csv

printf '1\n2\n3\n' >three.txt
printf 'demo:other' >token.txt
expect "refused token" 1 $'API вернул ошибку: 401 - {"error":"unauthorized"}\n' -- phones three.txt refused.csv
absent "refused leaves no file" refused.csv

# A line end in the token file is never put on the wire: the client refuses
# it, and the body's writer reports the first number it could not hand over
# and how many more there were.
printf 'demo:token\n' >token.txt
expect "token with line end" 1 \
  $'io: read/write on closed pipe\n2 more numbers were not sent\nошибка выполнения запроса: POST https://127.0.0.1:18443/api/v1/trace/phone/quick: invalid header field value for "Authorization"\n' \
  -- phones three.txt bad.csv
absent "bad token leaves no file" bad.csv

# Nobody reads standard output: the command still does its work.
printf 'demo:token' >token.txt
status=0
"$program" phones "$root/samples/numbers.csv" closed.csv >&- 2>/dev/null || status=$?
same "closed stdout: status" 0 "$status"
same_file "closed stdout result" "$root/cli/testdata/expected_result.csv" closed.csv

# On a terminal, standard error carries a live meter, redrawn in place and
# ended with a line feed; standard output keeps exactly its message. (Every
# run above had standard error on a file, and each checked that it stayed empty.)
script -qec "$(printf '%q ' "$program" phones "$root/samples/numbers.csv" metered.csv) >metered.out" terminal.log >/dev/null ||
  true
same "meter leaves standard output alone" $'Results saved to: metered.csv\nx' "$(cat metered.out; printf x)"
meter=$(tr -d '\n' <terminal.log | grep -o $'\rsent [0-9,]*/[0-9,]* numbers | received [0-9,]*/[0-9,]* records | [0-9.]* MB | [0-9.]* MB/s | [0-9]*:[0-9][0-9]' | tail -1)
same "meter on a terminal" $'\rsent 4/4 numbers | received 4/4 records' "${meter%% | [0-9.]* MB |*}"
same_file "metered result" "$root/cli/testdata/expected_result.csv" metered.csv

# Killed at the moment its new result file exists: the old result keeps
# every byte, and nothing else is left in its folder.
mkdir kept
printf 'old,result\n' >kept/out.csv
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "+7916%07d\n", i }' >many.txt
"$program" phones many.txt kept/out.csv >/dev/null 2>&1 &
victim=$!
new_file=
for _ in $(seq 3000); do
  new_file=$(find "/proc/$victim/fd" -lname "$work/kept/*" -printf '%l\n' 2>/dev/null | grep -v '/out.csv$' || true)
  [[ -n $new_file ]] && break
  sleep 0.005
done
kill -KILL "$victim" 2>/dev/null || true
wait "$victim" 2>/dev/null || true
check "kill: the new file was seen" test -n "$new_file"
same_file "killed run keeps the old result" <(printf 'old,result\n') kept/out.csv
same "killed run leaves nothing beside it" "out.csv" "$(ls -A kept)"

# --- Nothing paid for is lost. The reference: a complete run of 1,000 numbers.
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "+7916%07d\n", i }' >thousand.txt
expect "complete reference" 0 $'Results saved to: complete.csv\n' -- phones thousand.txt complete.csv
# restart_service [mode]: the fake service again, in another mode.
restart_service() {
  kill "$fake_service_pid" 2>/dev/null || true
  wait "$fake_service_pid" 2>/dev/null || true
  start_fake_service "$service" 18443 "$root/build/fake-service" "$work/service.log" "$@"
}
# expect_kept <name> <file> <records>: the file holds the header and the
# first records of the complete run, byte for byte.
expect_kept() {
  if [[ $3 -gt 0 ]] && cmp -s "$2" <(head -n $(($3 + 1)) complete.csv); then passed=$((passed + 1)); else
    fail "$1: $2 is not the first $3 records of the complete result"
  fi
}
read_answer_error="ошибка чтения ответа: POST https://127.0.0.1:18443/api/v1/trace/phone/quick: "

# The answer breaks off after 300 records: the error as always, then where
# the 300 went; the output itself is left as it was.
restart_service --mode break-after:300
printf 'old,result\n' >cut.csv
status=0
"$program" phones thousand.txt cut.csv >cut.out 2>"$work/stderr" || status=$?
same "broken off: status" 1 "$status"
first_line=$(head -n1 cut.out)
same "broken off: the error first" "$read_answer_error" "${first_line:0:${#read_answer_error}}"
same "broken off: then what was kept" "300 records received before the failure were kept in cut.partial.csv" \
  "$(sed -n 2p cut.out)"
same "broken off: two lines" 2 "$(wc -l <cut.out)"
expect_kept "broken off: the kept rows" cut.partial.csv 300
same_file "broken off: the output untouched" <(printf 'old,result\n') cut.csv

# Broken off before the first record: nothing to keep, nothing more said.
restart_service --mode break-after:0
status=0
"$program" phones thousand.txt none.csv >none.out 2>"$work/stderr" || status=$?
same "broken off at once: status" 1 "$status"
same "broken off at once: one line" 1 "$(wc -l <none.out)"
absent "broken off at once: no output" none.csv
absent "broken off at once: nothing kept" none.partial.csv

# Ctrl+C in the terminal on a slow answer: the trace stops, what arrived is
# kept, status 130. SIGTERM likewise, status 143.
restart_service --mode trickle:20
# Ctrl+C once the answer is coming in (the new result file is open), and a
# moment later, so that records have arrived.
answer_coming() {  # answer_coming <command line>: waits until that program has opened its result file
  local pid=
  for _ in $(seq 600); do
    pid=$(pgrep -n -f "^$1" || true)
    # The new file: unnamed ("#<inode> (deleted)") or of the program's own naming.
    if [[ -n $pid ]] && find "/proc/$pid/fd" \( -lname "$work/#*" -o -lname "$work/.varnholt-*" \) 2>/dev/null |
      grep -q .; then
      return 0
    fi
    sleep 0.05
  done
  echo "the program never opened its result file" >&2
  return 1
}
(answer_coming "$program phones thousand.txt slow.csv"; sleep 1; printf '\003') |
  script -qec "$(printf '%q ' "$program" phones thousand.txt slow.csv) >slow.out" interrupted.log >/dev/null || true
stopped=$(cat slow.out)
kept=$(sed -n 's/^stopped: \([0-9,]*\) records received were kept in slow.partial.csv$/\1/p' <<<"$stopped" | tr -d ,)
same "Ctrl+C: the stopped line" "stopped: ${kept:-?} records received were kept in slow.partial.csv" "$stopped"
same "Ctrl+C: status 130" 130 "$(sed -n 's/.*COMMAND_EXIT_CODE="\([0-9]*\)".*/\1/p' interrupted.log)"
expect_kept "Ctrl+C: the kept rows" slow.partial.csv "${kept:-0}"
absent "Ctrl+C: no output" slow.csv

"$program" phones thousand.txt term.csv >term.out 2>"$work/stderr" &
victim=$!
answer_coming "$program phones thousand.txt term.csv"
sleep 1
kill -TERM "$victim"
status=0
wait "$victim" || status=$?
kept=$(sed -n 's/^stopped: \([0-9,]*\) records received were kept in term.partial.csv$/\1/p' term.out | tr -d ,)
same "SIGTERM: status 143" 143 "$status"
expect_kept "SIGTERM: the kept rows" term.partial.csv "${kept:-0}"

# An output that could not be written at the end is refused before anything
# is sent: a listener in the service's place sees no connection at all.
kill "$fake_service_pid" 2>/dev/null || true
wait "$fake_service_pid" 2>/dev/null || true
python3 "$root/scripts/listener.py" 18443 >"$work/listener.log" 2>&1 &
listener_pid=$!
until grep -q '^ready$' "$work/listener.log" 2>/dev/null; do sleep 0.1; done
expect "missing folder" 1 $'failed to create file: open no/such/folder/out.csv: No such file or directory\n' \
  -- phones three.txt no/such/folder/out.csv
long_name=$(printf 'a%.0s' $(seq 251)).csv  # 255 bytes, the most a folder takes
expect "name longer than the folder takes" 1 "failed to create file: open x$long_name: File name too long"$'\n' \
  -- phones three.txt "x$long_name"
# As an ordinary user (root becomes one), in a folder that user may not write.
as_ordinary=()
[[ $EUID -ne 0 ]] || as_ordinary=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [[ $EUID -ne 0 ]] || "${as_ordinary[@]}" true 2>/dev/null; then
  mkdir -m 0755 shared shared/shut
  cp three.txt token.txt shared/
  chmod 0555 shared/shut
  status=0
  (cd shared && "${as_ordinary[@]}" "$program" phones three.txt shut/out.csv) >shut.out 2>"$work/stderr" || status=$?
  same "read-only folder: status" 1 "$status"
  same "read-only folder: the reason" "failed to create file: open shut/out.csv: Permission denied" "$(cat shut.out)"
else
  echo "skipped: a read-only folder (root cannot become an ordinary user here)"
fi
# A token file that cannot be one: refused at once, whatever it is.
mkdir tokens
cp three.txt tokens/
cd tokens
mkfifo token.txt
expect "token file that is a FIFO" 1 $'token.txt is not a regular file\n' -- phones three.txt out.csv
rm token.txt
ln -s /dev/zero token.txt
expect "token file that leads to /dev/zero" 1 $'token.txt is not a regular file\n' -- phones three.txt out.csv
rm token.txt
head -c 65537 /dev/zero | tr '\0' t >token.txt
expect "token file over 64 KiB" 1 $'token.txt is larger than 64 KiB, more than any token\n' -- phones three.txt out.csv
rm token.txt
mkfifo token.txt
expect "connect replaces a FIFO" 0 $'Connection credentials saved successfully\n' -- connect demo:token
same_file "connect replaces a FIFO: the token" <(printf 'demo:token') token.txt
same "nothing else beside the token" "three.txt token.txt" "$(ls -A | tr '\n' ' ' | sed 's/ $//')"
cd "$work"
# A link another user put in a shared sticky folder is refused by the system
# (where fs.protected_symlinks is on), with its reason. Only root may make
# the link another user's.
if [[ $(cat /proc/sys/fs/protected_symlinks 2>/dev/null) == 1 && $EUID -eq 0 ]]; then
  mkdir -m 1777 sticky
  printf 'precious\n' >precious.csv
  ln -s ../precious.csv sticky/out.csv
  chown -h 65534:65534 sticky/out.csv
  expect "planted link" 1 $'failed to create file: open sticky/out.csv: Permission denied\n' \
    -- phones three.txt sticky/out.csv
  same_file "planted link: the file it leads to untouched" <(printf 'precious\n') precious.csv
else
  echo "skipped: a planted link in a sticky folder (fs.protected_symlinks is off on this machine, or this is not root)"
fi
# The token file is no list, however it is named: refused before it is read.
mkdir own own/sub
printf 'demo:token' >own/token.txt
ln own/token.txt own/hard.txt
ln -s token.txt own/link.txt
cd own
for input in token.txt ./token.txt "$work/own/token.txt" sub/../token.txt hard.txt link.txt ' token.txt'; do
  expect "the token file as the input: '$input'" 1 \
    "Input file is the access token file (token.txt), not a list of numbers: $input"$'\n' -- phones "$input" out.csv
done
same "the token file as the input: nothing written" "hard.txt link.txt sub token.txt" "$(ls | tr '\n' ' ' | sed 's/ $//')"
cd "$work"
check "refused outputs and inputs: the listener saw no connection" bash -c '! grep -q "^connection" "$1"' _ \
  "$work/listener.log"
# The same bytes in another file are an ordinary list, sent as any other (the
# handshake then fails against the plain listener).
cp own/token.txt own/copy.txt
status=0
(cd own && "$program" phones copy.txt out.csv >/dev/null 2>&1) || status=$?
check "a copy of the token is sent like any list" grep -q "^connection" "$work/listener.log"
same "a copy of the token: the failed handshake's status" 1 "$status"
kill "$listener_pid" 2>/dev/null || true
wait "$listener_pid" 2>/dev/null || true

# Any name the folder takes works: the new file's own name is short.
restart_service
expect "longest name" 0 "Results saved to: $long_name"$'\n' -- phones "$root/samples/numbers.csv" "$long_name"
same_file "longest name result" "$root/cli/testdata/expected_result.csv" "$long_name"

# --- Outputs that are no files.
# A link to standard output, which is a pipe: the rows go down the pipe.
ln -s /dev/stdout so.csv
status=0
"$program" phones "$root/samples/numbers.csv" so.csv 2>"$work/stderr" | cat >piped.out || status=$?
same "/dev/stdout to a pipe: status" 0 "$status"
same_file "/dev/stdout to a pipe: rows, then the message" \
  <(cat "$root/cli/testdata/expected_result.csv"; printf 'Results saved to: so.csv\n') piped.out
# A FIFO whose reader leaves after 100 bytes: the write fails, the run ends.
mkfifo fifo.csv
head -c 100 fifo.csv >head.out &
reader=$!
status=0
"$program" phones thousand.txt fifo.csv >fifo.out 2>"$work/stderr" || status=$?
wait "$reader" || true
same "FIFO reader leaves: status" 1 "$status"
if grep -qx 'failed to write row [0-9]*: write fifo.csv: Broken pipe' fifo.out && [[ $(wc -l <fifo.out) -eq 1 ]]; then
  passed=$((passed + 1))
else
  fail "FIFO reader leaves: $(cat fifo.out)"
fi
same "FIFO reader leaves: it had its 100 bytes" 100 "$(wc -c <head.out)"
# A FIFO that nobody reads: the run waits, and Ctrl+C ends the wait.
(sleep 1; printf '\003') | script -qec "$(printf '%q ' "$program" phones three.txt fifo.csv) >waiting.out" \
  waiting.log >/dev/null || true
same "Ctrl+C while a FIFO waits for its reader" "stopped" "$(cat waiting.out)"
same "Ctrl+C while a FIFO waits: status 130" 130 "$(sed -n 's/.*COMMAND_EXIT_CODE="\([0-9]*\)".*/\1/p' waiting.log)"

# The file-size limit (ulimit -f) fails the write, with a word, and the old
# result stays.
mkdir limited
printf 'old,result\n' >limited/out.csv
status=0
(ulimit -f 100 && exec "$program" phones thousand.txt limited/out.csv) >limited.out 2>"$work/stderr" || status=$?
same "file-size limit: status" 1 "$status"
check "file-size limit: $(cat limited.out)" grep -qx 'failed to write row [0-9]*: write limited/out.csv: File too large' limited.out
same_file "file-size limit: the old result stays" <(printf 'old,result\n') limited/out.csv
same "file-size limit: nothing beside it" "out.csv" "$(ls -A limited)"

# Without /proc (some containers and chroots) both commands work; the new
# file then has a hidden name beside the target from the start. A run killed
# then leaves it behind, and the next run into the folder removes it.
if ldd "$program" | grep -q libasan; then
  # Its leak checker needs /proc, and reads even its options from there.
  echo "skipped: no /proc (a sanitized build cannot run without it)"
elif unshare -m umount -l /proc 2>/dev/null; then
  mkdir noproc
  cp many.txt noproc/
  status=0
  unshare -m bash -c 'umount -l /proc && cd noproc && "$1" connect demo:token && "$1" phones "$2" out.csv' _ \
    "$program" "$root/samples/numbers.csv" >noproc.out 2>"$work/stderr" || status=$?
  same "no /proc: status" 0 "$status"
  same "no /proc: messages" $'Connection credentials saved successfully\nResults saved to: out.csv' "$(cat noproc.out)"
  same_file "no /proc: the token" <(printf 'demo:token') noproc/token.txt
  same_file "no /proc: the result" "$root/cli/testdata/expected_result.csv" noproc/out.csv
  unshare -m bash -c 'umount -l /proc && cd noproc && exec "$1" phones many.txt killed.csv' _ "$program" \
    >/dev/null 2>&1 &
  victim=$!
  for _ in $(seq 3000); do
    compgen -G "noproc/.varnholt-*.tmp" >/dev/null && break
    sleep 0.005
  done
  kill -KILL "$victim" 2>/dev/null || true
  wait "$victim" 2>/dev/null || true
  check "no /proc: the killed run's file was seen" bash -c 'compgen -G "noproc/.varnholt-*.tmp" >/dev/null'
  (cd noproc && "$program" phones "$root/samples/numbers.csv" again.csv >/dev/null 2>&1)
  same "the next run removes what the killed one left" "again.csv many.txt out.csv token.txt" \
    "$(ls -A noproc | tr '\n' ' ' | sed 's/ $//')"
else
  echo "skipped: no /proc (no private mount namespace here, or /proc may not be unmounted in it)"
fi

checks_done "end to end"
