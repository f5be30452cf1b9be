// SPDX-License-Identifier: MIT
// The project's C++ drawing code, compiled to WebAssembly (web/wasm/stimulus_module.cpp).
// It draws into its own memory; the page puts the RGBA bytes into a canvas straight from
// there, and after a step only the part that changed. The constant error in per cent
// comes from the same module, by the desktop record's rule; so do the plans (the reading of
// a plan file and the order of its trials), the record's column names, the statistics of a
// session's trials and a trial's physical sizes.
import wasmBytes from "../build/wasm/baldwin.wasm";

interface Exports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  baldwin_draw_test(w: number, h: number, length: number, size: number, shape: number): number;
  baldwin_draw_comparison(w: number, h: number, length: number, size: number, shape: number): number;
  baldwin_rgba(image: number): number;
  baldwin_changed_region(image: number): number;
  baldwin_constant_error_pct(finalLength: number, testLength: number): number;
  baldwin_plan_most_bytes(): number;
  baldwin_plan_input(size: number): number;
  baldwin_plan_list(nameSize: number, seed: number, repetitions: number, order: number): number;
  baldwin_plan_output(): number;
  baldwin_plan_output_size(): number;
  baldwin_record_columns(): number;
  baldwin_record_columns_text(): number;
  baldwin_summary_input(size: number): number;
  baldwin_summary(): number;
  baldwin_summary_output(): number;
  baldwin_summary_output_size(): number;
  baldwin_viewing(screenWidth: number, screenHeight: number, cssPxPerMm: number, deviceRatio: number, distanceMm: number,
    fromPageMeasure: number, testLength: number, finalLength: number, figureSize: number): number;
  baldwin_viewing_text(): number;
}

// The status codes of plan_module.cpp.
const enum PlanStatus {
  Listed = 0,
  Refused = 1,
}

// The status codes of summary_module.cpp.
const enum SummaryStatus {
  Summarized = 0,
  NoTrials = 1,
}

/** A run of a plan: its list as `baldwin --list` prints it, or why the plan cannot run. */
export type PlanListing = { list: string; refusal: null } | { list: null; refusal: string };

/** The statistics of trials: the table per observer and condition as CSV, or why there are none. */
export type SummaryTable = { table: string; problem: null } | { table: null; problem: string };

// The status codes of stimulus_module.cpp.
const statusMessages: Record<number, string> = {
  1: "the image width and height must each be from 1 to 16384 pixels",
  2: "the image may have at most 16777216 pixels (4096 x 4096)",
  3: "the browser could not give the memory for an image of this size",
};

export const enum Stimulus {
  Test = 0,
  Comparison = 1,
}

/** A drawing: the whole image, and the part of it that the drawing changed. */
export interface Drawing {
  image: ImageData;
  changed: { x: number; y: number; width: number; height: number };
}

export class StimulusModule {
  private readonly images: Array<ImageData | undefined> = [];

  constructor(private readonly exports: Exports) {}

  /**
   * Draws a stimulus; returns its pixels, or throws an Error whose message says why not.
   * The image is a view of the module's memory: valid until the next drawing of either
   * stimulus, which may move or overwrite it. A comparison drawn again with the same
   * image size, figure size and shape changes only the part that `changed` names, so
   * `putImageData(image, 0, 0, x, y, width, height)` brings a canvas up to date.
   */
  draw(which: Stimulus, width: number, height: number, length: number, size: number, shape: number): Drawing {
    const draw = which === Stimulus.Test ? this.exports.baldwin_draw_test : this.exports.baldwin_draw_comparison;
    const status = draw(width, height, length, size, shape);
    if (status !== 0) throw new Error(statusMessages[status] ?? `the drawing failed with status ${status}`);
    const buffer = this.exports.memory.buffer;
    const start = this.exports.baldwin_rgba(which);
    let image = this.images[which];
    // A view made anew when the image moved, or when the memory grew (which detaches
    // the old views).
    if (image === undefined || image.data.buffer !== buffer || image.data.byteOffset !== start ||
        image.width !== width || image.height !== height) {
      image = this.images[which] = new ImageData(new Uint8ClampedArray(buffer, start, width * height * 4), width, height);
    }
    const [x, y, w, h] = new Int32Array(buffer, this.exports.baldwin_changed_region(which), 4);
    return { image, changed: { x, y, width: w, height: h } };
  }

  /**
   * The constant error of a setting in per cent of the test length, rounded to three
   * decimals as the desktop record writes it; null for a test length of 0. Both lengths
   * are 32-bit integers.
   */
  constantErrorPct(finalLength: number, testLength: number): number | null {
    const pct = this.exports.baldwin_constant_error_pct(finalLength, testLength);
    return Number.isNaN(pct) ? null : pct;
  }

  /**
   * The trials of a run of the plan file `bytes` (named `name` in messages), as the
   * desktop program's `--plan name --seed seed --repetitions repetitions --order order
   * --list` prints them, or the message with which it refuses the plan (without its
   * "baldwin: ").
   */
  planList(name: string, bytes: Uint8Array, seed: number, repetitions: number, order: "random" | "sequential"): PlanListing {
    const nameBytes = new TextEncoder().encode(name);
    // One byte beyond the largest plan is enough for the module to refuse a larger file.
    const content = bytes.subarray(0, this.exports.baldwin_plan_most_bytes() + 1);
    this.hand(this.exports.baldwin_plan_input, "the plan file", nameBytes, content);
    const status = this.exports.baldwin_plan_list(nameBytes.length, seed >>> 0, repetitions | 0, order === "sequential" ? 1 : order === "random" ? 0 : -1);
    if (status !== PlanStatus.Listed && status !== PlanStatus.Refused) throw new Error(`the plan could not be read (status ${status})`);
    const text = this.text(this.exports.baldwin_plan_output(), this.exports.baldwin_plan_output_size());
    return status === PlanStatus.Listed ? { list: text, refusal: null } : { list: null, refusal: text };
  }

  /**
   * The statistics of trials given as CSV (the session's, or any table with the record's
   * columns `observer`, `shape`, `figure_size`, `test_length`, `start_length` and
   * `final_length` among others, or a desktop record), by the code of `baldwin-summary`:
   * its table per observer and condition, or why the text holds no trials.
   */
  summary(csv: string): SummaryTable {
    this.hand(this.exports.baldwin_summary_input, "the trials", new TextEncoder().encode(csv));
    const status = this.exports.baldwin_summary();
    if (status !== SummaryStatus.Summarized && status !== SummaryStatus.NoTrials) throw new Error(`the trials could not be read (status ${status})`);
    const text = this.text(this.exports.baldwin_summary_output(), this.exports.baldwin_summary_output_size());
    return status === SummaryStatus.Summarized ? { table: text, problem: null } : { table: null, problem: text };
  }

  /**
   * A trial's physical sizes by the record's code, as it writes them: `screen_width_mm`,
   * `screen_height_mm`, `px_per_mm` (device pixels), `screen_size_source`,
   * `viewing_distance_mm`, `test_length_deg`, `final_length_deg`, `figure_size_deg` (""
   * where not known), and why a pitch or distance that was given is not in them ("" where all are).
   * The screen is in CSS pixels, `cssPxPerMm` CSS pixels to the millimetre, `deviceRatio`
   * device pixels to the CSS pixel; null for what is not known.
   */
  viewing(setting: { screenWidth: number; screenHeight: number; cssPxPerMm: number | null; deviceRatio: number;
    distanceMm: number | null; fromPageMeasure: boolean }, testLength: number, finalLength: number, figureSize: number):
    { columns: Record<string, string>; why: string } {
    const s = setting;
    const size = this.exports.baldwin_viewing(s.screenWidth, s.screenHeight, s.cssPxPerMm ?? NaN, s.deviceRatio,
      s.distanceMm ?? NaN, s.fromPageMeasure ? 1 : 0, testLength, finalLength, figureSize);
    const [names, values, why] = this.text(this.exports.baldwin_viewing_text(), size).split("\n");
    const fields = values.split(",");
    return { columns: Object.fromEntries(names.split(",").map((name, i) => [name, fields[i]])), why };
  }

  /** The desktop record's column names, in its order. */
  recordColumns(): string[] {
    const size = this.exports.baldwin_record_columns();
    return this.text(this.exports.baldwin_record_columns_text(), size).split(",");
  }

  /** Puts `parts`, one after the other, into the room that `input` makes for them in the module's memory. */
  private hand(input: (size: number) => number, what: string, ...parts: Uint8Array[]): void {
    const size = parts.reduce((sum, part) => sum + part.length, 0);
    const start = input(size);
    if (start === 0) throw new Error(`the browser could not give the memory for ${what}`);
    let at = start;
    for (const part of parts) {
      new Uint8Array(this.exports.memory.buffer, at, part.length).set(part);
      at += part.length;
    }
  }

  private text(start: number, size: number): string {
    return new TextDecoder().decode(new Uint8Array(this.exports.memory.buffer, start, size));
  }
}

// The module asks for three WASI calls that only its abort path uses (to print a
// message); in the page there is nowhere to print, so they report "not supported".
const notSupported = () => 52;
const wasiStubs = { fd_write: notSupported, fd_close: notSupported, fd_seek: notSupported };

let loading: Promise<StimulusModule> | undefined;

/** The one module of this page, compiled on first use. */
export function loadStimulusModule(): Promise<StimulusModule> {
  loading ??= WebAssembly.instantiate(wasmBytes as BufferSource, { wasi_snapshot_preview1: wasiStubs }).then(({ instance }) => {
    const exports = instance.exports as unknown as Exports;
    exports._initialize();
    return new StimulusModule(exports);
  });
  return loading;
}
