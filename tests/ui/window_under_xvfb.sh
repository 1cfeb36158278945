#!/usr/bin/env bash
# The real window on a real X server: Tarvex starts under Xvfb, its main
# window maps with its caption, and a screenshot is kept for people to look at.
# Usage: window_under_xvfb.sh TARVEX ARTIFACT_FOLDER
set -euo pipefail
tarvex=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work
export tarvex work artifacts
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$tarvex" --data-dir "$work/data" &
  pid=$!
  for _ in $(seq 100); do
    if xwininfo -root -tree | grep -q "\"Tarvex Detections\""; then
      sleep 1  # let the first frame paint
      xwd -root -silent > "$artifacts/window.xwd"
      kill "$pid"; wait "$pid" || true
      grep -q "Starting Tarvex version" "$work/data/logfiles/Tarvex.log"
      echo "window mapped; screenshot in $artifacts/window.xwd"
      exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "tarvex ended before its window showed"; exit 1; }
    sleep 0.1
  done
  echo "no window titled Tarvex Detections"; kill "$pid"; exit 1
'
