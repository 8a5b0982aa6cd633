#!/bin/sh
# Converting into an Access 2007-2019 database (.accdb) against converting
# into an Access 2000-2003 one (.mdb), in one run: the 1,000,000-row plain
# table of bench_convert, converted by tabhaul-convert into a copy of
# Access's empty .mdb and into copies of Access's empty .accdb of 2007
# (General sort order version 0) and 2010 (version 1). Each target is
# converted three times, alternating, and the best time of each counts.
# Goal: each .accdb within 1.05 times the .mdb.
#
# Usage: bench/accdb.sh [BUILD_DIR [SHARED_DIR]]
#   BUILD_DIR   default build/release under the project
#   SHARED_DIR  holds fixtures/mdb and fixtures/accdb (default ../shared
#               beside the project)
# The table is made by bench_convert (once; it is kept in
# $TMPDIR/tabhaul-bench). Builds nothing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
shared=${2:-$root/../shared}
rows=1000000
goal=1.05
tmp=${TMPDIR:-/tmp}
folder=$tmp/tabhaul-bench/convert-PLAIN-$rows
convert=$build/cli/tabhaul-convert

for f in "$convert" "$build/bench/bench_convert"; do
    [ -x "$f" ] || { echo "missing: $f (build its target first)"; exit 1; }
done
mdb=$shared/fixtures/mdb/template-empty-v2003.mdb
a2007=$shared/fixtures/accdb/empty2007.accdb
a2010=$shared/fixtures/accdb/empty2010.accdb
for f in "$mdb" "$a2007" "$a2010"; do
    [ -f "$f" ] || { echo "missing: $f (give SHARED_DIR)"; exit 1; }
done
if [ ! -d "$folder" ]; then
    echo "making the $rows-row table with bench_convert (once)..."
    "$build/bench/bench_convert" "$rows" 1 1 >/dev/null
fi

work=$(mktemp -d "$tmp/tabhaul-bench-accdb.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds of one conversion into a fresh copy of $1.
measure() {
    ext=${1##*.}
    rm -f "$work/target.$ext"
    cp "$1" "$work/target.$ext"
    chmod u+w "$work/target.$ext"
    start=$(date +%s.%N)
    if ! "$convert" -q "$folder" "$work/target.$ext" PLAIN >/dev/null 2>"$work/err"; then
        cat "$work/err" >&2
        echo "the conversion into $1 failed" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

best() { printf '%s\n' "$@" | sort -g | head -n 1; }

m=""
a=""
b=""
for _ in 1 2 3; do
    m="$m $(measure "$mdb")"
    a="$a $(measure "$a2007")"
    b="$b $(measure "$a2010")"
done
# shellcheck disable=SC2086
m=$(best $m)
# shellcheck disable=SC2086
a=$(best $a)
# shellcheck disable=SC2086
b=$(best $b)

status=0
report() {
    ratio=$(echo "$2 / $m" | bc -l)
    verdict=ok
    [ "$(echo "$ratio <= $goal" | bc -l)" = 1 ] || { verdict="over the goal"; status=1; }
    printf '%-34s %7.2f s   ratio %.3f (goal <= %s): %s\n' "$1" "$2" "$ratio" "$goal" "$verdict"
}
printf '%-34s %7.2f s\n' "into .mdb (Access 2003 empty)" "$m"
report "into .accdb (Access 2007 empty)" "$a"
report "into .accdb (Access 2010 empty)" "$b"
exit $status
