#!/usr/bin/env bash
# Every window of Tarvex at the sizes operators have: a 1366x768 laptop
# screen, a 1024x600 one, and the 1366x768 screen with everything 1.5 times
# larger (large fonts outdoors). Each run keeps its pictures in ARTIFACT_FOLDER.
# Usage: window_sizes_under_xvfb.sh UI_TESTS ARTIFACT_FOLDER
set -euo pipefail
tests=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
export XDG_RUNTIME_DIR=$work TMPDIR=$work
export TARVEX_TEST_BINARY_DIR=$(dirname "$artifacts")
status=0
run() {
  local screen=$1 scale=$2
  echo "== screen $screen, scale $scale"
  TARVEX_SCREEN_NAME=${screen}-scale$scale QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 ${screen}x24" \
    "$tests" --gtest_filter='WindowSizesTest.*:*MainWindowPlacementTest.*' || status=1
}
run 1366x768 1
run 1024x600 1
run 1366x768 1.5
exit $status
