// SPDX-License-Identifier: MIT
// Rows as CSV as the desktop record writes it (RFC 4180): a header with every column in the
// order it first appears, a field quoted only when it holds a comma, a quote, a line break
// or a space at either end (its quotes doubled), lines ended by LF; a missing or null value
// is an empty field, so that pandas and R read it as missing; the constant error in per
// cent with its three decimals, as the record writes it.

// The record writes these numbers with three decimals; the value is already rounded to
// thousandths by the record's own rule (the plugin's module), so this only writes it.
const threeDecimals = new Set(["constant_error_pct"]);

const quoted = (text: string) => /[",\r\n]|^ | $/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;

export function csvField(name: string, value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "number" && threeDecimals.has(name) && Number.isFinite(value)) return value.toFixed(3);
  return quoted(typeof value === "object" ? JSON.stringify(value) : String(value));
}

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
  const lines = [columns.map(quoted).join(",")];
  for (const row of rows) lines.push(columns.map((name) => csvField(name, row[name])).join(","));
  return lines.join("\n") + "\n";
}
