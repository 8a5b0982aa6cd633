#!/bin/sh
# Makes seed inputs for the Jet fuzz targets:
#   OUT/parse/  for fuzz_jet_parse: the Access-made databases of the fixtures
#               (those up to 300 KB; the target takes whole files);
#   OUT/sql/    for fuzz_jet_sql: every CREATE/ALTER/DROP string literal of the
#               project's tests and conversion code, one statement a file, and
#               a few complete forms of each statement;
#   OUT/write/  for fuzz_jet_write: the programs of that target's seed list
#               (fuzz_jet_write -seeds=OUT/write writes them).
# Usage: jet_seeds.sh REPO_ROOT FIXTURES_MDB_DIR OUT [FUZZ_JET_WRITE]
set -eu
repo=${1:?repository root}
src=${2:?fixtures/mdb folder}
out=${3:?output folder}
writer=${4:-}
mkdir -p "$out/parse" "$out/sql" "$out/write"

for f in "$src"/*.mdb "$src"/*.MDB; do
    [ -f "$f" ] || continue
    [ "$(stat -c %s "$f")" -le 300000 ] && cp "$f" "$out/parse/"
done

n=0
grep -rhoE '"(CREATE|ALTER|DROP) [^"]*"' "$repo/tests" "$repo/convert" "$repo/components" |
    sort -u | while read -r line; do
    n=$((n + 1))
    printf '%s' "$line" | sed 's/^"//; s/"$//' > "$out/sql/literal-$n"
done
while read -r name sql; do
    printf '%s' "$sql" > "$out/sql/form-$name"
done <<'FORMS'
table CREATE TABLE [T x] ([Id] COUNTER NOT NULL, [Name] TEXT(50) WITH COMPRESSION, [Note] MEMO, [Pic] LONGBINARY, [Raw] BINARY(16), [N] NUMERIC(18,4), [D] DATETIME, [Ok] YESNO, [G] GUID, [C] CURRENCY, [F] FLOAT, [R] REAL, [B] BYTE, [S] SMALLINT, CONSTRAINT [PrimaryKey] PRIMARY KEY ([Id]), CONSTRAINT u UNIQUE ([Name], [D]))
inline CREATE TABLE P (ID INTEGER CONSTRAINT pk PRIMARY KEY, Code TEXT(10) NOT NULL UNIQUE)
index CREATE UNIQUE INDEX [By Name] ON [T x] ([Name] DESC, [D] ASC) WITH IGNORE NULL
primary CREATE INDEX pk ON T (a, b) WITH PRIMARY
required CREATE INDEX r ON T (a) WITH DISALLOW NULL
drop DROP TABLE [T x]
fk ALTER TABLE C ADD CONSTRAINT PC FOREIGN KEY (FK, FK2) REFERENCES P (ID, ID2) ON UPDATE CASCADE ON DELETE NO ACTION
dropfk ALTER TABLE [C] DROP CONSTRAINT [PC]
FORMS

if [ -n "$writer" ]; then
    "$writer" -seeds="$out/write"
fi
