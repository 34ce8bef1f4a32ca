#!/usr/bin/env bash
# A list longer than the memory the process may have: the reader says so and
# fails with status 1 instead of aborting. Runs table_read_list under
# `ulimit -v`, with regular files (counted first, so room for every line is
# asked for at once) and with FIFOs fed without end (nothing counted, the list
# grows until memory runs out).
#
#   table/out_of_memory_test.sh <table_read_list>
set -euo pipefail
reader=$(realpath "$1")
work=$(mktemp -d)
feeders=()
trap 'kill "${feeders[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# Address space for the reader in KiB; its code and libraries take a few MB.
cap=100000

failures=0
# expect_out_of_memory <list file>
expect_out_of_memory() {
  local status=0
  (ulimit -v "$cap" && exec "$reader" "$1") >stdout 2>stderr || status=$?
  local pattern="^read ${1//./\\.}: out of memory after [0-9]+ lines$"
  if [[ $status -ne 1 || $(wc -l <stdout) -ne 1 ]] || ! grep -Eq "$pattern" stdout || [[ -s stderr ]]; then
    echo "FAIL $1: status $status (want 1)"
    echo "  stdout: $(cat stdout)"
    echo "  stderr: $(cat stderr)"
    failures=$((failures + 1))
  fi
}

# Eight million entries of 32 bytes each, from a few MB of file.
head -c 8000000 /dev/zero | tr '\0' '\n' >empty_lines.txt
yes ';' | head -n 8000000 >empty_fields.csv || true
expect_out_of_memory empty_lines.txt
expect_out_of_memory empty_fields.csv

mkfifo endless.txt endless.csv
yes '+79001234567' >endless.txt &
feeders+=($!)
yes '+79001234567;x' >endless.csv &
feeders+=($!)
expect_out_of_memory endless.txt
expect_out_of_memory endless.csv

if [[ $failures -ne 0 ]]; then exit 1; fi
echo "reader out of memory: all passed"
