#!/usr/bin/env bash
# Layout benchmark: lays out generated GBK novels of 10 MB and 100 MB with
# `qel3-paginate --summary` (the page index), with `qel3-layout-previous` (the previous
# design: the book decoded whole, every page a string) and decodes the same files with
# `iconv -f GB18030 -t UTF-16LE`, the three in turn, and prints
#   - the time ratio against iconv (target: at most 0.5) and against the previous design,
#   - peak memory (max RSS) against the file size and the page count,
#   - the growth from 10 MB to 100 MB (target: at most 11 times the time),
#   - what finding chapter headings costs: the layout against the same layout with
#     `--no-chapters`, also run in turn (target: no measurable difference), and the
#     number of headings found,
#   - a 100 MB Big5 novel (Traditional Chinese) laid out beside `iconv -f BIG5 -t UTF-16LE`
#     of the same file, that ratio next to the GBK one (the same target).
# With BIG=1 it also lays out a 1 GB novel once (target: peak memory under 150 MB).
# Figures are medians of RUNS runs (default 5) of whole processes (wall and CPU time).
#
#   bench/layout-bench.sh [BUILD_DIR]        BUILD_DIR defaults to build
#   RUNS=9 BENCH_DIR=/tmp/books BIG=1 bench/layout-bench.sh build-core
#
# The books are written to BENCH_DIR (default /tmp/qel3-bench), never into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
dir=${BENCH_DIR:-/tmp/qel3-bench}
paginate="$build/bin/qel3-paginate"
previous="$build/bin/qel3-layout-previous"
generator="$build/bin/qel3-make-novel"
for tool in "$paginate" "$previous" "$generator"; do
    [ -x "$tool" ] || { echo "missing $tool: cmake --build $build --target qel3-paginate qel3-layout-previous qel3-make-novel" >&2; exit 2; }
done
command -v iconv >/dev/null || { echo "iconv not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package: time)" >&2; exit 2; }
mkdir -p "$dir"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME COMMAND...: appends "wall cpu maxrss_kb" of one run to $dir/NAME.runs
measure() {
    local name=$1; shift
    /usr/bin/time -f "%e %U %S %M" -o "$dir/time.out" "$@" >/dev/null
    awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' "$dir/time.out" >> "$dir/$name.runs"
}

column() { awk -v c="$2" '{ print $c }' "$dir/$1.runs" | median; }

for mb in 10 100; do
    book="$dir/novel-$mb.txt"
    [ -s "$book" ] || "$generator" "$book" "$mb"
    rm -f "$dir/paginate-$mb.runs" "$dir/previous-$mb.runs" "$dir/iconv-$mb.runs" \
        "$dir/nochapters-$mb.runs"
    # One warm-up each: the file in the page cache, the libraries loaded.
    measure warmup "$paginate" --summary "$book"
    measure warmup "$previous" "$book"
    measure warmup iconv -f GB18030 -t UTF-16LE "$book"
    for ((i = 0; i < runs; i++)); do
        measure "paginate-$mb" "$paginate" --summary "$book"
        measure "previous-$mb" "$previous" "$book"
        measure "iconv-$mb" iconv -f GB18030 -t UTF-16LE "$book"
        measure "nochapters-$mb" "$paginate" --summary --no-chapters "$book"
    done
done

# The Big5 novel: the same layout on Traditional Chinese, against iconv's Big5 decoder.
big5="$dir/novel-big5-100.txt"
[ -s "$big5" ] || "$generator" "$big5" 100 --big5
rm -f "$dir/paginate-big5.runs" "$dir/iconv-big5.runs"
measure warmup "$paginate" --summary "$big5"
measure warmup iconv -f BIG5 -t UTF-16LE "$big5"
for ((i = 0; i < runs; i++)); do
    measure paginate-big5 "$paginate" --summary "$big5"
    measure iconv-big5 iconv -f BIG5 -t UTF-16LE "$big5"
done
rm -f "$dir/warmup.runs" "$dir/time.out"

size100=$(stat -c %s "$dir/novel-100.txt")
pages100=$("$paginate" --summary "$dir/novel-100.txt" | sed 's/.*"pageCount": \([0-9]*\).*/\1/')
p10w=$(column paginate-10 1); p10c=$(column paginate-10 2)
p100w=$(column paginate-100 1); p100c=$(column paginate-100 2); p100m=$(column paginate-100 3)
o100w=$(column previous-100 1); o100c=$(column previous-100 2); o100m=$(column previous-100 3)
i10w=$(column iconv-10 1); i10c=$(column iconv-10 2)
i100w=$(column iconv-100 1); i100c=$(column iconv-100 2)
n100w=$(column nochapters-100 1); n100c=$(column nochapters-100 2)
headings=$("$paginate" --chapters "$dir/novel-100.txt" | grep -o '"page": ' | wc -l)
b100w=$(column paginate-big5 1); b100c=$(column paginate-big5 2); b100m=$(column paginate-big5 3)
ib100w=$(column iconv-big5 1); ib100c=$(column iconv-big5 2)
big5encoding=$("$paginate" --summary "$big5" | sed 's/.*"encoding": "\([^"]*\)".*/\1/')

echo "medians of $runs runs ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
printf '%-40s %8s %8s %9s\n' "" "wall s" "cpu s" "max RSS"
printf '%-40s %8s %8s\n' "qel3-paginate --summary, 10 MB" "$p10w" "$p10c"
printf '%-40s %8s %8s\n' "iconv GB18030 -> UTF-16LE, 10 MB" "$i10w" "$i10c"
printf '%-40s %8s %8s %6d MB\n' "qel3-paginate --summary, 100 MB" "$p100w" "$p100c" $((p100m / 1024))
printf '%-40s %8s %8s %6d MB\n' "previous design, 100 MB" "$o100w" "$o100c" $((o100m / 1024))
printf '%-40s %8s %8s\n' "iconv GB18030 -> UTF-16LE, 100 MB" "$i100w" "$i100c"
printf '%-40s %8s %8s\n' "  the layout, --no-chapters, 100 MB" "$n100w" "$n100c"
printf '%-40s %8s %8s %6d MB\n' "qel3-paginate --summary, Big5 100 MB" "$b100w" "$b100c" $((b100m / 1024))
printf '%-40s %8s %8s\n' "iconv BIG5 -> UTF-16LE, Big5 100 MB" "$ib100w" "$ib100c"
awk -v pw="$p100w" -v pc="$p100c" -v iw="$i100w" -v ic="$i100c" -v m="$p100m" -v s="$size100" \
    -v ow="$o100w" -v oc="$o100c" -v om="$o100m" -v n="$pages100" \
    -v w10="$p10w" -v c10="$p10c" -v nw="$n100w" -v nc="$n100c" -v h="$headings" \
    -v bw="$b100w" -v bc="$b100c" -v ibw="$ib100w" -v ibc="$ib100c" -v be="$big5encoding" 'BEGIN {
    printf "layout / iconv, 100 MB (%.1f MB):    %.2f wall, %.2f cpu (target <= 0.5)\n", s / 1048576, pw / iw, pc / ic
    printf "layout / iconv, Big5 100 MB:        %.2f wall, %.2f cpu (GBK %.2f, %.2f; read as %s)\n", bw / ibw, bc / ibc, pw / iw, pc / ic, be
    printf "layout / previous design, 100 MB:   %.2f wall, %.2f cpu\n", pw / ow, pc / oc
    printf "peak RSS / file size, 100 MB:       %.2f (%.1f MiB; previous design %.2f, %.1f MiB)\n", m * 1024 / s, m / 1024, om * 1024 / s, om / 1024
    printf "peak RSS per page, 100 MB:          %.0f bytes (%d pages; previous design %.0f)\n", m * 1024 / n, n, om * 1024 / n
    printf "100 MB / 10 MB time:                %.2f wall, %.2f cpu (target <= 11)\n", pw / w10, pc / c10
    printf "with / without chapters, 100 MB:    %.3f wall, %.3f cpu (%d headings; target: about 1)\n", pw / nw, pc / nc, h
}'

if [ "${BIG:-0}" = 1 ]; then
    big="$dir/novel-1000.txt"
    [ -s "$big" ] || "$generator" "$big" 1000
    rm -f "$dir/paginate-1000.runs" "$dir/iconv-1000.runs"
    measure paginate-1000 "$paginate" --summary "$big"
    measure iconv-1000 iconv -f GB18030 -t UTF-16LE "$big"
    awk -v s="$(stat -c %s "$big")" '{ split($0, a, " "); if (NR == 1) { pw = a[1]; pc = a[2]; m = a[3] } }
        END { printf "1 GB (%.0f MB): layout %.2f s wall, %.2f s cpu, peak RSS %.1f MiB (target < 150)\n", s / 1048576, pw, pc, m / 1024 }' \
        "$dir/paginate-1000.runs"
    awk '{ printf "1 GB: iconv %.2f s wall, %.2f s cpu\n", $1, $2 }' "$dir/iconv-1000.runs"
fi
