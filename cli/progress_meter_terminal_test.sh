#!/usr/bin/env bash
# The meter on a real pseudo-terminal of 40, 80 and 200 columns: the program
# traces 100,000 numbers against the local fake lookup service (long enough
# counts that the whole line would not fit 80 columns) with standard error
# on the terminal. Every drawing of the line stays short of the last column,
# the line is ended once, and it is the form that fits. Then a run that ends
# early: the meter's line is ended before the messages, which follow in order.
#
#   cli/progress_meter_terminal_test.sh <varnholt> <fake_lookup_service> <repository root>
set -euo pipefail
program=$(realpath "$1")
service=$(realpath "$2")
root=$(realpath "$3")
source "$root/scripts/fake_service.sh"

work=$(mktemp -d)
trap 'kill $fake_service_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
start_fake_service "$service" 18443 "$root/build/fake-service" "$work/service.log"
cd "$work"
printf 'demo:token' >token.txt
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "+7916%07d\n", i }' >numbers.txt

source "$root/scripts/checks.sh"

# What each width shows last: at 80 columns the megabytes and the words
# would take the last column with the records a second, so they go.
declare -A want=(
  [40]='sent 100% \| received 100% \| [0-9]+:[0-9]{2}'
  [80]='sent 100,000/100,000 \| received 100,000/100,000 \| [0-9.,]+ records/s \| [0-9]+:[0-9]{2}'
  [200]='sent 100,000/100,000 numbers \| received 100,000/100,000 records \| [0-9.]+ MB \| [0-9.]+ MB/s \| [0-9.,]+ records/s \| [0-9]+:[0-9]{2}'
)
for columns in 40 80 200; do
  # The terminal is sized from inside, as a person's terminal program would.
  script -qec "stty cols $columns rows 24; $(printf '%q ' "$program" phones numbers.txt "out-$columns.csv") >stdout" \
    terminal.log </dev/null >/dev/null || true
  if [[ $(cat stdout) != "Results saved to: out-$columns.csv" ]]; then
    fail "$columns columns: standard output $(printf %q "$(cat stdout)")"
    continue
  fi
  # What the program wrote to the terminal, between script's own first and
  # last lines; the terminal turns each line feed into CRLF, script's own are bare.
  sed -e '1d' -e '$d' terminal.log >shown
  line_feeds=$(grep -c $'\r$' shown || true)
  # Each drawing, from one carriage return to the next, without its blanks.
  tr -d '\n' <shown | tr '\r' '\n' | grep -v '^$' >drawings || true
  longest=$(awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' drawings)
  last=$(tail -n1 drawings | sed 's/ *$//')
  if ((line_feeds != 1)); then
    fail "$columns columns: $line_feeds line feeds"
  elif ((longest == 0 || longest >= columns)); then
    fail "$columns columns: longest drawing $longest characters"
  elif ! grep -Eqx "${want[$columns]}" <<<"$last"; then
    fail "$columns columns: last line $(printf %q "$last")"
  else
    passed=$((passed + 1))
  fi
done

# A run that ends early: the meter's line is ended first, then the run's own
# lines follow, each on a line of its own, and the meter is not drawn again.
# A listener that never finishes the handshake holds the meter up until the
# program gives up on it (10 s); the error comes, then how many numbers were
# not sent.
kill "$fake_service_pid" 2>/dev/null || true
wait "$fake_service_pid" 2>/dev/null || true
python3 "$root/scripts/listener.py" 18443 silent >listener.log 2>&1 &
fake_service_pid=$!
until grep -q '^ready$' listener.log 2>/dev/null; do sleep 0.1; done
printf '1\n2\n3\n' >three.txt
script -qec "stty cols 80 rows 24; $(printf '%q ' "$program" phones three.txt silent.csv)" terminal.log </dev/null \
  >/dev/null || true
# Each drawing and each line on a line of its own.
sed -e '1d' -e '$d' terminal.log | tr '\r' '\n' | grep -v '^ *$' >shown || true
error_line=$(grep -n '^ошибка выполнения запроса: ' shown | head -n1 | cut -d: -f1 || true)
if [[ -z $error_line ]]; then
  fail "messages: no error in $(printf %q "$(cat shown)")"
elif [[ $(tail -n +"$error_line" shown | tr '\n' '|') != \
  "ошибка выполнения запроса: POST https://127.0.0.1:18443/api/v1/trace/phone/quick: TLS handshake timeout|3 numbers were not sent|" ]]; then
  fail "messages: $(printf %q "$(tail -n +"$error_line" shown)")"
elif ! head -n "$((error_line - 1))" shown | grep '^sent 0/3 numbers' >/dev/null; then
  fail "messages: the meter was never drawn while the handshake hung"
else
  passed=$((passed + 1))
fi

checks_done "meter on a terminal"
