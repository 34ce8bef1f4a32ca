#!/usr/bin/env bash
# The whole `phones` command beside the transfer floor: a raw curl POST of the
# same body to the same server, its answer thrown away. The server sends a
# prepared answer from memory, so that it is not itself the bottleneck:
#   HTTP/1.1  the fake lookup service in its "prepared" mode;
#   HTTP/2    Debian's nghttpd serving the same answer from a file.
# Each size runs RUNS times per protocol, curl and the program alternately;
# the report gives medians (and minimums) of wall time, their ratio, and the
# program's largest peak RSS.
#
# Targets: 1,000,000 numbers within 1.3x of curl, over HTTP/1.1 and HTTP/2,
# with peak RSS at most 80 MB; 100,000 numbers within 1.5x.
#
# Usage: bench/end_to_end.sh                     (sizes 100000 and 1000000)
#        SIZES=10000000 RUNS=1 bench/end_to_end.sh
# Needs: a dev build (targets varnholt and fake_lookup_service), curl,
# nghttpd (Debian nghttp2-server), /usr/bin/time (Debian time).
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
url=https://127.0.0.1:$port/api/v1/trace/phone/quick

for tool in "$program" "$service" /usr/bin/time curl /usr/sbin/nghttpd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
source "$root/scripts/fake_service.sh"
fake_service_pid=
nghttpd_pid=
stop_servers() {
  for pid in $fake_service_pid $nghttpd_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  fake_service_pid= nghttpd_pid=
}
trap 'stop_servers; rm -rf "$work"' EXIT
cd "$work"
printf '%s' "$token" >token.txt

# Seconds from GNU time's "Elapsed (wall clock)" field, h:mm:ss or m:ss.ss.
elapsed() {
  sed -n 's/.*Elapsed (wall clock) time.*: //p' "$1" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f", s }'
}
peak_kb() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }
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

# measure <protocol> <n> <answer bytes>: RUNS alternate runs; prints a report line.
measure() {
  local protocol=$1 n=$2 answer_bytes=$3 curl_protocol=--http1.1
  [[ $protocol == HTTP/2 ]] && curl_protocol=--http2
  : >curl.times
  : >phones.times
  : >phones.rss
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -o curl.time curl -sS --fail "$curl_protocol" -o /dev/null --cacert "$ca_dir/ca.pem" \
      -H 'Content-Type: application/json' -H "Authorization: $token" -H 'Expect:' \
      -H 'Transfer-Encoding: chunked' --data-binary @numbers.txt "$url"
    elapsed curl.time >>curl.times
    echo >>curl.times
    rm -f out.csv
    /usr/bin/time -v -o phones.time "$program" phones numbers.txt out.csv >phones.out
    grep -q '^Results saved to: out.csv$' phones.out || { echo "phones failed:" >&2; head phones.out >&2; exit 1; }
    elapsed phones.time >>phones.times
    echo >>phones.times
    peak_kb phones.time >>phones.rss
  done
  local rows
  rows=$(($(wc -l <out.csv) - 1))
  [[ $rows -eq $n ]] || { echo "expected $n rows, got $rows" >&2; exit 1; }
  local curl_median curl_min phones_median phones_min rss_kb
  curl_median=$(grep . curl.times | median)
  curl_min=$(grep . curl.times | minimum)
  phones_median=$(grep . phones.times | median)
  phones_min=$(grep . phones.times | minimum)
  rss_kb=$(sort -g phones.rss | tail -1)
  awk -v p="$protocol" -v n="$n" -v cm="$curl_median" -v cn="$curl_min" -v pm="$phones_median" -v pn="$phones_min" \
    -v b="$answer_bytes" -v r="$rss_kb" 'BEGIN {
      printf "%-9s %-8s %9.1f %8.3f (%5.3f) %8.3f (%5.3f) %6.2fx %9.1f\n", n, p, b / 1e6, cm, cn, pm, pn, pm / cm, r / 1024 }'
}

printf '%-9s %-8s %9s %16s %16s %7s %9s\n' numbers protocol answer_MB "curl_s (min)" "phones_s (min)" ratio peak_MB
for n in $sizes; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "+7916%07d\n", i }' >numbers.txt
  # The answer the fake service makes for this list, made once and then served as it is.
  FAKE_SERVICE_START_SECONDS=600 start_fake_service "$service" "$port" "$ca_dir" service.log
  curl -sS --fail -o answer.json --cacert "$ca_dir/ca.pem" -H "Authorization: $token" -H "Content-Type: application/json" \
    --data-binary @numbers.txt "$url"
  stop_servers
  answer_bytes=$(stat -c %s answer.json)

  FAKE_SERVICE_START_SECONDS=600 start_fake_service "$service" "$port" "$ca_dir" service.log \
    --mode "prepared:$work/answer.json"
  measure HTTP/1.1 "$n" "$answer_bytes"
  stop_servers
  # nghttpd speaks as the fake service did, with the certificate its CA signed.
  start_nghttpd
  measure HTTP/2 "$n" "$answer_bytes"
  stop_servers
done
