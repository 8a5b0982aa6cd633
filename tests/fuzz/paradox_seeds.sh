#!/bin/sh
# Turns every fixture table into a seed input for fuzz_paradox_table:
# u32 LE length of the .DB, the .DB, then its .MB when it has one.
# Usage: paradox_seeds.sh FIXTURES_PARADOX_DIR OUTPUT_DIR
set -eu
src=${1:?fixtures/paradox folder}
out=${2:?output folder}
mkdir -p "$out"
find "$src" -type f \( -iname '*.db' \) | while read -r db; do
    base=${db%.*}
    mb=""
    for ext in mb MB Mb mB; do
        [ -f "$base.$ext" ] && mb="$base.$ext" && break
    done
    name=$(echo "$db" | sed "s|^$src/||; s|/|_|g")
    size=$(stat -c %s "$db")
    # Keep seeds small: large tables are cut (the reader must cope with that too).
    [ "$size" -gt 65536 ] && size=65536
    {
        printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24 & 255)))"
        head -c "$size" "$db"
        [ -n "$mb" ] && head -c 65536 "$mb"
        true
    } > "$out/$name"
done
