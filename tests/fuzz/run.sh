#!/usr/bin/env bash
# Runs every fuzz target of a build for a while, starting from the seed
# corpora made from the fixtures, and fails when one finds a crash, a hang,
# a leak or a sanitizer report.
#
# Usage: tests/fuzz/run.sh BUILD_DIR SHARED_DIR [SECONDS] [JOBS]
#   BUILD_DIR   a build with -DTABHAUL_FUZZ=ON whose fuzz_* programs are built
#   SHARED_DIR  the folder holding fixtures/paradox and fixtures/mdb
#   SECONDS     time given to each target (default 30)
#   JOBS        targets run at once (default 1)
#
# Everything the run makes (seeds, the corpus it grows, crash files, each
# target's output) stays under BUILD_DIR/fuzz-run, outside the repository; a
# finding prints the end of its target's output and the crash file's path.
set -uo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
shared=${2:?folder with fixtures/}
seconds=${3:-30}
jobs=${4:-1}
fixtures=$shared/fixtures
for need in "$fixtures/paradox" "$fixtures/mdb"; do
    if [ ! -d "$need" ]; then
        echo "fuzz: $need not found (the seeds are made from the fixtures)" >&2
        exit 1
    fi
done

work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work/seeds"
targets=()
for src in "$repo"/tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    if [ ! -x "$build/tests/fuzz/fuzz_$name" ]; then
        echo "fuzz: $build/tests/fuzz/fuzz_$name is not built" >&2
        exit 1
    fi
    targets+=("$name")
done

sh "$repo/tests/fuzz/paradox_seeds.sh" "$fixtures/paradox" "$work/seeds" || exit 1
sh "$repo/tests/fuzz/jet_seeds.sh" "$repo" "$fixtures/mdb" "$work/seeds" \
    "$build/tests/fuzz/fuzz_jet_write" >/dev/null || exit 1

# One target: its seeds are the folder named after what follows its engine
# (fuzz_jet_parse reads seeds/parse); new inputs go to a corpus of its own so
# the seeds stay as made.
run_one() {
    local name=$1 what=${1#*_} options=()
    case $name in
    jet_parse) options=(-max_len=300000) ;;
    jet_sql) options=(-dict="$repo/tests/fuzz/jet_sql.dict") ;;
    jet_write) options=(-max_len=4096 -timeout=60) ;;
    esac
    mkdir -p "$work/$name/corpus" "$work/$name/crashes"
    TABHAUL_SHARED_DIR=$shared "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" \
        -print_final_stats=1 "${options[@]}" -artifact_prefix="$work/$name/crashes/" \
        "$work/$name/corpus" "$work/seeds/$what" >"$work/$name/output.txt" 2>&1
}

status=0
running=()
finish() {  # waits for the oldest running target and reports it
    local entry=${running[0]} pid name
    running=("${running[@]:1}")
    pid=${entry%%:*}
    name=${entry#*:}
    if wait "$pid"; then
        echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' \
            "$work/$name/output.txt" | grep -o '[0-9]*$') runs in ${seconds} s, nothing found"
    else
        status=1
        echo "fuzz_$name: FAILED (output in $work/$name/output.txt)"
        tail -n 40 "$work/$name/output.txt"
        ls "$work/$name/crashes/" 2>/dev/null | sed "s|^|  crash file: $work/$name/crashes/|"
    fi
}
for name in "${targets[@]}"; do
    [ ${#running[@]} -ge "$jobs" ] && finish
    run_one "$name" &
    running+=("$!:$name")
done
while [ ${#running[@]} -gt 0 ]; do finish; done
exit $status
