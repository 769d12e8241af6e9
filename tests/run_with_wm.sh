#!/usr/bin/env bash
# Runs a test program on an X server of its own with a window manager (openbox) managing its
# windows, as on a desktop: moves and resizes then go through the window manager.
#   run_with_wm.sh PROGRAM [ARGS...]
set -euo pipefail
if ! command -v openbox >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "openbox or Xvfb missing (./test.sh installs them)" >&2
  exit 1
fi
for n in $(seq 150 190); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  display=":$n"
  break
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X${display#:} ]] && break
  sleep 0.1
done
export DISPLAY=$display
# The window manager is up once it has run its start-up command: it owns the screen's manager
# selection a while before it handles the windows mapped, and a window mapped in between is
# never shown.
ready=$(mktemp -u /tmp/openbox-ready.XXXXXX)
trap 'kill $wm $xvfb 2>/dev/null || true; rm -f "$ready"' EXIT
openbox --startup "touch $ready" >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
  [[ -e $ready ]] && break
  sleep 0.1
done
"$@"
