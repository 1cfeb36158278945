#!/usr/bin/env bash
# Sets up, builds Tarvex and its box and race-software simulators, and starts
# Tarvex: with no arguments the rehearsal (--demo), otherwise with the given
# arguments. The window opens when there is a display; otherwise the console
# mode runs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=OFF \
  -DTARVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tarvex boxsim racesim

args=("$@")
if ((${#args[@]} == 0)); then
  args=(--demo)
fi
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  args=(--console "${args[@]}")
fi
exec build/tarvex "${args[@]}"
