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
    # Daemons started on our behalf (speech-dispatcher, its modules) carry our runtime dir.
    for env in /proc/[0-9]*/environ; do
        if grep -qzx "XDG_RUNTIME_DIR=$runtime" "$env" 2>/dev/null; then
            pid=${env#/proc/}; pid=${pid%/environ}
            [ "$pid" != "$$" ] && kill "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$runtime"
}
trap cleanup EXIT

pulseaudio --daemonize=yes -n --exit-idle-time=-1 \
    --load="module-null-sink sink_name=null" --load=module-native-protocol-unix >/dev/null 2>&1 || true
pactl set-default-sink null >/dev/null 2>&1 || true

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    trayer --edge top --align right --widthtype pixel --width 200 --height 32 >/dev/null 2>&1 &
    sleep 1
    "$@"' headless "$@"
