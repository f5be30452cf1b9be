// SPDX-License-Identifier: MIT
// A plan of trials run in the browser: the plan file is read, and its run's order drawn, by
// the desktop program's own C++ code in the module (web/wasm/plan_module.cpp), which gives
// the run as the CSV list that `baldwin --list` prints. Here that list only becomes objects.

/** One trial of a planned run, under the desktop record's column names. */
export interface PlannedTrial {
  plan_position: number;
  plan_repetition: number;
  plan_condition: number;
  shape: "square" | "circle";
  figure_size: number;
  test_length: number;
  start_length: number;
  /** `"Edit4"` for the first start (30), `"Edit13"` for the second (150), `"plan"` for the plan row's own. */
  start_box: string;
  seed: number;
}

export interface PlanOptions {
  /** The seed of the order, 0 to 4294967295. */
  seed: number;
  /** How often a row without its own `repetitions` runs, 1 to 100 (default 1). */
  repetitions?: number;
  /** `"random"` (default): each repetition in an order drawn from the seed; `"sequential"`: the file's order. */
  order?: "random" | "sequential";
}

/** A run of a plan: its trials and its list as `baldwin --list` prints it; or why the plan cannot run. */
export type PlanRun =
  | { trials: PlannedTrial[]; list: string; refusal: null }
  | { trials: null; list: null; refusal: string };

const numeric = new Set(["plan_position", "plan_repetition", "plan_condition", "figure_size", "test_length", "start_length", "seed"]);

/** The module's list (plain fields, no quotes: numbers, shape names, start boxes) as objects. */
export function readPlanList(list: string): PlannedTrial[] {
  const [header, ...lines] = list.trimEnd().split("\n");
  const names = header.split(",");
  return lines.map((line) => {
    const fields = line.split(",");
    return Object.fromEntries(names.map((name, i) => [name, numeric.has(name) ? Number(fields[i]) : fields[i]])) as unknown as PlannedTrial;
  });
}
