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
# Rows that no nearer folder takes are kept in the test's own folder, not the machine's.
export XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir "$TMPDIR"

source "$root/scripts/checks.sh"
# What runs a command as an ordinary user, for the cases where root's rights
# would hide the point (root becomes user 65534).
as_ordinary=()
[[ $EUID -ne 0 ]] || as_ordinary=(setpriv --reuid=65534 --regid=65534 --clear-groups)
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
    if [[ -s "$work/stderr" ]]; then echo "  stderr: $(cat "$work/stderr")"; fi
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
# it. The error comes first, then how many numbers never went out (all).
printf 'demo:token\n' >token.txt
expect "token with line end" 1 \
  $'ошибка выполнения запроса: POST https://127.0.0.1:18443/api/v1/trace/phone/quick: invalid header field value for "Authorization"\n3 numbers were not sent\n' \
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
meter=$(tr -d '\n' <terminal.log | grep -o $'\rsent [0-9,]*/[0-9,]* numbers | received [0-9,]*/[0-9,]* records | [0-9.]* MB | [0-9.]* MB/s | [0-9.,]* records/s | [0-9]*:[0-9][0-9]' | tail -1)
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

# Broken off right after the 300th record's closing brace, and after the comma
# that follows it: that record arrived whole and is kept with the others.
for tail in 0 1; do
  restart_service --mode "break-after:300:$tail"
  status=0
  "$program" phones thousand.txt brace.csv >brace.out 2>"$work/stderr" || status=$?
  same "broken off after a '}' (+$tail): status" 1 "$status"
  same "broken off after a '}' (+$tail): all 300 kept" \
    "300 records received before the failure were kept in brace.partial.csv" "$(sed -n 2p brace.out)"
  expect_kept "broken off after a '}' (+$tail): the kept rows" brace.partial.csv 300
  rm -f brace.partial.csv
done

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
    if [[ -n $pid ]] && find "/proc/$pid/fd" \( -lname "$work/*#*" -o -lname "$work/*.varnholt-*" \) 2>/dev/null |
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

# SIGHUP (the terminal closed) and SIGQUIT (Ctrl+\) stop it the same way:
# statuses 129 and 131. Meanwhile its connection carries TCP keepalive, a
# probe after 60 s of silence (the system's default would be two hours).
for signal in HUP:129 QUIT:131; do
  name=${signal%%:*}
  # A background job of a script starts with SIGQUIT ignored; a terminal's
  # foreground program does not.
  env --default-signal=QUIT "$program" phones thousand.txt "sig$name.csv" >"sig$name.out" 2>"$work/stderr" &
  victim=$!
  answer_coming "$program phones thousand.txt sig$name.csv"
  sleep 1
  if [[ $name == HUP ]]; then
    timer=$(ss -tnoH state established '( dport = :18443 )' | grep -o 'timer:(keepalive,[0-9]*sec' | head -1)
    seconds=${timer##*,}
    seconds=${seconds%sec}
    check "keepalive on the connection: ${timer:-no keepalive timer}" test "${seconds:-0}" -gt 0 -a "${seconds:-0}" -le 60
  fi
  kill "-$name" "$victim"
  status=0
  wait "$victim" || status=$?
  kept=$(sed -n "s/^stopped: \([0-9,]*\) records received were kept in sig$name.partial.csv\$/\1/p" "sig$name.out" |
    tr -d ,)
  same "SIG$name: status ${signal##*:}" "${signal##*:}" "$status"
  expect_kept "SIG$name: the kept rows" "sig$name.partial.csv" "${kept:-0}"
done

# The terminal itself goes (its window closed, an SSH connection dropped):
# the program hears SIGHUP, its writes to the terminal fail and neither kill
# nor hang it, the rows are kept and it ends with 129.
rm -f hangup.now
python3 - "$program" phones thousand.txt hangup.csv >hangup.status <<'PY' &
import fcntl, os, select, subprocess, sys, termios, time
master, slave = os.openpty()
def own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
child = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave, stderr=slave, preexec_fn=own_terminal)
os.close(slave)
while child.poll() is None and not os.path.exists("hangup.now"):
    if select.select([master], [], [], 0.05)[0]:
        os.read(master, 65536)
os.close(master)
try:
    print(child.wait(timeout=30))
except subprocess.TimeoutExpired:
    child.kill()
    print("hung")
PY
helper=$!
answer_coming "$program phones thousand.txt hangup.csv"
sleep 1
touch hangup.now
wait "$helper" || true
same "closed terminal: status 129" 129 "$(cat hangup.status)"
if [[ -f hangup.partial.csv ]]; then
  expect_kept "closed terminal: the kept rows" hangup.partial.csv $(($(wc -l <hangup.partial.csv) - 1))
else
  fail "closed terminal: nothing kept"
fi

# The output's folder goes while the answer comes: the rows go to the
# working directory, and the line says why.
mkdir gone
"$program" phones thousand.txt gone/vanished.csv >gone.out 2>"$work/stderr" &
victim=$!
answer_coming "$program phones thousand.txt gone/vanished.csv"
sleep 1
rm -rf gone
kill -TERM "$victim"
wait "$victim" || true
kept=$(sed -n "s|^stopped: \([0-9,]*\) records received were kept in $work/vanished.partial.csv (the output's folder could not take them: No such file or directory)\$|\1|p" gone.out | tr -d ,)
check "folder gone: $(cat gone.out)" test -n "$kept"
expect_kept "folder gone: the kept rows" vanished.partial.csv "${kept:-0}"

# A FIFO's reader gets every complete row when the run is stopped, and the
# line counts them rather than saying a bare "stopped".
mkfifo stopped-fifo.csv
cat stopped-fifo.csv >stopped-fifo.got &
reader=$!
"$program" phones thousand.txt stopped-fifo.csv >stopped-fifo.out 2>"$work/stderr" &
victim=$!
sleep 2
kill -TERM "$victim"
wait "$victim" || true
wait "$reader" || true
kept=$(sed -n 's/^stopped: \([0-9,]*\) records received were written to stopped-fifo.csv$/\1/p' stopped-fifo.out | tr -d ,)
check "FIFO, stopped: $(cat stopped-fifo.out)" test -n "$kept"
expect_kept "FIFO, stopped: the reader's rows" stopped-fifo.got "${kept:-0}"

# As an ordinary user (root becomes one), whom a read-only folder stops: the
# output's folder made read-only meanwhile sends the rows to the working
# directory; an output that is a link into a folder made read-only keeps them
# beside the link.
if [[ $EUID -ne 0 ]] || "${as_ordinary[@]}" true 2>/dev/null; then
  mkdir -p user/shut user/real user/links
  cp thousand.txt token.txt user/
  ln -s ../real/out.csv user/links/out.csv
  [[ $EUID -ne 0 ]] || chown -R 65534:65534 user
  for case in "shut/out.csv:shut:$work/user/out.partial.csv (the output's folder could not take them: Permission denied)" \
    "links/out.csv:real:links/out.partial.csv"; do
    output=${case%%:*}
    rest=${case#*:}
    folder=${rest%%:*}
    where=${rest#*:}
    (cd user && exec "${as_ordinary[@]}" "$program" phones thousand.txt "$output") >user.out 2>"$work/stderr" &
    victim=$!
    answer_coming "$program phones thousand.txt $output"
    sleep 1
    chmod 0555 "user/$folder"
    kill -TERM "$victim"
    wait "$victim" || true
    kept=$(grep -F "records received were kept in $where" user.out | sed -n 's/^stopped: \([0-9,]*\) records.*/\1/p' | tr -d , || true)
    check "read-only meanwhile ($output): $(cat user.out)" test -n "$kept"
    kept_file=$where
    [[ $kept_file == /* ]] || kept_file=user/$kept_file
    expect_kept "read-only meanwhile ($output): the kept rows" "${kept_file%% (*}" "${kept:-0}"
    chmod 0755 "user/$folder"
  done
else
  echo "skipped: folders made read-only meanwhile (root cannot become an ordinary user here)"
fi

# A retry never replaces what the last run kept: each run's rows get a name
# of their own, and an earlier kept file (read-only, the user's own bits)
# stays exactly as it was.
restart_service --mode break-after:40
"$program" phones thousand.txt retry.csv >retry1.out 2>"$work/stderr" || true
chmod 0600 retry.partial.csv
restart_service --mode break-after:3
"$program" phones thousand.txt retry.csv >retry2.out 2>"$work/stderr" || true
same "retry: the second run's line" "3 records received before the failure were kept in retry.partial-2.csv" \
  "$(sed -n 2p retry2.out)"
expect_kept "retry: the first run's rows stay" retry.partial.csv 40
same "retry: and its bits" 600 "$(stat -c %a retry.partial.csv)"
expect_kept "retry: the second run's rows" retry.partial-2.csv 3

# The output is a link to the name the kept file would take: what the link
# shows stays as it was, and the rows take the next name.
printf 'what the link shows\n' >shown.partial.csv
ln -s shown.partial.csv shown.csv
"$program" phones thousand.txt shown.csv >shown.out 2>"$work/stderr" || true
same "link to the kept name: the line" "3 records received before the failure were kept in shown.partial-2.csv" \
  "$(sed -n 2p shown.out)"
same_file "link to the kept name: what it shows" <(printf 'what the link shows\n') shown.partial.csv
check "link to the kept name: still a link" test -L shown.csv
expect_kept "link to the kept name: the rows" shown.partial-2.csv 3

# An output name the folder takes, but not with ".partial" in it: the short
# name of the run's start, in the same folder.
long_output=$(printf 'b%.0s' $(seq 251)).csv
"$program" phones thousand.txt "$long_output" >long.out 2>"$work/stderr" || true
short=$(sed -n 's/^3 records received before the failure were kept in \(varnholt-partial-[0-9]\{8\}-[0-9]\{6\}\.csv\)$/\1/p' long.out)
check "longest name: the short name ($(sed -n 2p long.out))" test -n "$short"
[[ -z $short ]] || expect_kept "longest name: the rows" "$short" 3

# A FIFO's reader gets exactly the rows that arrived before the answer broke off.
mkfifo broken-fifo.csv
cat broken-fifo.csv >broken-fifo.got &
reader=$!
"$program" phones thousand.txt broken-fifo.csv >broken-fifo.out 2>"$work/stderr" || true
wait "$reader" || true
same "FIFO, broken off: the line" "3 records received before the failure were written to broken-fifo.csv" \
  "$(sed -n 2p broken-fifo.out)"
expect_kept "FIFO, broken off: the reader's rows" broken-fifo.got 3

# 101 names of the old temporary pattern (".varnholt-<pid>-<n>.tmp"), laid as
# links to another file while the program reads its list, change nothing;
# nor does the clean-up of leftovers touch another user's file of the pattern.
restart_service
mkdir plant
mkfifo plant/in.txt
printf 'precious\n' >precious.csv
(exit 0) &
dead=$!
wait "$dead" || true
printf 'left\n' >"plant/.varnholt-$dead-0123456789abcdef.tmp"
printf 'theirs\n' >"plant/.varnholt-$dead-fedcba9876543210.tmp"
[[ $EUID -ne 0 ]] || chown 65534:65534 "plant/.varnholt-$dead-fedcba9876543210.tmp"
"$program" phones plant/in.txt plant/out.csv >plant.out 2>"$work/stderr" &
victim=$!
for n in $(seq 0 100); do ln -s ../precious.csv "plant/.varnholt-$victim-$n.tmp"; done
cat thousand.txt >plant/in.txt
status=0
wait "$victim" || status=$?
same "planted names: status" 0 "$status"
same "planted names: the message" "Results saved to: plant/out.csv" "$(cat plant.out)"
same_file "planted names: the result" complete.csv plant/out.csv
same_file "planted names: the file they lead to" <(printf 'precious\n') precious.csv
same "planted names: all still there" 101 "$(find plant -name ".varnholt-$victim-*.tmp" -type l | wc -l)"
absent "leftovers: the user's own goes" "plant/.varnholt-$dead-0123456789abcdef.tmp"
if [[ $EUID -eq 0 ]]; then
  same_file "leftovers: another user's stays" <(printf 'theirs\n') "plant/.varnholt-$dead-fedcba9876543210.tmp"
fi

# The output's file system has no room (a small tmpfs): the rows go on into
# the working directory, all of them, and the lines say so.
if unshare -m true 2>/dev/null; then
  mkdir small
  status=0
  unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs small && exec "$1" phones thousand.txt small/full.csv' _ \
    "$program" >small.out 2>"$work/stderr" || status=$?
  same "no room: status" 1 "$status"
  check "no room: the write's error ($(head -n1 small.out))" \
    grep -qx 'failed to write row [0-9]*: write small/full.csv: No space left on device' <(head -n1 small.out)
  same "no room: where all went" \
    "1,000 records received before the failure were kept in $work/full.partial.csv (the output's folder could not take them: No space left on device)" \
    "$(sed -n 2p small.out)"
  same_file "no room: every row" complete.csv full.partial.csv
else
  echo "skipped: a full file system (no private mount namespace here)"
fi

restart_service --mode trickle:20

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

# Nothing listens: no connection is made. The error first, then the count of
# the numbers that never went out, all of them.
status=0
"$program" phones three.txt unreached.csv >unreached.out 2>"$work/stderr" || status=$?
same "no connection: status" 1 "$status"
no_connection="ошибка выполнения запроса: POST https://127.0.0.1:18443/api/v1/trace/phone/quick: "
first_line=$(head -n1 unreached.out)
same "no connection: the error first" "$no_connection" "${first_line:0:${#no_connection}}"
same "no connection: then what was not sent" "3 numbers were not sent" "$(sed -n 2p unreached.out)"
same "no connection: two lines" 2 "$(wc -l <unreached.out)"
absent "no connection: no output" unreached.csv

# Ctrl+C while the handshake hangs, before any answer: the stop's own line,
# then the count of the numbers that never went out.
python3 "$root/scripts/listener.py" 18443 silent >"$work/listener.log" 2>&1 &
listener_pid=$!
until grep -q '^ready$' "$work/listener.log" 2>/dev/null; do sleep 0.1; done
(sleep 1; printf '\003') | script -qec "$(printf '%q ' "$program" phones three.txt hung.csv) >hung.out" \
  hung.log >/dev/null || true
same "Ctrl+C before the answer" $'stopped\n3 numbers were not sent' "$(cat hung.out)"
same "Ctrl+C before the answer: status 130" 130 "$(sed -n 's/.*COMMAND_EXIT_CODE="\([0-9]*\)".*/\1/p' hung.log)"
absent "Ctrl+C before the answer: no output" hung.csv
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
if grep -qx 'failed to write row [0-9]*: write fifo.csv: Broken pipe' <(head -n1 fifo.out) &&
  grep -qx '1,000 records received before the failure; the first [0-9,]* were written to fifo.csv' <(sed -n 2p fifo.out) &&
  [[ $(wc -l <fifo.out) -eq 2 ]]; then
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

# The file-size limit (ulimit -f) fails the write, with a word; the old
# result stays, and the complete rows written are kept beside it.
mkdir limited
printf 'old,result\n' >limited/out.csv
status=0
(ulimit -f 100 && exec "$program" phones thousand.txt limited/out.csv) >limited.out 2>"$work/stderr" || status=$?
same "file-size limit: status" 1 "$status"
check "file-size limit: $(head -n1 limited.out)" \
  grep -qx 'failed to write row [0-9]*: write limited/out.csv: File too large' <(head -n1 limited.out)
kept=$(sed -n 's/^1,000 records received before the failure; the first \([0-9,]*\) were kept in limited\/out.partial.csv$/\1/p' limited.out | tr -d ,)
check "file-size limit: $(sed -n 2p limited.out)" test -n "$kept"
expect_kept "file-size limit: the complete rows written" limited/out.partial.csv "${kept:-0}"
check "file-size limit: within the limit" test "$(stat -c %s limited/out.partial.csv)" -le 102400
same_file "file-size limit: the old result stays" <(printf 'old,result\n') limited/out.csv
same "file-size limit: nothing else beside it" "out.csv out.partial.csv" "$(ls -A limited | tr '\n' ' ' | sed 's/ $//')"

# Without /proc (some containers and chroots) both commands work; the new
# file then has a hidden name beside the target from the start. A run killed
# then leaves it behind, and the next run into the folder removes it.
# ldd's whole answer first: grep -q leaving early would cut ldd off with
# SIGPIPE, which pipefail takes for a failed test.
if [[ $(ldd "$program") == *libasan* ]]; then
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
