#!/usr/bin/env bash
# Runs a test on an X display of its own, with a 1920 x 1080 screen: the test moves the
# real pointer, grabs keys and reads the screen's pixels without other tests' windows in
# the way, and whatever runs beside it keeps its own display.
set -euo pipefail
size=${QEL3_XVFB_SCREEN:-1920x1080x24}
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 "$size" -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
read -r -t 10 -u "$fd" display
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
"$@"
