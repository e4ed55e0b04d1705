#!/usr/bin/env bash
# The read-aloud panel against the previous design (engine made on the user-interface
# thread), each in a fresh headless session. Usage: bench/voicepanel-bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bench="$build/bin/qel3-voicepanel-bench"
new=$(scripts/headless.sh "$bench" worker 2>/dev/null)
old=$(scripts/headless.sh "$bench" uithread 2>/dev/null)
echo "== the panel (engine on its worker thread)"; echo "$new"
echo "== previous design (engine on the user-interface thread)"; echo "$old"
num() { sed -n "s/.*$1[^0-9]*\([0-9.]*\).*/\1/p" | head -1; }
new_open=$(echo "$new" | num "panel click to first paint:")
old_open=$(echo "$old" | num "panel click to first paint: at least")
bare=$(echo "$new" | num "bare window show to first paint:")
new_gap=$(echo "$new" | num "longest gap between turns while")
old_gap=$(echo "$old" | num "longest gap between turns while")
base=$(echo "$new" | num "baseline longest gap between turns:")
awk -v a="$new_open" -v b="$old_open" -v c="$bare" -v d="$new_gap" -v e="$old_gap" -v f="$base" 'BEGIN {
    printf "panel open: %.1f ms; previous design %.0f ms: ratio %.4f; bare window %.1f ms: ratio %.2f\n", a, b, a / b, c, a / c
    printf "longest freeze of the reader: %.0f ms; previous design %.0f ms: ratio %.4f (baseline noise %.0f ms)\n", d, e, d / e, f
}'
