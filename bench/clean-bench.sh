#!/usr/bin/env bash
# 净化 benchmark: the layout pass of the 100 MB GBK novel (`qel3-paginate --summary`, the
# page index) without rules and with the shipped rules plus 50 user rules (25 plain texts,
# 25 regular expressions, each with the texts a match needs), in turn in the same run, and
# prints the medians and their ratio (target: at most 1.5). The novel gets ad lines
# between its paragraphs and inside them first (about one line in 40), so the rules have
# work to do; both runs lay out that same file. Also prints the pass with 段落重排
# (--reflow) on the same book, and the reference pass with --no-chapters.
#
#   bench/clean-bench.sh [BUILD_DIR]        BUILD_DIR defaults to build; RUNS=5 by default
#
# The books are written to BENCH_DIR (default /tmp/qel3-bench), never into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-5}
dir=${BENCH_DIR:-/tmp/qel3-bench}
paginate="$build/bin/qel3-paginate"
generator="$build/bin/qel3-make-novel"
for tool in "$paginate" "$generator"; do
    [ -x "$tool" ] || { echo "missing $tool: cmake --build $build --target qel3-paginate qel3-make-novel" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package: time)" >&2; exit 2; }
mkdir -p "$dir"

book="$dir/novel-100.txt"
[ -s "$book" ] || "$generator" "$book" 100
ads="$dir/novel-100-ads.txt"
if [ ! -s "$ads" ]; then
    line1=$(printf '　　请记住本站域名：ｗｗｗ．ｂｉｑｕｇｅ．ｃｏｍ\r' | iconv -f UTF-8 -t GB18030)
    line2=$(printf '手机用户请浏览m.biquge.com阅读，更优质的阅读体验。\r' | iconv -f UTF-8 -t GB18030)
    inside=$(printf '（百度搜索 笔趣阁 更新最快）' | iconv -f UTF-8 -t GB18030)
    LC_ALL=C awk -v a="$line1" -v b="$line2" -v c="$inside" '{
        if (NR % 80 == 20) print a; else if (NR % 80 == 60) print b
        if (NR % 97 == 50 && length($0) > 20) { sub(/\r$/, ""); print substr($0, 1, 20) c substr($0, 21) "\r" } else print
    }' "$book" > "$ads"
fi

# 50 user rules: site names and phrases (plain), and patterns of sites' lines (regular
# expressions naming the site), none of which the novel holds.
rules="$dir/clean-bench-rules.json"
{
    echo '{"version": 1, "rules": ['
    sep=""
    for i in $(seq 1 25); do
        printf '%s{"find": "第%d小说网广告", "replace": ""}' "$sep" "$i"
        sep=", "
        printf '%s{"find": "看书网%d号.{0,20}(?:首发|更新)", "regex": true}' "$sep" "$i"
    done
    echo ']}'
} > "$rules"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Wall time to the microsecond (the layout pass takes a few hundredths of a second), CPU time
# and peak memory from /usr/bin/time.
measure() {
    local name=$1; shift
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S %M" -o "$dir/time.out" "$@" >/dev/null
    local stop=$EPOCHREALTIME
    awk -v a="$start" -v b="$stop" '{ printf "%.4f %.3f %s\n", b - a, $1 + $2, $3 }' \
        "$dir/time.out" >> "$dir/$name.runs"
}
column() { awk -v c="$2" '{ print $c }' "$dir/$1.runs" | median; }

rm -f "$dir"/clean-*.runs
export XDG_DATA_HOME="$dir/clean-bench-data" # the user's own rules stay out of it
measure warmup "$paginate" --summary "$ads"
measure warmup "$paginate" --summary --rules "$rules" "$ads"
for ((i = 0; i < runs; i++)); do
    measure clean-plain "$paginate" --summary "$ads"
    measure clean-rules "$paginate" --summary --rules "$rules" "$ads"
    measure clean-reflow "$paginate" --summary --reflow "$ads"
done
rm -f "$dir/warmup.runs" "$dir/time.out"

pw=$(column clean-plain 1); pc=$(column clean-plain 2); pm=$(column clean-plain 3)
rw=$(column clean-rules 1); rc=$(column clean-rules 2); rm_=$(column clean-rules 3)
fw=$(column clean-reflow 1); fc=$(column clean-reflow 2)
plainPages=$("$paginate" --summary "$ads" | sed 's/.*"pageCount": \([0-9]*\).*/\1/')
cleanPages=$("$paginate" --summary --rules "$rules" "$ads" | sed 's/.*"pageCount": \([0-9]*\).*/\1/')

echo "medians of $runs runs ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)); $(stat -c %s "$ads") bytes"
printf '%-44s %8s %8s %9s\n' "" "wall s" "cpu s" "max RSS"
printf '%-44s %8s %8s %6d MB\n' "layout without rules ($plainPages pages)" "$pw" "$pc" $((pm / 1024))
printf '%-44s %8s %8s %6d MB\n' "with shipped + 50 user rules ($cleanPages pages)" "$rw" "$rc" $((rm_ / 1024))
printf '%-44s %8s %8s\n' "段落重排 (--reflow), no rules" "$fw" "$fc"
awk -v pw="$pw" -v pc="$pc" -v rw="$rw" -v rc="$rc" -v fw="$fw" -v fc="$fc" 'BEGIN {
    printf "with rules / without, 100 MB:  %.2f wall, %.2f cpu (target <= 1.5)\n", rw / pw, rc / pc
    printf "reflow / without, 100 MB:      %.2f wall, %.2f cpu\n", fw / pw, fc / pc
}'
