#!/bin/sh
# Turns the fixture files into seed inputs for the Paradox fuzz targets:
#   OUT/table/       for fuzz_paradox_table: u32 LE length of the .DB, the .DB,
#                    then its .MB when it has one (both cut at 64 KiB);
#   OUT/companions/  for fuzz_paradox_companions: a selector byte (0 .VAL,
#                    1 .Xnn, 2 .XGn), then the file.
# Usage: paradox_seeds.sh FIXTURES_PARADOX_DIR OUT
set -eu
src=${1:?fixtures/paradox folder}
out=${2:?output folder}
mkdir -p "$out/table" "$out/companions"
limit=65536

seed_name() {
    echo "$1" | sed "s|^$src/||; s|/|_|g"
}

find "$src" -type f -iname '*.db' | while read -r db; do
    base=${db%.*}
    mb=""
    for ext in mb MB Mb mB; do
        [ -f "$base.$ext" ] && mb="$base.$ext" && break
    done
    size=$(stat -c %s "$db")
    [ "$size" -gt $limit ] && size=$limit
    {
        printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((size & 255)) $((size >> 8 & 255)) \
            $((size >> 16 & 255)) $((size >> 24 & 255)))"
        head -c "$size" "$db"
        [ -n "$mb" ] && head -c $limit "$mb"
        true
    } > "$out/table/$(seed_name "$db")"
done

find "$src" -type f | while read -r f; do
    case $(echo "${f##*.}" | tr a-z A-Z) in
        VAL) sel='\000' ;;
        XG?) sel='\002' ;;
        X??) sel='\001' ;;
        *) continue ;;
    esac
    { printf "$sel"; head -c $limit "$f"; } > "$out/companions/$(seed_name "$f")"
done
