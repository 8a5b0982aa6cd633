// node read-mdb.mjs FILE.mdb [--system]
// Prints a Jet database as mdb-reader sees it, in the JSON lines of jet-dump:
// per table one object line {"table", "type", "columns", "rows"} (no indexes:
// mdb-reader does not read them), then one array line per row. A table that
// mdb-reader cannot read yields {"table": NAME, "error": MESSAGE}.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const args = process.argv.slice(2);
const system = args.includes("--system");
const file = args.find((a) => !a.startsWith("--"));
if (!file) {
    console.error("usage: node read-mdb.mjs FILE.mdb [--system]");
    process.exit(2);
}

function fnv1a64(buf) {
    let h = 0xcbf29ce484222325n;
    for (const b of buf) {
        h ^= BigInt(b);
        h = (h * 0x100000001b3n) & 0xffffffffffffffffn;
    }
    return h.toString(16).padStart(16, "0");
}

// Access 97 (Jet 3) files, version byte 0 at 0x14, store a byte per
// character of text; later ones two.
const jet3 = readFileSync(file)[0x14] === 0;

function sqlType(c) {
    switch (c.type) {
        case "boolean": return "YESNO";
        case "byte": return "BYTE";
        case "integer": return "SMALLINT";
        case "long": return c.autoLong ? "COUNTER" : "INTEGER";
        case "currency": return "CURRENCY";
        case "float": return "REAL";
        case "double": return "FLOAT";
        case "datetime": return "DATETIME";
        case "binary": return `BINARY(${c.size})`;
        case "text": return `TEXT(${jet3 ? c.size : c.size / 2})`;
        case "ole": return "LONGBINARY";
        case "memo": return "MEMO";
        case "repid": return "GUID";
        case "numeric": return `NUMERIC(${c.precision},${c.scale})`;
        case "datetimextended": return "DATETIMEEXTENDED";
        default: return c.type.toUpperCase();
    }
}

const pad = (n, w) => String(n).padStart(w, "0");
function dateText(d) {
    return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)} ` +
        `${pad(d.getUTCHours(), 2)}:${pad(d.getUTCMinutes(), 2)}:${pad(d.getUTCSeconds(), 2)}.` +
        pad(d.getUTCMilliseconds(), 3);
}

function value(v, c) {
    if (v === null || v === undefined) return "null";
    if (typeof v === "boolean") return v ? "true" : "false";
    if (v instanceof Date) return JSON.stringify(dateText(v));
    if (Buffer.isBuffer(v)) return `{"len": ${v.length}, "fnv": "${fnv1a64(v)}"}`;
    if (typeof v === "number") return Object.is(v, -0) ? "-0" : String(v);
    if (c.type === "currency" || c.type === "numeric") return v;  // exact decimal text
    if (c.type === "repid") return JSON.stringify(`{${v.toUpperCase()}}`);
    // Date/Time Extended: "YYYY.MM.DD HH:MM:SS.nnnnnnnnn" in jet-dump's
    // "YYYY-MM-DD HH:MM:SS.fffffff" (the stored ticks are 100 ns).
    const ext = c.type === "datetimextended" &&
        /^(\d{4})\.(\d\d)\.(\d\d) (\d\d:\d\d:\d\d)\.(\d{7})00$/.exec(v);
    if (ext) return JSON.stringify(`${ext[1]}-${ext[2]}-${ext[3]} ${ext[4]}.${ext[5]}`);
    return JSON.stringify(v);
}

// The columns whose Required property is set, from a table's property blob
// (MSysObjects.LvProp: "MR2\0", a chunk of names, then one chunk per
// object; Access 97's "KKD\0" has the same chunks with names in the
// database's code page, read here as ISO 8859-1, which suffices for the
// names compared). mdb-reader reads no properties; a NOT NULL column is one
// whose nullable flag is clear or whose Required property is yes.
function requiredColumns(blob) {
    const out = new Set();
    const magic = Buffer.isBuffer(blob) && blob.length >= 4 ? blob.toString("latin1", 0, 4) : "";
    if (magic !== "MR2\0" && magic !== "KKD\0") return out;
    const text = magic === "MR2\0" ? "utf16le" : "latin1";
    const names = [];
    let at = 4;
    while (at + 6 <= blob.length) {
        const length = blob.readUInt32LE(at);
        const type = blob.readUInt16LE(at + 4);
        if (length < 6 || at + length > blob.length) break;
        const end = at + length;
        let q = at + 6;
        if (type === 0x80) {
            while (q + 2 <= end) {
                const n = blob.readUInt16LE(q);
                names.push(blob.toString(text, q + 2, q + 2 + n));
                q += 2 + n;
            }
        } else if (type === 0x01 && q + 6 <= end) {
            const nameBlock = blob.readUInt32LE(q);
            const column = blob.toString(text, q + 6, q + 6 + blob.readUInt16LE(q + 4));
            for (q += nameBlock; q + 8 <= end;) {
                const record = blob.readUInt16LE(q);
                if (record < 8) break;
                if (names[blob.readUInt16LE(q + 4)] === "Required" && blob.readUInt16LE(q + 6) > 0 &&
                    blob[q + 8] !== 0)
                    out.add(column);
                q += record;
            }
        }
        at = end;
    }
    return out;
}

const reader = new MDBReader(readFileSync(file));
const required = new Map();
for (const o of reader.getTable("MSysObjects").getData())
    if (o.Type === 1) required.set(o.Name, requiredColumns(o.LvProp));
for (const name of reader.getTableNames({ normalTables: true, systemTables: system })) {
    let lines;
    let head;
    try {
        const table = reader.getTable(name);
        const columns = table.getColumns();
        const rows = table.getData();
        head = {
            table: name,
            columns: columns.map((c) => ({
                name: c.name,
                type: sqlType(c),
                nullable: c.nullable && !(required.get(name) || new Set()).has(c.name),
            })),
            rows: rows.length,
        };
        lines = rows.map((r) => "[" + columns.map((c) => value(r[c.name], c)).join(", ") + "]");
    } catch (e) {
        console.log(JSON.stringify({ table: name, error: String(e.message || e) }));
        continue;
    }
    console.log(JSON.stringify(head));
    for (const l of lines) console.log(l);
}
