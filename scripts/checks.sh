# Sourced by the test scripts that count their checks and go on past a
# failure, so that one run shows every fault:
#
#   check <name> <command...>     passes when the command succeeds
#   same <name> <want> <actual>   passes when the two texts are equal, else
#                                 shows how they differ
#   checks_done <what>            prints "<what>: N passed, N failed" and
#                                 succeeds only when none failed
passed=0
failures=0

check() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL $name"; failures=$((failures + 1)); fi
}

same() {
  if [[ "$2" == "$3" ]]; then passed=$((passed + 1)); else
    echo "FAIL $1:"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}

checks_done() {
  echo "$1: $passed passed, $failures failed"
  [[ $failures -eq 0 ]]
}
