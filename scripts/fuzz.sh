#!/usr/bin/env bash
# Fuzzes every parser that reads the outside world, each for SECONDS
# (default 60), with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer. Starts from the kept inputs of
# tests/fuzz/corpus/<target>/ and grows a working corpus in build-fuzz/; an
# input that crashes is written into tests/fuzz/corpus/<target>/ as crash-*,
# where every test run replays it until the fault is fixed.
#
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTARVEX_FUZZ=ON >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^tarvex_fuzz_target(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
  kept=tests/fuzz/corpus/$target
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  echo "== $target: ${seconds}s"
  if ! build-fuzz/tests/fuzz/fuzz_"$target" "$work" "$kept" -max_total_time="$seconds" \
      -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$kept/" 2>build-fuzz/"$target".log; then
    status=1
    echo "   CRASH: see build-fuzz/$target.log and the crash-* file in $kept"
  fi
  grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb' build-fuzz/"$target".log \
    | sed 's/^/   /' || true
done
exit $status
