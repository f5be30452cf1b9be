// SPDX-License-Identifier: MIT
import { DataCollection, JsPsych, JsPsychPlugin, ParameterType, TrialType } from "jspsych";

import { version } from "../package.json";
import { NotExactReason, sizeToDevicePixels, watchDevicePixels } from "./device_pixels";
import { defaultNotExactMessages, DisplayGuard, guardCss, NotExactMessages } from "./display_guard";
import { KeyPresses } from "./key_presses";
import { behaviourFields, contradictions, EndedBy, maxVisualSteps, observedFields, simulatedBehaviour } from "./simulation";
import { noKeyboardLikely, stepOnPress } from "./step_buttons";
import { loadStimulusModule, Stimulus, StimulusModule } from "./stimulus_module";
import { PlannedTrial, PlanOptions, PlanRun, readPlanList } from "./plan";
import { ObserverSummary, readSummaryTable, Summary } from "./summary";
import { ViewingSetting, viewingSetting } from "./viewing";

const info = <const>{
  name: "baldwin-adjustment",
  version: version,
  parameters: {
    /** The inducing figure at each end of both lines: `"square"` or `"circle"`. */
    shape: {
      type: ParameterType.SELECT,
      options: ["square", "circle"],
      default: "square",
    },
    /** The side of the square or the diameter of the circle, in figure pixels (a 32-bit integer, as the desktop program takes it). */
    figure_size: {
      type: ParameterType.INT,
      default: 80,
    },
    /** Required. The line length parameter of the test figure: its line covers test_length + 1 pixels. */
    test_length: {
      type: ParameterType.INT,
      default: null,
    },
    /** Required. The length the comparison line starts at. */
    start_length: {
      type: ParameterType.INT,
      default: null,
    },
    /** The width of each of the two images in figure pixels, which are device pixels. The figure centre stays at pixel (200, 200) whatever the size. */
    image_width: {
      type: ParameterType.INT,
      default: 400,
    },
    /** The height of each of the two images in figure pixels. */
    image_height: {
      type: ParameterType.INT,
      default: 400,
    },
    /** The key that makes the comparison line one pixel longer. Every keydown counts, auto-repeat of a held key too, except the auto-repeats of a key that was already down when the trial began. */
    key_longer: {
      type: ParameterType.KEY,
      default: "ArrowUp",
    },
    /** The key that makes the comparison line one pixel shorter. */
    key_shorter: {
      type: ParameterType.KEY,
      default: "ArrowDown",
    },
    /** A key that ends the trial, or null for none. At least one of `finish_key` and `finish_button_label` must be set; it must differ from the adjustment keys. */
    finish_key: {
      type: ParameterType.KEY,
      default: null,
    },
    /** The label of the button that ends the trial, or null for no button. */
    finish_button_label: {
      type: ParameterType.STRING,
      default: "次の試行",
    },
    /**
     * For this many milliseconds after the figures appear, the finish button and the finish
     * key do nothing: the second click of a double click, or a second press meant for the
     * trial before, cannot end a trial that the participant has not yet seen.
     */
    finish_guard_ms: {
      type: ParameterType.INT,
      default: 500,
    },
    /**
     * On-screen buttons that step the comparison, for touch screens: `"auto"` shows them where
     * the primary pointer is coarse or nothing can hover (phones, tablets), `"show"` always,
     * `"hide"` never. A press steps once; held, the button repeats. The arrow keys work as well.
     */
    adjustment_buttons: {
      type: ParameterType.SELECT,
      options: ["auto", "show", "hide"],
      default: "auto",
    },
    /** The label of the button that makes the comparison longer. */
    longer_button_label: {
      type: ParameterType.STRING,
      default: "＋",
    },
    /** The label of the button that makes the comparison shorter. */
    shorter_button_label: {
      type: ParameterType.STRING,
      default: "−",
    },
    /** The caption under the test figure (HTML). */
    test_label: {
      type: ParameterType.HTML_STRING,
      default: "テスト刺激",
    },
    /** The caption under the comparison figure (HTML). */
    comparison_label: {
      type: ParameterType.HTML_STRING,
      default: "比較刺激",
    },
    /**
     * The instruction shown under the figures (HTML). null: 「矢印↑↓キーで調整」, or with the
     * adjustment buttons 「＋／−ボタンで調整」 (shown by themselves) or
     * 「矢印↑↓キーまたは＋／−ボタンで調整」 (shown by `"show"`).
     */
    prompt: {
      type: ParameterType.HTML_STRING,
      default: null,
    },
    /**
     * What the participant reads when the trial cannot run (a bad parameter, a drawing module
     * that cannot load); the experiment then ends through jsPsych's abortExperiment, and the
     * technical reason follows in smaller type.
     */
    error_message: {
      type: ParameterType.HTML_STRING,
      default: "申し訳ありません。問題が起きたため、実験を続けることができません。実験の担当者にお知らせください。",
    },
    /**
     * Show the figures only while each figure pixel lies on exactly one device pixel:
     * otherwise hide them, show a message (`not_exact_messages`) and let the keys and the
     * button wait until the display is right again.
     */
    require_exact: {
      type: ParameterType.BOOL,
      default: false,
    },
    /**
     * The messages shown while the figures are hidden (HTML), by the reason recorded as
     * `pixel_exact_reason`; `other` for any reason not named. Given keys replace the
     * defaults one by one.
     */
    not_exact_messages: {
      type: ParameterType.OBJECT,
      default: defaultNotExactMessages,
    },
    /**
     * The screen's CSS pixels per millimetre, as jsPsych's virtual-chinrest measures it
     * (`px2mm`); times devicePixelRatio it is the figures' pixels per millimetre. null: that
     * of the last virtual-chinrest trial before this one, if any.
     */
    px_per_mm: {
      type: ParameterType.FLOAT,
      default: null,
    },
    /** The eye's distance from the screen in millimetres. null: the last virtual-chinrest trial's `view_dist_mm`, if any (and px_per_mm is not given). */
    viewing_distance_mm: {
      type: ParameterType.FLOAT,
      default: null,
    },
  },
  data: {
    /** The inducing figure: `"square"` or `"circle"`. */
    shape: { type: ParameterType.STRING },
    /** The side of the square or the diameter of the circle in pixels. */
    figure_size: { type: ParameterType.INT },
    /** The test figure's line length parameter. */
    test_length: { type: ParameterType.INT },
    /** The comparison length the trial started at. */
    start_length: { type: ParameterType.INT },
    /** The comparison length when the trial ended: start_length + up_steps - down_steps, wrapping around at 32 bits as the desktop program does. */
    final_length: { type: ParameterType.INT },
    /** final_length - test_length, in pixels. */
    constant_error_px: { type: ParameterType.INT },
    /** constant_error_px as per cent of test_length: 100000 * constant_error_px / test_length rounded half away from zero, in thousandths (the desktop record's rule and code); null when test_length is 0. */
    constant_error_pct: { type: ParameterType.FLOAT },
    /** Steps that made the comparison longer: up_key_steps + up_button_steps. */
    up_steps: { type: ParameterType.INT },
    /** Steps that made the comparison shorter: down_key_steps + down_button_steps. */
    down_steps: { type: ParameterType.INT },
    /** Keydowns of `key_longer`, the auto-repeats of a key held in this trial included. */
    up_key_steps: { type: ParameterType.INT },
    /** Keydowns of `key_shorter`, likewise. */
    down_key_steps: { type: ParameterType.INT },
    /** Steps by the on-screen longer button: one per press, and one per repeat while held. */
    up_button_steps: { type: ParameterType.INT },
    /** Steps by the on-screen shorter button. */
    down_button_steps: { type: ParameterType.INT },
    /** Whether the on-screen adjustment buttons were shown. */
    adjustment_buttons: { type: ParameterType.BOOL },
    /** When the figures were first on the page and when the trial ended, ISO 8601 in UTC. */
    started_at: { type: ParameterType.STRING },
    ended_at: { type: ParameterType.STRING },
    /** Milliseconds from the figures' appearance to the end of the trial. */
    duration_ms: { type: ParameterType.INT },
    /** How the trial ended: `"next_trial"` (the finish button, 次の試行, as the desktop record says) or `"finish_key"` (finish_key; the desktop program has none). */
    ended_by: { type: ParameterType.STRING },
    /** The size of each image in figure pixels. */
    image_width: { type: ParameterType.INT },
    image_height: { type: ParameterType.INT },
    /** window.devicePixelRatio when the trial began: the display scaling times the browser zoom. */
    device_pixel_ratio: { type: ParameterType.FLOAT },
    /** True when every figure pixel lay on exactly one device pixel of the window for the whole trial. */
    pixel_exact: { type: ParameterType.BOOL },
    /** Why pixel_exact is false: the first reason seen ("pinch_zoom", "zoom_changed", "transform", "fractional_position", "size", "outside_window", "not_reported"); null when it is true. */
    pixel_exact_reason: { type: ParameterType.STRING },
    /** Milliseconds the figures were hidden because the display was not one to one (require_exact). */
    hidden_ms: { type: ParameterType.INT },
    /** The canvases' sizes in device pixels as the browser laid them out (null where it does not report them). */
    canvas_device_width: { type: ParameterType.INT },
    canvas_device_height: { type: ParameterType.INT },
    /** The browser window's inner size in CSS pixels and the screen's size in CSS pixels. */
    window_width: { type: ParameterType.INT },
    window_height: { type: ParameterType.INT },
    screen_width: { type: ParameterType.INT },
    screen_height: { type: ParameterType.INT },
    /** The screen's size in millimetres, from its pixels and the pixels per millimetre (null where not known). */
    screen_width_mm: { type: ParameterType.FLOAT },
    screen_height_mm: { type: ParameterType.FLOAT },
    /** The figures' (device) pixels per millimetre: px_per_mm times devicePixelRatio. */
    px_per_mm: { type: ParameterType.FLOAT },
    /** Where the pixels per millimetre and the distance came from: `"given"` (the parameters) or `"virtual-chinrest"`. */
    screen_size_source: { type: ParameterType.STRING },
    /** The eye's distance from the screen in millimetres. */
    viewing_distance_mm: { type: ParameterType.FLOAT },
    /** The visual angles, in degrees, of the test line and of the comparison line as set (the pixels each covers, length + 1) and of the figure size. */
    test_length_deg: { type: ParameterType.FLOAT },
    final_length_deg: { type: ParameterType.FLOAT },
    figure_size_deg: { type: ParameterType.FLOAT },
    /** The version of this plugin. */
    program_version: { type: ParameterType.STRING },
    /** Only in the row of a trial that could not run: why (the experiment was then aborted). */
    error: { type: ParameterType.STRING },
  },
  // Filled in by the build from CITATION.cff, as jsPsych's own build does it.
  citations: "__CITATIONS__",
};

type Info = typeof info;

const shapeIndex = { square: 0, circle: 1 } as const;

// The module, once loadDrawingModule() has loaded it.
let loadedModule: StimulusModule | null = null;

interface Parameters {
  shape: "square" | "circle";
  figure_size: number;
  test_length: number;
  start_length: number;
  image_width: number;
  image_height: number;
  key_longer: string;
  key_shorter: string;
  finish_key: string | null;
  finish_button_label: string | null;
  finish_guard_ms: number;
  /** Whether the on-screen adjustment buttons are shown, decided from `adjustment_buttons`. */
  buttons: boolean;
  prompt: string;
  viewing: ViewingSetting;
}

const int32 = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= -2147483648 && value <= 2147483647;

// jsPsych has already turned a text given for a whole number into NaN.
const describe = (value: unknown) => (Number.isNaN(value) ? "a text or other value that is no number" : JSON.stringify(value));

const prompts = {
  keys: "矢印↑↓キーで調整",
  buttons: "＋／−ボタンで調整",
  both: "矢印↑↓キーまたは＋／−ボタンで調整",
};

/** The trial's parameters checked, or why they cannot make a trial. */
function checkParameters(trial: TrialType<Info>, sameKey: (a: string, b: string) => boolean, data: DataCollection): Parameters | string {
  for (const name of ["test_length", "start_length", "figure_size"] as const) {
    const value: unknown = trial[name];
    if (value === null || value === undefined) return `${name} is missing`;
    if (!int32(value)) return `${name} must be a whole number from -2147483648 to 2147483647, not ${describe(value)}`;
  }
  if (typeof trial.shape !== "string" || !Object.prototype.hasOwnProperty.call(shapeIndex, trial.shape)) {
    return `shape must be "square" or "circle", not ${describe(trial.shape)}`;
  }
  for (const name of ["image_width", "image_height"] as const) {
    // Whole numbers here; the drawing module says which sizes it takes.
    if (!int32(trial[name])) return `${name} must be a whole number of pixels, not ${describe(trial[name])}`;
  }
  for (const name of ["key_longer", "key_shorter"] as const) {
    if (typeof trial[name] !== "string" || trial[name] === "") return `${name} must be a key name such as "ArrowUp"`;
  }
  const longer = trial.key_longer!;
  const shorter = trial.key_shorter!;
  if (sameKey(longer, shorter)) {
    return `key_longer and key_shorter are the same key (${JSON.stringify(longer)}): it cannot make the line both longer and shorter`;
  }
  const finishKey = trial.finish_key ?? null;
  const finishLabel = trial.finish_button_label ?? null;
  if (finishKey !== null) {
    if (typeof finishKey !== "string" || finishKey === "") return 'finish_key must be a key name such as "Enter", or null';
    for (const [name, key] of [["key_longer", longer], ["key_shorter", shorter]]) {
      if (sameKey(finishKey, key)) {
        return `finish_key is the same key as ${name} (${JSON.stringify(key)}): it cannot both end the trial and step`;
      }
    }
  }
  if (finishKey === null && finishLabel === null) {
    return "finish_key and finish_button_label are both null: the trial could never end";
  }
  const guard: unknown = trial.finish_guard_ms;
  if (!int32(guard) || guard < 0) return `finish_guard_ms must be a whole number of milliseconds from 0, not ${describe(guard)}`;
  const buttonsWanted = trial.adjustment_buttons;
  if (buttonsWanted !== "auto" && buttonsWanted !== "show" && buttonsWanted !== "hide") {
    return `adjustment_buttons must be "auto", "show" or "hide", not ${describe(buttonsWanted)}`;
  }
  const buttons = buttonsWanted === "show" || (buttonsWanted === "auto" && noKeyboardLikely());
  const automatic = buttons ? (buttonsWanted === "auto" ? prompts.buttons : prompts.both) : prompts.keys;
  return {
    shape: trial.shape as Parameters["shape"],
    figure_size: trial.figure_size!,
    test_length: trial.test_length!,
    start_length: trial.start_length!,
    image_width: trial.image_width!,
    image_height: trial.image_height!,
    key_longer: longer,
    key_shorter: shorter,
    finish_key: finishKey,
    finish_button_label: finishLabel,
    finish_guard_ms: guard,
    buttons,
    prompt: trial.prompt ?? automatic,
    viewing: viewingSetting(trial.px_per_mm, trial.viewing_distance_mm, data),
  };
}

/** What a trial's run gives, beside its parameters. */
interface Outcome {
  final_length: number;
  up_key_steps: number;
  down_key_steps: number;
  up_button_steps: number;
  down_button_steps: number;
  started_at: Date;
  duration_ms: number;
  ended_by: EndedBy;
  device_pixel_ratio: number;
  pixel_exact: boolean | null;
  pixel_exact_reason: NotExactReason | null;
  hidden_ms: number | null;
  canvas_device_size: { width: number; height: number } | null;
}

// The physical sizes by the record's code; a pitch that no screen has (or a distance that is
// none) leaves what needs it empty, with a warning.
function viewingColumns(p: Parameters, o: Outcome, stimuli: StimulusModule) {
  const { columns, why } = stimuli.viewing({ ...p.viewing, screenWidth: window.screen.width, screenHeight: window.screen.height,
    deviceRatio: o.device_pixel_ratio }, p.test_length, o.final_length, p.figure_size);
  if (why !== "") console.warn(`baldwin-adjustment: ${why}; the sizes that need it are left empty`);
  return Object.fromEntries(Object.entries(columns).map(([name, text]) =>
    [name, text === "" ? null : name === "screen_size_source" ? text : Number(text)]));
}

// The columns the desktop record has come first, in its order; the browser's own after them.
function trialData(p: Parameters, o: Outcome, stimuli: StimulusModule) {
  return {
    started_at: o.started_at.toISOString(),
    ended_at: new Date(o.started_at.getTime() + o.duration_ms).toISOString(),
    duration_ms: o.duration_ms,
    shape: p.shape,
    test_length: p.test_length,
    figure_size: p.figure_size,
    start_length: p.start_length,
    final_length: o.final_length,
    constant_error_px: o.final_length - p.test_length,
    constant_error_pct: stimuli.constantErrorPct(o.final_length, p.test_length),
    up_steps: o.up_key_steps + o.up_button_steps,
    down_steps: o.down_key_steps + o.down_button_steps,
    ended_by: o.ended_by,
    image_width: p.image_width,
    image_height: p.image_height,
    program_version: version,
    ...viewingColumns(p, o, stimuli),
    up_key_steps: o.up_key_steps,
    down_key_steps: o.down_key_steps,
    up_button_steps: o.up_button_steps,
    down_button_steps: o.down_button_steps,
    adjustment_buttons: p.buttons,
    device_pixel_ratio: o.device_pixel_ratio,
    pixel_exact: o.pixel_exact,
    pixel_exact_reason: o.pixel_exact_reason,
    hidden_ms: o.hidden_ms,
    canvas_device_width: o.canvas_device_size?.width ?? null,
    canvas_device_height: o.canvas_device_size?.height ?? null,
    window_width: window.innerWidth,
    window_height: window.innerHeight,
    screen_width: window.screen.width,
    screen_height: window.screen.height,
  };
}

const escapeHtml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);

const css = `
.baldwin-adjustment { display: flex; flex-direction: column; align-items: center; }
.baldwin-adjustment-figures { display: flex; }
.baldwin-adjustment-figure { display: flex; flex-direction: column; align-items: center; flex-shrink: 0; margin: 0; }
.baldwin-adjustment-figure canvas { display: block; image-rendering: pixelated; }
.baldwin-adjustment-steps { display: flex; gap: 16px; margin-top: 8px; }
.baldwin-adjustment-steps button { min-width: 56px; min-height: 48px; margin: 0; padding: 0 12px; font-size: 28px; line-height: 1;
  touch-action: none; user-select: none; -webkit-user-select: none; -webkit-touch-callout: none; }
.baldwin-adjustment-prompt { color: rgb(255, 0, 0); font-size: 24px; margin: 0.8em 0; }
${guardCss}
.baldwin-adjustment-error { color: rgb(160, 0, 0); border: 2px solid currentColor; padding: 1em; max-width: 40em; text-align: left; }
.baldwin-adjustment-error-detail { font-size: 80%; color: rgb(80, 80, 80); }
`;

/**
 * **baldwin-adjustment**
 *
 * One adjustment trial of the Baldwin illusion, as the baldwin desktop program runs it:
 * the test figure (a line with a filled red square or circle at each end) beside the
 * comparison figure, whose line the participant makes one pixel longer or shorter with
 * each keydown of the arrow keys (or each press of the on-screen buttons). Both figures
 * are drawn by the program's own C++ drawing code, compiled to WebAssembly, with one
 * figure pixel on one device pixel.
 *
 * @author baldwin developers
 */
class BaldwinAdjustmentPlugin implements JsPsychPlugin<Info> {
  static info = info;

  /**
   * Loads the drawing module and draws one figure with it. An experiment calls this before
   * its first page, so that a browser that cannot run the module (no WebAssembly, or a
   * Content-Security-Policy without 'wasm-unsafe-eval') is told so at once. Rejects with
   * an Error that says why.
   */
  static async loadDrawingModule(): Promise<void> {
    const stimuli = await loadStimulusModule();
    stimuli.draw(Stimulus.Test, 400, 400, 60, 80, shapeIndex.square);
    loadedModule = stimuli;
  }

  /**
   * The trials of a run of a plan file, exactly as the desktop program's `baldwin --plan
   * FILE --seed N --repetitions N --order O --list` gives them (the same reading of the
   * file, the same balanced starts, repetitions and order for the same seed), or the
   * desktop's message refusing the plan (`refusal`, which names the file by `name`).
   * Needs the module: call after `loadDrawingModule()` has resolved.
   */
  static planTrials(name: string, content: string | Uint8Array, options: PlanOptions): PlanRun {
    const { seed, repetitions = 1, order = "random" } = options;
    if (!Number.isInteger(seed) || seed < 0 || seed > 0xffffffff) throw new RangeError(`the seed must be a whole number from 0 to 4294967295, not ${seed}`);
    if (!Number.isInteger(repetitions) || Math.abs(repetitions) > 0x7fffffff) throw new RangeError(`repetitions must be a whole number, not ${repetitions}`);
    const bytes = typeof content === "string" ? new TextEncoder().encode(content) : content;
    const listing = BaldwinAdjustmentPlugin.module().planList(name, bytes, seed, repetitions, order);
    return listing.list === null ? { trials: null, list: null, refusal: listing.refusal } : { trials: readPlanList(listing.list), list: listing.list, refusal: null };
  }

  /**
   * The desktop record's column names in its order: the web data's columns of the same
   * name come first, in this order (the session does so). Needs the module, as planTrials.
   */
  static recordColumns(): string[] {
    return BaldwinAdjustmentPlugin.module().recordColumns();
  }

  /**
   * The statistics of trials, by the code of the desktop's `baldwin-summary`: per observer
   * and condition the trials, the point of subjective equality and the constant error in
   * pixels, in per cent and (where the rows have their angles) in degrees with the standard
   * deviations of the settings, of all trials and
   * of those approached from below and from above. `csv` is the session's CSV (or jsPsych's,
   * or a desktop record); lines that hold no trial are left out. Needs the module, as planTrials.
   */
  static summarize(csv: string): Summary {
    const result = BaldwinAdjustmentPlugin.module().summary(csv);
    return result.table === null ? { observers: null, csv: null, problem: result.problem }
      : { observers: readSummaryTable(result.table), csv: result.table, problem: null };
  }

  private static module(): StimulusModule {
    if (loadedModule === null) throw new Error("baldwin-adjustment: call loadDrawingModule() first, and wait for it");
    return loadedModule;
  }

  constructor(private jsPsych: JsPsych) {}

  private readonly sameKey = (a: string, b: string) => this.jsPsych.pluginAPI.compareKeys(a, b) === true;

  async trial(display_element: HTMLElement, trial: TrialType<Info>, on_load?: () => void) {
    const p = checkParameters(trial, this.sameKey, this.jsPsych.data.get());
    if (typeof p === "string") return this.fail(trial, p);
    let stimuli;
    try {
      stimuli = await loadStimulusModule();
    } catch (error) {
      return this.fail(trial, `the drawing module could not be loaded (${error})`);
    }

    const width = p.image_width;
    const height = p.image_height;
    const size = p.figure_size;
    const shape = shapeIndex[p.shape];
    let length = p.start_length;
    let testImage: ImageData;
    let comparisonImage: ImageData;
    // Copies: each drawing may move the module's memory, and with it the other image.
    const copy = (image: ImageData) => new ImageData(new Uint8ClampedArray(image.data), image.width, image.height);
    try {
      testImage = copy(stimuli.draw(Stimulus.Test, width, height, p.test_length, size, shape).image);
      comparisonImage = copy(stimuli.draw(Stimulus.Comparison, width, height, length, size, shape).image);
    } catch (error) {
      return this.fail(trial, (error as Error).message);
    }

    const ratio = window.devicePixelRatio || 1;
    const gap = 24;  // device pixels between the images, as in the window
    const steps = p.buttons
      ? `<div class="baldwin-adjustment-steps">
          <button type="button" tabindex="-1" class="jspsych-btn baldwin-adjustment-shorter"></button>
          <button type="button" tabindex="-1" class="jspsych-btn baldwin-adjustment-longer"></button></div>`
      : "";
    display_element.innerHTML = `<style>${css}</style>
      <div class="baldwin-adjustment">
        <div class="baldwin-adjustment-figures" style="gap: ${gap / ratio}px">
          <figure class="baldwin-adjustment-figure"><canvas id="baldwin-adjustment-test"></canvas>
            <figcaption>${trial.test_label}</figcaption></figure>
          <figure class="baldwin-adjustment-figure"><canvas id="baldwin-adjustment-comparison"></canvas>
            <figcaption>${trial.comparison_label}</figcaption>${steps}</figure>
        </div>
        <p class="baldwin-adjustment-prompt">${p.prompt}</p>
      </div>`;
    const root = display_element.querySelector(".baldwin-adjustment")!;
    const testCanvas = display_element.querySelector<HTMLCanvasElement>("#baldwin-adjustment-test")!;
    const comparisonCanvas = display_element.querySelector<HTMLCanvasElement>("#baldwin-adjustment-comparison")!;
    sizeToDevicePixels(testCanvas, width, height, ratio);
    sizeToDevicePixels(comparisonCanvas, width, height, ratio);
    testCanvas.getContext("2d")!.putImageData(testImage, 0, 0);
    const comparison = comparisonCanvas.getContext("2d")!;
    comparison.putImageData(comparisonImage, 0, 0);
    let button: HTMLButtonElement | null = null;
    if (p.finish_button_label !== null) {
      button = document.createElement("button");
      button.className = "jspsych-btn baldwin-adjustment-finish";
      button.textContent = p.finish_button_label;
      root.appendChild(button);
    }
    const longer = display_element.querySelector<HTMLButtonElement>(".baldwin-adjustment-longer");
    const shorter = display_element.querySelector<HTMLButtonElement>(".baldwin-adjustment-shorter");
    const controls = [button, longer, shorter].filter((control) => control !== null);

    const guard = trial.require_exact
      ? new DisplayGuard(display_element.querySelector(".baldwin-adjustment-figures")!, {
          ...defaultNotExactMessages,
          ...(trial.not_exact_messages as Partial<NotExactMessages>),
        })
      : null;
    const watch = watchDevicePixels([testCanvas, comparisonCanvas], ratio, (reason) => {
      guard?.update(reason);
      // While the figures are hidden no button steps or ends the trial (the step buttons
      // are hidden with the figures).
      for (const control of controls) control.disabled = guard?.hidden() ?? false;
    });

    const startedAt = new Date();
    const startTime = performance.now();
    const counts = { up_key_steps: 0, down_key_steps: 0, up_button_steps: 0, down_button_steps: 0 };
    const api = this.jsPsych.pluginAPI;
    const keys = new KeyPresses();
    let finished = false;

    const step = (up: boolean, source: "key" | "button") => {
      if (finished || guard?.hidden()) return;
      // 32-bit wrap-around, as the window's adjustment control steps.
      length = (length + (up ? 1 : -1)) | 0;
      counts[`${up ? "up" : "down"}_${source}_steps`]++;
      // Only the part of the image that changed goes into the canvas.
      const { image, changed } = stimuli.draw(Stimulus.Comparison, width, height, length, size, shape);
      comparison.putImageData(image, 0, 0, changed.x, changed.y, changed.width, changed.height);
    };
    if (longer !== null && shorter !== null) {
      const timer = (callback: () => void, delay: number) => api.setTimeout(callback, delay);
      longer.textContent = trial.longer_button_label ?? "＋";
      shorter.textContent = trial.shorter_button_label ?? "−";
      stepOnPress(longer, () => step(true, "button"), timer);
      stepOnPress(shorter, () => step(false, "button"), timer);
    }
    on_load?.();

    return new Promise<Record<string, unknown>>((resolve) => {
      const finish = (endedBy: EndedBy) => {
        const duration = performance.now() - startTime;
        // Within the guard time the figures have hardly been seen: a click or press now was
        // meant for the trial before (the second click of a double click).
        if (finished || duration < p.finish_guard_ms) return;
        finished = true;
        api.cancelKeyboardResponse(listener);
        watch.check();
        watch.stop();
        guard?.remove();
        const [testSize] = watch.deviceSizes();
        const reason = watch.firstReason();
        resolve(
          trialData(p, {
            final_length: length,
            ...counts,
            started_at: startedAt,
            duration_ms: Math.round(duration),
            ended_by: endedBy,
            device_pixel_ratio: ratio,
            pixel_exact: reason === null,
            pixel_exact_reason: reason,
            hidden_ms: guard?.hiddenMs() ?? 0,
            canvas_device_size: testSize,
          }, stimuli),
        );
      };
      const validKeys = [p.key_longer, p.key_shorter];
      if (p.finish_key !== null) validKeys.push(p.finish_key);
      // Every keydown is one step, auto-repeat too, as in the window; but not the repeats of
      // a key that was held down when the trial began.
      const listener = api.getKeyboardResponse({
        callback_function: ({ key }: { key: string }) => {
          // A held key's repeats from the trial before are not this trial's; a key pressed
          // while the figures are hidden counts as pressed in it, but steps nothing.
          if (!keys.own() || guard?.hidden()) return;
          if (p.finish_key !== null && this.sameKey(key, p.finish_key)) return finish("finish_key");
          step(this.sameKey(key, p.key_longer), "key");
        },
        valid_responses: validKeys,
        rt_method: "performance",
        persist: true,
        allow_held_key: true,
      });
      button?.addEventListener("click", () => {
        if (!guard?.hidden()) finish("next_trial");
      });
    });
  }

  /**
   * Simulation: by default a participant who sets the comparison to within a few pixels of
   * the test length, at most 200 steps from the start. `simulation_options.data` says what
   * the participant does instead (steps by source, final length or constant error, duration,
   * how the trial ends); the rest of the record follows. "data-only" makes the data at once,
   * "visual" runs the real trial and presses the keys and buttons.
   */
  simulate(
    trial: TrialType<Info>,
    simulation_mode: "data-only" | "visual",
    simulation_options: any,
    load_callback: () => void,
  ) {
    const p = checkParameters(trial, this.sameKey, this.jsPsych.data.get());
    if (typeof p === "string") return this.fail(trial, p);
    const given: Record<string, unknown> = simulation_options?.data ?? {};
    const behaviour = simulatedBehaviour(p, given, (a, b) => this.jsPsych.randomization.randomInt(a, b));
    if (typeof behaviour === "string") return this.fail(trial, behaviour);

    // The record as made, with what the simulation gives beside it: the browser's own
    // reports and any fields of the experiment's own. A given value that the record computes
    // and came out otherwise cannot be honoured.
    const honour = (record: Record<string, unknown>) => {
      const problems = contradictions(record, given, behaviourFields);
      if (problems.length > 0) {
        this.fail(trial, `simulation_options.data contradicts the trial: ${problems.join(", ")}`);
        return undefined;
      }
      const extra = Object.entries(given).filter(([name]) => observedFields.has(name) || !(name in record));
      return { ...record, ...Object.fromEntries(extra) };
    };

    if (simulation_mode === "data-only") {
      // The module computes the constant error; the trial ends once it is loaded.
      loadStimulusModule().then(
        (stimuli) => {
          load_callback();
          const data = honour(trialData(p, {
            ...behaviour,
            device_pixel_ratio: window.devicePixelRatio || 1,
            pixel_exact: null,
            pixel_exact_reason: null,
            hidden_ms: null,
            canvas_device_size: null,
          }, stimuli));
          if (data !== undefined) this.jsPsych.finishTrial(data);
        },
        (error) => this.fail(trial, `the drawing module could not be loaded (${error})`),
      );
      return;
    }

    const presses: Array<(delay: number) => void> = [];
    const display = this.jsPsych.getDisplayElement();
    const api = this.jsPsych.pluginAPI;
    const key = (name: string) => (delay: number) => api.pressKey(name, delay);
    const tap = (selector: string) => (delay: number) => api.setTimeout(() => {
      const target = display.querySelector(selector);
      const init = { bubbles: true, button: 0, pointerId: 1, pointerType: "mouse", isPrimary: true };
      target?.dispatchEvent(new PointerEvent("pointerdown", init));
      target?.dispatchEvent(new PointerEvent("pointerup", init));
    }, delay);
    const add = (count: number, press: (delay: number) => void) => {
      for (let i = 0; i < count; i++) presses.push(press);
    };
    add(behaviour.up_key_steps, key(p.key_longer));
    add(behaviour.up_button_steps, tap(".baldwin-adjustment-longer"));
    add(behaviour.down_key_steps, key(p.key_shorter));
    add(behaviour.down_button_steps, tap(".baldwin-adjustment-shorter"));
    if (presses.length > maxVisualSteps) {
      return this.fail(trial, `a visual simulation presses at most ${maxVisualSteps} times; this one would press ${presses.length}`);
    }
    const duration = behaviour.duration_ms;
    return this.trial(display, trial, () => {
      load_callback();
      presses.forEach((press, i) => press(Math.max(1, Math.round((duration * (i + 1)) / (presses.length + 1)))));
      // A little after the duration, so that a timer that fires early cannot meet the guard.
      if (behaviour.ended_by === "finish_key") api.pressKey(p.finish_key!, duration + 2);
      else api.clickTarget(display.querySelector(".baldwin-adjustment-finish")!, duration + 2);
    }).then((record) => (record === undefined ? undefined : honour(record)));
  }

  /**
   * A trial that cannot run ends the experiment through jsPsych's abortExperiment: the
   * experiment's on_finish still runs (and saves what there is), the trial's row says why,
   * and the participant reads error_message with the reason in smaller type. The reason
   * also goes to the console.
   */
  private fail(trial: TrialType<Info> | undefined, problem: string): void {
    const message = `baldwin-adjustment: ${problem}.`;
    console.error(message);
    const text = trial?.error_message ?? info.parameters.error_message.default;
    this.jsPsych.abortExperiment(
      `<style>${css}</style><div class="baldwin-adjustment-error" role="alert"><p>${text}</p>` +
        `<p class="baldwin-adjustment-error-detail">${escapeHtml(message)}</p></div>`,
      { error: message },
    );
  }
}

export default BaldwinAdjustmentPlugin;
export type { ObserverSummary, PlannedTrial, PlanOptions, PlanRun, Summary };
