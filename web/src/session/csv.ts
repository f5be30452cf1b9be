// SPDX-License-Identifier: MIT
// Rows as CSV as the desktop record writes it (RFC 4180): a header with every column in the
// order it first appears, a field quoted only when it holds a comma, a quote, a line break
// or a space at either end (its quotes doubled), lines ended by LF; a missing or null value
// is an empty field, so that pandas and R read it as missing; the constant error in per
// cent, the millimetres and the degrees with their decimals, as the record writes them.

// The record writes these numbers with so many decimals; the values are already rounded
// to them by the record's own code (the plugin's module), so this only writes them.
const decimals = new Map([
  ["constant_error_pct", 3],
  ["screen_width_mm", 3],
  ["screen_height_mm", 3],
  ["px_per_mm", 4],
  ["viewing_distance_mm", 3],
  ["test_length_deg", 3],
  ["final_length_deg", 3],
  ["figure_size_deg", 3],
]);

const quoted = (text: string) => /[",\r\n]|^ | $/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;

export function csvField(name: string, value: unknown): string {
  if (value === null || value === undefined) return "";
  const places = decimals.get(name);
  if (typeof value === "number" && places !== undefined && Number.isFinite(value)) return value.toFixed(places);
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
