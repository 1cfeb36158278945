#!/usr/bin/env bash
# Fails when a C++ file of the tree drifts from .clang-format. The version is
# pinned (Debian 12's clang-format-14, installed by install-deps.sh): another
# version formats some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror 2>"$report"; then
  echo "format: every C++ file follows .clang-format"
  exit 0
fi
grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u | sed 's/^/format: drifts: /'
echo "format: run clang-format-14 -i on the files above"
exit 1
