#!/usr/bin/env bash
# Checks that every C++ source is laid out as .clang-format says: one style,
# checked rather than argued. Fix a finding with
#   git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
echo "format: OK"
