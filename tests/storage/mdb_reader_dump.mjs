// Prints every user table of an .mdb file as read by the npm package mdb-reader:
// one JSON line per table: {"table": name, "columns": [...], "rows": [[...], ...]}.
// Usage: node mdb_reader_dump.mjs NODE_MODULES_DIR FILE
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [modules, file] = process.argv.slice(2);
const entry = path.join(modules, "mdb-reader", "lib", "node", "index.js");
const { default: MDBReader } = await import(pathToFileURL(entry).href);
const reader = new MDBReader(readFileSync(file));
for (const name of reader.getTableNames()) {
  const table = reader.getTable(name);
  const columns = table.getColumnNames();
  const rows = table.getData().map((row) =>
    columns.map((c) => {
      const v = row[c];
      if (v === null || v === undefined) return null;
      if (v instanceof Date) return v.toISOString();
      if (Buffer.isBuffer(v)) return v.toString("hex");
      return v;
    }));
  console.log(JSON.stringify({ table: name, columns, rows }));
}
