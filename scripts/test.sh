#!/usr/bin/env bash
# Sets up, builds and runs every test: a plain build with the benchmarks, a
# build under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# threaded tests under ThreadSanitizer. Window tests run on Qt's offscreen
# platform; the real-window test runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Tests start their own instances; keep their lock files away from a real run.
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# Three builds of one tree: ccache, when there, keeps the second and later
# runs short.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Paths inside the tree are hashed relative to it, so that another clone of
# the same sources finds the same cache entries.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}

build() {  # folder, extra cmake arguments...
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "$folder" -j "$jobs"
}

echo "== Layers"
scripts/check-layers.py

echo "== Format"
scripts/check-format.sh

echo "== Plain build"
build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build-test --output-on-failure -j "$jobs"

echo "== Soak (the fixed seed and those of scripts/soak-seeds.txt, side by side)"
# Each soak has its own ports, folders and data disk, so they run at once and
# the step takes one soak's time however many seeds are kept.
seeds=(20261213)
while read -r seed _; do seeds+=("$seed"); done < <(grep -Eo '^[0-9]+' scripts/soak-seeds.txt || true)
soaks=()
for seed in "${seeds[@]}"; do
  scripts/soak.sh --seconds 60 --seed "$seed" >"build-test/soak-$seed.txt" 2>&1 &
  soaks+=($!)
done
soak_failed=0
for i in "${!soaks[@]}"; do
  wait "${soaks[$i]}" || soak_failed=1
  grep -E '^soak: (FAIL|kept|[0-9]+ sent)' "build-test/soak-${seeds[$i]}.txt" | sed "s/^/[seed ${seeds[$i]}] /"
done
[ "$soak_failed" = 0 ]

echo "== Debian package"
scripts/package-test.sh build-test

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
build build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=address,undefined -DTARVEX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer (threaded tests, the window host's among them, and the console program)"
build build-tsan -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=thread -DTARVEX_BUILD_BENCH=OFF
# Qt is not built with the sanitizer: what its own code does (its thread
# pool, its allocations) is not checked, only the project's code.
# The drop soak is left to the two other builds: its box pours 20,000 lines a
# second, faster than a box thread reads under the sanitizer, and the clock
# reads at each of its twenty reconnections then wait through the socket's
# whole backlog, with the operator's commands behind them, past its bounds.
TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 suppressions=$PWD/tests/tsan-qt.supp" ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Threaded|Console|KillDuring' -E 'DropSoakThreadedTest'
