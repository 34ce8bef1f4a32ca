# Sourced by the test scripts that count their checks and go on past a
# failure, so that one run shows every fault:
#
#   check <name> <command...>     passes when the command succeeds
#   fail <what...>                counts a failure and says what failed
#   same <name> <want> <actual>   passes when the two texts are equal, else
#                                 shows how they differ
#   same_file <name> <want> <actual>  passes when the two files are equal
#   absent <name> <path>          passes when nothing is at path
#   checks_done <what>            prints "<what>: N passed, N failed" and
#                                 succeeds only when none failed
passed=0
failures=0

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

check() {
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else fail "$name"; fi
}

same_file() {
  if cmp -s "$2" "$3"; then passed=$((passed + 1)); else fail "$1: $3 differs from $2"; fi
}

absent() {
  if [[ ! -e $2 ]]; then passed=$((passed + 1)); else fail "$1: $2 exists"; fi
}

same() {
  if [[ "$2" == "$3" ]]; then passed=$((passed + 1)); else
    fail "$1:"
    # diff says 1 when the texts differ: under pipefail and errexit that
    # would end the caller's script at its first failed check.
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/  /' || true
  fi
}

checks_done() {
  echo "$1: $passed passed, $failures failed"
  [[ $failures -eq 0 ]]
}
