// SPDX-License-Identifier: MIT
// What a simulated participant does in a trial, from jsPsych's simulation_options.data:
// the values given there are the participant's doing, and everything that follows from them
// (the final length from the steps, the steps from the final length, the errors, the end
// time) is made to follow, in "data-only" and "visual" mode alike.

export interface SimulatedTrial {
  shape: string;
  test_length: number;
  start_length: number;
  finish_key: string | null;
  finish_button_label: string | null;
  finish_guard_ms: number;
  buttons: boolean;
}

export interface Behaviour {
  up_key_steps: number;
  down_key_steps: number;
  up_button_steps: number;
  down_button_steps: number;
  final_length: number;
  duration_ms: number;
  ended_by: EndedBy;
  started_at: Date;
}

/**
 * How a trial ended: `"next_trial"` by the 次の試行 button, as the desktop record names the
 * end by that button; `"finish_key"` by the finish key, which the desktop program does not have.
 */
export type EndedBy = "next_trial" | "finish_key";

/** Data fields that a simulation may set freely: what the browser would have reported. */
export const observedFields = new Set([
  "device_pixel_ratio", "pixel_exact", "pixel_exact_reason", "hidden_ms", "canvas_device_width", "canvas_device_height",
  "window_width", "window_height", "screen_width", "screen_height",
]);

/** Data fields that describe the participant's doing; the rest of the record follows from them. */
export const behaviourFields = new Set([
  "up_key_steps", "down_key_steps", "up_button_steps", "down_button_steps", "up_steps", "down_steps",
  "final_length", "constant_error_px", "duration_ms", "ended_by", "started_at",
]);

/** The most steps a visual simulation presses, so that a far-off final length cannot hang the page. */
export const maxVisualSteps = 10000;

const whole = (value: unknown) => typeof value === "number" && Number.isSafeInteger(value);

/**
 * The simulated participant's behaviour, or why the given data cannot describe one trial.
 * `random(a, b)` gives a whole number from a to b.
 */
export function simulatedBehaviour(
  t: SimulatedTrial,
  given: Record<string, unknown>,
  random: (min: number, max: number) => number,
): Behaviour | string {
  for (const name of behaviourFields) {
    if (given[name] === undefined || name === "ended_by" || name === "started_at") continue;
    if (!whole(given[name])) return `simulation_options.data.${name} must be a whole number, not ${JSON.stringify(given[name])}`;
  }
  const num = (name: string) => given[name] as number | undefined;

  // A total and its parts: whichever are given, the others are what is left.
  const direction = (total: string, keys: string, buttons: string): [number, number] | string | null => {
    let k = num(keys);
    let b = num(buttons);
    const sum = num(total);
    if (sum === undefined && k === undefined && b === undefined) return null;
    if (sum !== undefined) {
      if (k === undefined && b === undefined) k = sum;
      else if (k === undefined) k = sum - b!;
      else if (b === undefined) b = sum - k;
      else if (k + b !== sum) return `simulation_options.data gives ${total} ${sum}, but ${keys} + ${buttons} is ${k + b}`;
    }
    const parts: [number, number] = [k ?? 0, b ?? 0];
    if (parts[0] < 0 || parts[1] < 0) return `simulation_options.data gives ${total} ${sum}, fewer than its part given`;
    return parts;
  };
  const up = direction("up_steps", "up_key_steps", "up_button_steps");
  const down = direction("down_steps", "down_key_steps", "down_button_steps");
  if (typeof up === "string") return up;
  if (typeof down === "string") return down;

  let finalGiven = num("final_length");
  const errorGiven = num("constant_error_px");
  if (errorGiven !== undefined) {
    const fromError = t.test_length + errorGiven;
    if (finalGiven !== undefined && finalGiven !== fromError) {
      return `simulation_options.data gives final_length ${finalGiven}, but constant_error_px ${errorGiven} makes it ${fromError}`;
    }
    finalGiven = fromError;
  }

  let steps: { upKey: number; upButton: number; downKey: number; downButton: number };
  let finalLength: number;
  if (up !== null || down !== null) {
    const [upKey, upButton] = up ?? [0, 0];
    const [downKey, downButton] = down ?? [0, 0];
    steps = { upKey, upButton, downKey, downButton };
    // 32-bit wrap-around, as the window's adjustment control steps.
    finalLength = (t.start_length + upKey + upButton - downKey - downButton) | 0;
    if (finalGiven !== undefined && finalGiven !== finalLength) {
      return `simulation_options.data gives final_length ${finalGiven}, but the steps from start_length ${t.start_length} end at ${finalLength}`;
    }
  } else {
    // Near the test length, at most 200 steps from the start, unless told where to end.
    finalLength = finalGiven ?? t.start_length + Math.max(-200, Math.min(200, t.test_length + random(-5, 5) - t.start_length));
    if ((finalLength | 0) !== finalLength) return `simulation_options.data gives final_length ${finalLength}, not a 32-bit whole number`;
    const difference = finalLength - t.start_length;
    steps = { upKey: Math.max(difference, 0), upButton: 0, downKey: Math.max(-difference, 0), downButton: 0 };
  }
  if ((steps.upButton > 0 || steps.downButton > 0) && !t.buttons) {
    return "simulation_options.data gives button steps, but the trial shows no adjustment buttons (adjustment_buttons)";
  }

  const endedBy = given.ended_by ?? (t.finish_button_label !== null ? "next_trial" : "finish_key");
  if (endedBy !== "next_trial" && endedBy !== "finish_key") {
    return `simulation_options.data.ended_by must be "next_trial" or "finish_key", not ${JSON.stringify(endedBy)}`;
  }
  if (endedBy === "finish_key" ? t.finish_key === null : t.finish_button_label === null) {
    return `simulation_options.data gives ended_by "${endedBy}", but the trial has no ${endedBy === "finish_key" ? "finish key" : "finish button"}`;
  }

  const total = steps.upKey + steps.upButton + steps.downKey + steps.downButton;
  const duration = num("duration_ms") ?? Math.max(t.finish_guard_ms, 1000 + 50 * Math.min(total, 200));
  if (duration < t.finish_guard_ms) {
    return `simulation_options.data gives duration_ms ${duration}, shorter than finish_guard_ms ${t.finish_guard_ms}: no trial can end that soon`;
  }

  let startedAt = new Date();
  if (given.started_at !== undefined) {
    startedAt = new Date(given.started_at as string);
    if (typeof given.started_at !== "string" || Number.isNaN(startedAt.getTime())) {
      return `simulation_options.data.started_at must be an ISO 8601 time, not ${JSON.stringify(given.started_at)}`;
    }
  }
  return {
    up_key_steps: steps.upKey,
    down_key_steps: steps.downKey,
    up_button_steps: steps.upButton,
    down_button_steps: steps.downButton,
    final_length: finalLength,
    duration_ms: duration,
    ended_by: endedBy,
    started_at: startedAt,
  };
}

/**
 * The given fields that the record computes itself and that came out otherwise: the
 * simulation cannot honour them. Empty when the record agrees with every given value.
 */
export function contradictions(record: Record<string, unknown>, given: Record<string, unknown>, exclude: Set<string>) {
  const problems: string[] = [];
  for (const [name, value] of Object.entries(given)) {
    if (!(name in record) || observedFields.has(name) || exclude.has(name)) continue;
    if (JSON.stringify(record[name]) !== JSON.stringify(value)) {
      problems.push(`${name} ${JSON.stringify(value)} (the trial makes it ${JSON.stringify(record[name])})`);
    }
  }
  return problems;
}
