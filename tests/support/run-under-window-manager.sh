#!/bin/sh
# run-under-window-manager.sh TEST [ARGS...]: runs a Qt test on an X server of its own (Xvfb, on
# the first free display) with a window manager (openbox), so that windows get real frames and
# placements, then stops both. Exits 77 (skipped) when Xvfb or openbox is missing.
set -u
for Program in Xvfb openbox; do
  if ! command -v "$Program" >/dev/null 2>&1; then
    echo "skipped: $Program is not installed (Debian packages xvfb and openbox)"
    exit 77
  fi
done

Work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$Work/display" >"$Work/xvfb.log" 2>&1 &
XvfbPid=$!
WmPid=""
cleanup() {
  [ -n "$WmPid" ] && kill "$WmPid" 2>/dev/null
  kill "$XvfbPid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$Work"
}
trap cleanup EXIT INT TERM

# Xvfb writes its display number when it is ready to take clients.
for _ in $(seq 100); do
  [ -s "$Work/display" ] && break
  sleep 0.1
done
if [ ! -s "$Work/display" ]; then
  echo "Xvfb did not start:"
  cat "$Work/xvfb.log"
  exit 1
fi
DISPLAY=:$(cat "$Work/display")
export DISPLAY

openbox --sm-disable >"$Work/openbox.log" 2>&1 &
WmPid=$!
# openbox is managing windows once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

QT_QPA_PLATFORM=xcb "$@"
