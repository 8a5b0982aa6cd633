#!/bin/sh
# Runs every benchmark program of a build and prints each one's times and its
# ratios against its baselines. Builds nothing.
#
# Usage: bench/run.sh [BUILD_DIR]     (default: build/release under the project)
#
# With TABHAUL_BENCH_OLD_DIR naming a folder that holds the bench programs of
# another build (copies of an earlier build/release/bench), the programs that
# can compare (convert, jet_append) also measure that build in the same run
# and print the ratio old against new.
#
# Every bench/<name>.cpp is built as bench_<name>; each has a title below. A
# program without a title still runs; a missing one is reported and makes the
# exit status 1, and the others still run.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
status=0

title() {
    case "$1" in
    paradox_read) echo "Paradox: reading a 1,000,000-row table (pxlib and cat as baselines)" ;;
    jet_append) echo "Jet: appending 1,000,000 and 5,000,000 rows through the components, then indexing them" ;;
    jet_index) echo "Jet: index work alone, pages in memory" ;;
    convert) echo "Conversion: 1,000,000 plain rows and 200,000 rows with blobs, against reading and writing alone; 5,000,000 plain rows against 1,000,000" ;;
    convert_tables) echo "Conversion: processor time and file size per table of 5,000 small tables against 100, through tabhaul-convert" ;;
    *) echo "$1" ;;
    esac
}

for src in "$root"/bench/*.cpp; do
    name=$(basename "$src" .cpp)
    prog=$build/bench/bench_$name
    printf '\n== %s\n' "$(title "$name")"
    if [ ! -x "$prog" ]; then
        echo "missing: $prog (build its target first)"
        status=1
        continue
    fi
    old=
    if [ -n "${TABHAUL_BENCH_OLD_DIR:-}" ] && [ -x "$TABHAUL_BENCH_OLD_DIR/bench_$name" ]; then
        old=$TABHAUL_BENCH_OLD_DIR/bench_$name
    fi
    case "$name" in
    jet_append)
        # The same work at five times the rows: time and memory should grow
        # by five and by nothing.
        for rows in 1000000 5000000; do
            TABHAUL_BENCH_OLD=$old "$prog" $rows || status=1
        done
        ;;
    *) TABHAUL_BENCH_OLD=$old "$prog" || status=1 ;;
    esac
done

exit $status
