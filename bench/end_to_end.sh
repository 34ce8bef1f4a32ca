#!/usr/bin/env bash
# The whole `phones` command beside the transfer floor: a raw curl POST of the
# same body to the same server, its answer thrown away. For each answer shape
# the fake lookup service gives (tools/fake_service/records_json.h: tidy, its
# known shape; varied, texts as real data brings them; pretty, indented, keys
# in another order, unknown keys), three senders serve the same prepared
# answer:
#   HTTP/1.1 fast  the fake lookup service in its "prepared" mode, from memory;
#   HTTP/2   fast  Debian's nghttpd serving the same answer from a file;
#   HTTP/1.1 busy  bench/tls_sender.py, Python's ssl module in 64 KiB writes,
#                  which itself needs most of a core, as a busy server does:
#                  on two cores the client's CPU then shows as wall time.
# Each size runs RUNS times per answer and sender, curl and the program
# alternately. The report gives, for curl and the program, the medians of wall
# time and of CPU time (user + system, all threads; bench/measured.py, to the
# microsecond), the medians of the pairwise ratios, the program's largest
# peak RSS, and the load average before the first pair and after the last.
#
# Targets at 1,000,000 numbers: on the tidy answer, wall within 1.2x of curl's
# on every sender (at 100,000 numbers too); on the varied answer, CPU at most
# 2.0x curl's, wall within 1.2x against the fast senders and 1.3x against the
# busy one; peak RSS at most 80 MB.
#
# Usage: bench/end_to_end.sh                     (sizes 100000 and 1000000)
#        SIZES=10000000 RUNS=1 bench/end_to_end.sh
#        SENDERS="busy" bench/end_to_end.sh      (any of: fake nghttpd busy)
#        ANSWERS="varied" bench/end_to_end.sh    (any of: tidy varied pretty)
#        KEEP=dir bench/end_to_end.sh            (keeps each answer's last CSV in dir)
# Needs: a dev build (targets varnholt and fake_lookup_service), curl,
# nghttpd (Debian nghttp2-server), python3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/dev}
program=$build/cli/varnholt
service=$build/tools/fake_service/fake_lookup_service
# The dev preset compiles this endpoint and CA path into the program.
port=18443
ca_dir=$root/build/fake-service
token=demo:token
sizes=${SIZES:-"100000 1000000"}
runs=${RUNS:-5}
senders=${SENDERS:-"fake nghttpd busy"}
answers=${ANSWERS:-"tidy varied pretty"}
url=https://127.0.0.1:$port/api/v1/trace/phone/quick

for tool in "$program" "$service" curl /usr/sbin/nghttpd python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
source "$root/scripts/fake_service.sh"
fake_service_pid=
nghttpd_pid=
sender_pid=
stop_servers() {
  for pid in $fake_service_pid $nghttpd_pid $sender_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  fake_service_pid= nghttpd_pid= sender_pid=
}
trap 'stop_servers; rm -rf "$work"' EXIT
cd "$work"
printf '%s' "$token" >token.txt

# Fields of a bench/measured.py report: wall seconds, CPU seconds (user +
# system, all threads), peak RSS in KiB.
elapsed() { awk '{ print $1 }' "$1"; }
cpu() { awk '{ print $2 }' "$1"; }
peak_kb() { awk '{ print $3 }' "$1"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { sort -g | head -1; }

start_nghttpd() {
  mkdir -p htdocs/api/v1/trace/phone
  ln -sf "$work/answer.json" htdocs/api/v1/trace/phone/quick
  /usr/sbin/nghttpd -a 127.0.0.1 -d htdocs "$port" "$ca_dir/server.key" "$ca_dir/server.pem" >nghttpd.log 2>&1 &
  nghttpd_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null --cacert "$ca_dir/ca.pem" "https://127.0.0.1:$port/" && return 0
    sleep 0.1
  done
  echo "nghttpd did not start" >&2
  cat nghttpd.log >&2
  return 1
}

start_busy_sender() {
  python3 "$root/bench/tls_sender.py" "$port" "$ca_dir/server.pem" "$ca_dir/server.key" "$work/answer.json" \
    >sender.log 2>&1 &
  sender_pid=$!
  for _ in $(seq 300); do
    grep -q '^ready$' sender.log 2>/dev/null && return 0
    sleep 0.1
  done
  echo "tls_sender.py did not start" >&2
  cat sender.log >&2
  return 1
}

load() { cut -d' ' -f1 /proc/loadavg; }

# measure <answer> <sender> <protocol> <n> <answer bytes>: RUNS alternate runs; prints a report line.
measure() {
  local answer=$1 sender=$2 protocol=$3 n=$4 answer_bytes=$5 curl_protocol=--http1.1 load_before
  load_before=$(load)
  [[ $protocol == HTTP/2 ]] && curl_protocol=--http2
  : >runs.txt
  for _ in $(seq "$runs"); do
    python3 "$root/bench/measured.py" curl.time curl -sS --fail "$curl_protocol" -o /dev/null --cacert "$ca_dir/ca.pem" \
      -H 'Content-Type: application/json' -H "Authorization: $token" -H 'Expect:' \
      -H 'Transfer-Encoding: chunked' --data-binary @numbers.txt "$url"
    rm -f out.csv
    python3 "$root/bench/measured.py" phones.time "$program" phones numbers.txt out.csv >phones.out
    grep -q '^Results saved to: out.csv$' phones.out || { echo "phones failed:" >&2; head phones.out >&2; exit 1; }
    echo "$(elapsed curl.time) $(cpu curl.time) $(elapsed phones.time) $(cpu phones.time) $(peak_kb phones.time)" >>runs.txt
  done
  local rows
  # Texts of the varied answers hold line feeds: the rows are counted by a CSV reader.
  rows=$(python3 -c 'import csv, sys; print(sum(1 for _ in csv.reader(open(sys.argv[1], newline=""))) - 1)' out.csv)
  [[ $rows -eq $n ]] || { echo "expected $n rows, got $rows" >&2; exit 1; }
  if [[ -n ${KEEP:-} ]]; then mkdir -p "$KEEP" && cp out.csv "$KEEP/$answer-$n.csv"; fi
  local curl_wall curl_cpu phones_wall phones_cpu wall_ratio cpu_ratio rss_kb
  curl_wall=$(awk '{ print $1 }' runs.txt | median)
  curl_cpu=$(awk '{ print $2 }' runs.txt | median)
  phones_wall=$(awk '{ print $3 }' runs.txt | median)
  phones_cpu=$(awk '{ print $4 }' runs.txt | median)
  # Ratios pair by pair, so that a machine whose speed drifts compares like with like.
  wall_ratio=$(awk '{ print $3 / $1 }' runs.txt | median)
  cpu_ratio=$(awk '{ print $4 / $2 }' runs.txt | median)
  rss_kb=$(awk '{ print $5 }' runs.txt | sort -g | tail -1)
  awk -v a="$answer" -v n="$n" -v s="$sender" -v p="$protocol" -v b="$answer_bytes" -v cw="$curl_wall" \
    -v pw="$phones_wall" -v wr="$wall_ratio" -v cc="$curl_cpu" -v pc="$phones_cpu" -v cr="$cpu_ratio" -v r="$rss_kb" \
    -v l1="$load_before" -v l2="$(load)" 'BEGIN {
      printf "%-7s %-9s %-8s %-5s %9.1f %7.3f %8.3f %6.2fx %7.3f %8.3f %6.2fx %8.1f %5.2f-%.2f\n",
        a, n, p, s, b / 1e6, cw, pw, wr, cc, pc, cr, r / 1024, l1, l2 }'
}

printf '%-7s %-9s %-8s %-5s %9s %7s %8s %7s %7s %8s %7s %8s %s\n' answer numbers protocol sndr answer_MB curl_s \
  phones_s wall_x curl_cpu phone_cpu cpu_x peak_MB load
for n in $sizes; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "+7916%07d\n", i }' >numbers.txt
  for answer in $answers; do
    # The answer the fake service makes for this list, made once and then served as it is.
    mode=$answer
    [[ $mode == tidy ]] && mode=records
    FAKE_SERVICE_START_SECONDS=600 start_fake_service "$service" "$port" "$ca_dir" service.log --mode "$mode"
    curl -sS --fail -o answer.json --cacert "$ca_dir/ca.pem" -H "Authorization: $token" \
      -H "Content-Type: application/json" --data-binary @numbers.txt "$url"
    stop_servers
    answer_bytes=$(stat -c %s answer.json)

    for sender in $senders; do
      case $sender in
        fake)
          FAKE_SERVICE_START_SECONDS=600 start_fake_service "$service" "$port" "$ca_dir" service.log \
            --mode "prepared:$work/answer.json"
          measure "$answer" fast HTTP/1.1 "$n" "$answer_bytes"
          ;;
        nghttpd)
          # nghttpd speaks as the fake service did, with the certificate its CA signed.
          start_nghttpd
          measure "$answer" fast HTTP/2 "$n" "$answer_bytes"
          ;;
        busy)
          start_busy_sender
          measure "$answer" busy HTTP/1.1 "$n" "$answer_bytes"
          ;;
      esac
      stop_servers
    done
  done
done
