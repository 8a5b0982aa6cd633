#!/bin/sh
# Runs the benchmark programs of a build and prints each one's times and its
# ratios against its baselines. Builds nothing.
#
# Usage: bench/run.sh [BUILD_DIR]     (default: build/release under the project)
#
# Each engine has one section: a run_<name> function below, called at the end.
# A missing program is reported and makes the exit status 1; the other
# sections still run.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
status=0

section() {
    printf '\n== %s\n' "$1"
}

# run_program NAME [ARGS...]: runs $build/bench/NAME, noting a failure.
run_program() {
    prog=$build/bench/$1
    shift
    if [ ! -x "$prog" ]; then
        echo "missing: $prog (build its target first)"
        status=1
        return
    fi
    "$prog" "$@" || status=1
}

# Paradox reader on a 1,000,000-row keyed table (written once with pxlib and
# cached in $TMPDIR/tabhaul-bench) against pxlib and against cat.
run_paradox() {
    section "Paradox: reading a 1,000,000-row table"
    run_program bench_paradox_read
}

# Jet writer: 200,000 rows appended one by one (memos, a primary key), then
# an index on a TEXT column, against the same work in Jackcess on this machine.
run_jet_append() {
    section "Jet: appending 200,000 rows and indexing them"
    run_program bench_jet_append
}

# The whole conversion of a 1,000,000-row table and of a 200,000-row table
# with memos and blobs (both written once with pxlib and cached in
# $TMPDIR/tabhaul-bench) against reading the source alone and writing the
# same rows alone.
run_convert() {
    section "Conversion: 1,000,000 plain rows and 200,000 rows with blobs"
    run_program bench_convert
}

run_paradox
run_jet_append
run_convert

exit $status
