#!/usr/bin/env bash
# Runs a command in a headless desktop: a PulseAudio null sink for sound and speech, and
# an Xvfb display with a notification area (trayer). Everything started here is stopped
# when the command ends.
set -euo pipefail

runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

cleanup() {
    pulseaudio --kill >/dev/null 2>&1 || true
    pkill -u "$(id -u)" -f "speech-dispatcher" >/dev/null 2>&1 || true
    rm -rf "$runtime"
}
trap cleanup EXIT

pulseaudio --daemonize=yes -n --exit-idle-time=-1 \
    --load="module-null-sink sink_name=null" --load=module-native-protocol-unix >/dev/null 2>&1 || true
pactl set-default-sink null >/dev/null 2>&1 || true

exec_in_x() {
    trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
    sleep 1
    "$@"
}
export -f exec_in_x
xvfb-run -a -s "-screen 0 1280x800x24" bash -c 'exec_in_x "$@"' headless "$@"
