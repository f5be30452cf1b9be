// SPDX-License-Identifier: MIT
// The statistics of a session's trials: worked out by the C++ code of baldwin-summary in
// the module (web/wasm/summary_module.cpp), which gives its table per observer and
// condition as CSV. Here that table only becomes objects.

/**
 * One observer in one condition, under the table's column names: `observer`, `shape`,
 * `figure_size`, `test_length`, `unfinished`, then `trials`, `pse_px` and, for each unit
 * (`px`, `pct`, `deg`), `constant_error_<unit>` and `sd_<unit>`; the same again for the
 * ascending and the descending trials (`ascending_trials`, ...). A figure that there is
 * none of is null.
 */
export interface ObserverSummary {
  observer: string;
  shape: string;
  figure_size: number;
  test_length: number;
  trials: number;
  pse_px: number | null;
  [column: string]: string | number | null;
}

/** The statistics of trials: per observer and condition, and the same as CSV; or why there are none. */
export type Summary =
  | { observers: ObserverSummary[]; csv: string; problem: null }
  | { observers: null; csv: null; problem: string };

// A line of the table: the observer, the one field that may be quoted (and hold a comma or
// a line break), then the rest (numbers and shape names, never quoted).
const line = /("(?:[^"]|"")*"|[^,"\n]*),([^\n]*)\n/y;

/** The module's table as objects. */
export function readSummaryTable(csv: string): ObserverSummary[] {
  const header = csv.slice(0, csv.indexOf("\n")).split(",");
  const rows: ObserverSummary[] = [];
  line.lastIndex = header.join(",").length + 1;
  for (let match = line.exec(csv); match !== null; match = line.exec(csv)) {
    const observer = match[1].startsWith('"') ? match[1].slice(1, -1).replace(/""/g, '"') : match[1];
    const rest = match[2].split(",");
    const row: Record<string, string | number | null> = { observer };
    header.slice(1).forEach((name, i) => {
      row[name] = name === "shape" ? rest[i] : rest[i] === "" ? null : Number(rest[i]);
    });
    rows.push(row as ObserverSummary);
  }
  return rows;
}
