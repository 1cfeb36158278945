#!/usr/bin/env bash
# Sets up, builds and starts Tarvex. With no box configured it runs the
# rehearsal (--demo). The window opens when there is a display; otherwise the
# console mode runs. Extra arguments go to tarvex.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_BUILD_TESTS=OFF \
  -DTARVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tarvex

args=("$@")
if ((${#args[@]} == 0)); then
  args=(--demo)
fi
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  args=(--console "${args[@]}")
fi
exec build/tarvex "${args[@]}"
