#!/usr/bin/env bash
# The whole `phones` command against the local fake lookup service, beside a
# raw curl POST of the same body to the same service: the transfer floor that
# the program is measured against. Reports wall time, their ratio, and the
# program's peak RSS against the answer's size.
#
# Targets: end to end within 2x of raw curl at 1,000,000 numbers; peak RSS at
# most 2x the answer body.
#
# Usage: bench/end_to_end.sh            (sizes 100000 and 1000000)
#        SIZES="10000" bench/end_to_end.sh
# Needs: a dev build (cmake --preset dev; targets varnholt and
# fake_lookup_service), curl, /usr/bin/time (Debian package "time").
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

for tool in "$program" "$service" /usr/bin/time curl; do
  command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
source "$root/scripts/fake_service.sh"
fake_service_pid=
trap 'kill $fake_service_pid 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
# The service takes the demo token; the program reads it from token.txt.
start_fake_service "$service" "$port" "$ca_dir" "$work/service.log"

cd "$work"
printf '%s' "$token" > token.txt

# Seconds from GNU time's "Elapsed (wall clock)" field, h:mm:ss or m:ss.ss.
elapsed() {
  sed -n 's/.*Elapsed (wall clock) time.*: //p' "$1" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }'
}
peak_kb() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }

printf '%-9s %9s %9s %7s %12s %12s %8s\n' numbers curl_s phones_s ratio body_MB peak_RSS_MB rss/body
status=0
for n in $sizes; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "+7916%07d\n", i }' > numbers.txt

  /usr/bin/time -v -o curl.time curl -sS --fail -o answer.json --cacert "$ca_dir/ca.pem" \
    -H 'Content-Type: application/json' -H "Authorization: $token" -H 'Expect:' \
    -H 'Transfer-Encoding: chunked' --data-binary @numbers.txt \
    "https://127.0.0.1:$port/api/v1/trace/phone/quick"
  body_bytes=$(stat -c %s answer.json)

  /usr/bin/time -v -o phones.time "$program" phones numbers.txt out.csv > phones.out
  grep -q '^Results saved to: out.csv$' phones.out || { echo "phones failed:" >&2; head phones.out >&2; exit 1; }
  rows=$(($(wc -l < out.csv) - 1))
  [ "$rows" -eq "$n" ] || { echo "expected $n rows, got $rows" >&2; exit 1; }

  curl_s=$(elapsed curl.time)
  phones_s=$(elapsed phones.time)
  rss_kb=$(peak_kb phones.time)
  read -r ratio body_mb rss_mb rss_ratio < <(awk -v c="$curl_s" -v p="$phones_s" -v b="$body_bytes" -v r="$rss_kb" \
    'BEGIN { printf "%.2f %.1f %.1f %.2f\n", (c > 0 ? p / c : 0), b / 1048576, r / 1024, r * 1024 / b }')
  printf '%-9s %9s %9s %7s %12s %12s %8s\n' "$n" "$curl_s" "$phones_s" "$ratio" "$body_mb" "$rss_mb" "$rss_ratio"
  if [ "$n" -ge 1000000 ]; then
    awk -v x="$ratio" 'BEGIN { exit !(x <= 2) }' || { echo "  over target: more than 2x raw curl"; status=1; }
  fi
  awk -v x="$rss_ratio" 'BEGIN { exit !(x <= 2) }' || { echo "  over target: peak RSS above 2x the answer"; status=1; }
done
exit $status
