#!/usr/bin/env bash
# The real window on a real X server, in the rehearsal: Tarvex starts with
# --demo under Xvfb, its main window maps with its caption, detections reach
# the incoming file, and a screenshot is kept for people to look at.
# Usage: window_under_xvfb.sh TARVEX ARTIFACT_FOLDER
set -euo pipefail
tarvex=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work TMPDIR=$work
export tarvex work artifacts
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$tarvex" --demo &
  pid=$!
  finish() { kill "$pid" 2>/dev/null; wait "$pid" || true; }
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || { echo "tarvex ended before its window showed"; exit 1; }
    if xwininfo -root -tree | grep -q "\"Tarvex Detections\""; then break; fi
    sleep 0.1
  done
  xwininfo -root -tree | grep -q "\"Tarvex Detections\"" \
    || { echo "no window titled Tarvex Detections"; finish; exit 1; }
  # Let detections and the race software results flow for a few seconds.
  sleep 6
  xwd -root -silent > "$artifacts/window.xwd"
  if command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null; then
    xwdtopnm "$artifacts/window.xwd" 2>/dev/null | pnmtopng > "$artifacts/window.png"
  fi
  finish
  log=$(ls "$work"/tarvex-demo-*/logfiles/Tarvex.log)
  grep -q "Starting Tarvex version" "$log"
  lines=$(cat "$work"/tarvex-demo-*/logfiles/Tarvex-*.dat | wc -l)
  echo "window mapped; $lines detections recorded; screenshot in $artifacts/window.png"
  ((lines > 0))
'
