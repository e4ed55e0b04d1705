#!/usr/bin/env bash
# 听书: the silence at a turn and Ctrl+T to the first sound on the real engine (each in a
# fresh headless session, so the cold start is cold), and a 20 MB book listened to the end
# with a fake engine on a fast clock. Usage: bench/listen-bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bin/qel3-listen-bench"
book=$(mktemp --suffix=.txt)
trap 'rm -f "$book"' EXIT
"$build/bin/qel3-make-novel" "$book" 20 7 >/dev/null
echo "== the silence at a turn (speech-dispatcher, null sink)"
scripts/headless.sh "$bench" gaps 2>/dev/null
echo "== Ctrl+T to the first sound"
scripts/headless.sh "$bench" firstsound 2>/dev/null
echo "== a 20 MB book to its end, fake engine, fast-forwarded clock"
QT_QPA_PLATFORM=offscreen "$bench" endurance "$book" 2>/dev/null
