#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang and runs each for FUZZ_SECONDS
# (default 60). Corpora live in build/fuzz/corpus/<target>; a crash fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for fuzzer in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  if [[ $name == decode_fuzz ]]; then
    # The answers of the tests as seeds, behind the byte that picks the piece sizes.
    for seed in tracers/decode/testdata/*.json; do
      { printf '\x07'; cat "$seed"; } >"$corpus/seed-$(basename "$seed")"
    done
  fi
  echo "--- $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/$name-" "$corpus" 2>&1 | tail -n 12
done
