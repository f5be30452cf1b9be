// SPDX-License-Identifier: MIT
// Rows as CSV (RFC 4180): a header with every column in the order it first appears, every
// field quoted, quotes doubled, lines ended by CRLF; a missing or null value is an empty
// field, so that pandas and R read it as missing.

const field = (value: unknown) => {
  if (value === null || value === undefined) return '""';
  const text = typeof value === "object" ? JSON.stringify(value) : String(value);
  return `"${text.replace(/"/g, '""')}"`;
};

export function toCsv(rows: Array<Record<string, unknown>>): string {
  const columns: string[] = [];
  const seen = new Set<string>();
  for (const row of rows) {
    for (const name of Object.keys(row)) {
      if (!seen.has(name)) {
        seen.add(name);
        columns.push(name);
      }
    }
  }
  const lines = [columns.map(field).join(",")];
  for (const row of rows) lines.push(columns.map((name) => field(row[name])).join(","));
  return lines.join("\r\n") + "\r\n";
}
