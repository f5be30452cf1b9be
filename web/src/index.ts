// SPDX-License-Identifier: MIT
import { JsPsych, JsPsychPlugin, ParameterType, TrialType } from "jspsych";

import { version } from "../package.json";
import { NotExactReason, sizeToDevicePixels, watchDevicePixels } from "./device_pixels";
import { defaultNotExactMessages, DisplayGuard, guardCss, NotExactMessages } from "./display_guard";
import { loadStimulusModule, Stimulus, StimulusModule } from "./stimulus_module";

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
    /** The key that makes the comparison line one pixel longer. Every keydown counts, auto-repeat of a held key too. */
    key_longer: {
      type: ParameterType.KEY,
      default: "ArrowUp",
    },
    /** The key that makes the comparison line one pixel shorter. */
    key_shorter: {
      type: ParameterType.KEY,
      default: "ArrowDown",
    },
    /** A key that ends the trial, or null for none. At least one of `finish_key` and `finish_button_label` must be set. */
    finish_key: {
      type: ParameterType.KEY,
      default: null,
    },
    /** The label of the button that ends the trial, or null for no button. */
    finish_button_label: {
      type: ParameterType.STRING,
      default: "次の試行",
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
    /** The instruction shown under the figures (HTML). */
    prompt: {
      type: ParameterType.HTML_STRING,
      default: "矢印↑↓キーで調整",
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
    /** Keydowns of `key_longer`, auto-repeats included. */
    up_steps: { type: ParameterType.INT },
    /** Keydowns of `key_shorter`, auto-repeats included. */
    down_steps: { type: ParameterType.INT },
    /** When the figures were first on the page and when the trial ended, ISO 8601 in UTC. */
    started_at: { type: ParameterType.STRING },
    ended_at: { type: ParameterType.STRING },
    /** Milliseconds from the figures' appearance to the end of the trial. */
    duration_ms: { type: ParameterType.INT },
    /** How the trial ended: `"key"` (finish_key) or `"button"`. */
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
    /** The version of this plugin. */
    program_version: { type: ParameterType.STRING },
  },
};

type Info = typeof info;

const shapeIndex = { square: 0, circle: 1 } as const;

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
}

const int32 = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= -2147483648 && value <= 2147483647;

// jsPsych has already turned a text given for a whole number into NaN.
const describe = (value: unknown) => (Number.isNaN(value) ? "a text or other value that is no number" : JSON.stringify(value));

/** The trial's parameters checked, or why they cannot make a trial. */
function checkParameters(trial: TrialType<Info>): Parameters | string {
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
  const finishKey = trial.finish_key ?? null;
  const finishLabel = trial.finish_button_label ?? null;
  if (finishKey === null && finishLabel === null) {
    return "finish_key and finish_button_label are both null: the trial could never end";
  }
  return {
    shape: trial.shape as Parameters["shape"],
    figure_size: trial.figure_size!,
    test_length: trial.test_length!,
    start_length: trial.start_length!,
    image_width: trial.image_width!,
    image_height: trial.image_height!,
    key_longer: trial.key_longer!,
    key_shorter: trial.key_shorter!,
    finish_key: finishKey,
    finish_button_label: finishLabel,
  };
}

/** What a trial's run gives, beside its parameters. */
interface Outcome {
  final_length: number;
  up_steps: number;
  down_steps: number;
  started_at: Date;
  duration_ms: number;
  ended_by: "key" | "button";
  device_pixel_ratio: number;
  pixel_exact: boolean | null;
  pixel_exact_reason: NotExactReason | null;
  hidden_ms: number | null;
  canvas_device_size: { width: number; height: number } | null;
}

function trialData(p: Parameters, o: Outcome, stimuli: StimulusModule) {
  const errorPx = o.final_length - p.test_length;
  return {
    shape: p.shape,
    figure_size: p.figure_size,
    test_length: p.test_length,
    start_length: p.start_length,
    final_length: o.final_length,
    constant_error_px: errorPx,
    constant_error_pct: stimuli.constantErrorPct(o.final_length, p.test_length),
    up_steps: o.up_steps,
    down_steps: o.down_steps,
    started_at: o.started_at.toISOString(),
    ended_at: new Date(o.started_at.getTime() + o.duration_ms).toISOString(),
    duration_ms: o.duration_ms,
    ended_by: o.ended_by,
    image_width: p.image_width,
    image_height: p.image_height,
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
    program_version: version,
  };
}

const css = `
.baldwin-adjustment { display: flex; flex-direction: column; align-items: center; }
.baldwin-adjustment-figures { display: flex; }
.baldwin-adjustment-figure { display: flex; flex-direction: column; align-items: center; flex-shrink: 0; margin: 0; }
.baldwin-adjustment-figure canvas { display: block; image-rendering: pixelated; }
.baldwin-adjustment-prompt { color: rgb(255, 0, 0); font-size: 24px; margin: 0.8em 0; }
${guardCss}
.baldwin-adjustment-error { color: rgb(160, 0, 0); border: 2px solid currentColor; padding: 1em; max-width: 40em; text-align: left; }
`;

/**
 * **baldwin-adjustment**
 *
 * One adjustment trial of the Baldwin illusion, as the baldwin desktop program runs it:
 * the test figure (a line with a filled red square or circle at each end) beside the
 * comparison figure, whose line the participant makes one pixel longer or shorter with
 * each keydown of the arrow keys. Both figures are drawn by the program's own C++
 * drawing code, compiled to WebAssembly, with one figure pixel on one device pixel.
 *
 * @author baldwin developers
 */
class BaldwinAdjustmentPlugin implements JsPsychPlugin<Info> {
  static info = info;

  constructor(private jsPsych: JsPsych) {}

  async trial(display_element: HTMLElement, trial: TrialType<Info>, on_load?: () => void) {
    const p = checkParameters(trial);
    if (typeof p === "string") return this.stop(display_element, p);
    let stimuli;
    try {
      stimuli = await loadStimulusModule();
    } catch (error) {
      return this.stop(display_element, `the drawing module could not be loaded (${error})`);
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
      return this.stop(display_element, (error as Error).message);
    }

    const ratio = window.devicePixelRatio || 1;
    const gap = 24;  // device pixels between the images, as in the window
    display_element.innerHTML = `<style>${css}</style>
      <div class="baldwin-adjustment">
        <div class="baldwin-adjustment-figures" style="gap: ${gap / ratio}px">
          <figure class="baldwin-adjustment-figure"><canvas id="baldwin-adjustment-test"></canvas>
            <figcaption>${trial.test_label}</figcaption></figure>
          <figure class="baldwin-adjustment-figure"><canvas id="baldwin-adjustment-comparison"></canvas>
            <figcaption>${trial.comparison_label}</figcaption></figure>
        </div>
        <p class="baldwin-adjustment-prompt">${trial.prompt}</p>
      </div>`;
    const root = display_element.querySelector(".baldwin-adjustment")!;
    const testCanvas = display_element.querySelector<HTMLCanvasElement>("#baldwin-adjustment-test")!;
    const comparisonCanvas = display_element.querySelector<HTMLCanvasElement>("#baldwin-adjustment-comparison")!;
    sizeToDevicePixels(testCanvas, width, height, ratio);
    sizeToDevicePixels(comparisonCanvas, width, height, ratio);
    testCanvas.getContext("2d")!.putImageData(testImage, 0, 0);
    const comparison = comparisonCanvas.getContext("2d")!;
    comparison.putImageData(comparisonImage, 0, 0);
    const guard = trial.require_exact
      ? new DisplayGuard(display_element.querySelector(".baldwin-adjustment-figures")!, {
          ...defaultNotExactMessages,
          ...(trial.not_exact_messages as Partial<NotExactMessages>),
        })
      : null;
    let button: HTMLButtonElement | null = null;
    const watch = watchDevicePixels([testCanvas, comparisonCanvas], ratio, (reason) => {
      guard?.update(reason);
      if (button !== null) button.disabled = guard?.hidden() ?? false;
    });

    if (p.finish_button_label !== null) {
      button = document.createElement("button");
      button.className = "jspsych-btn baldwin-adjustment-finish";
      button.textContent = p.finish_button_label;
      button.disabled = guard?.hidden() ?? false;
      root.appendChild(button);
    }

    const startedAt = new Date();
    const startTime = performance.now();
    let upSteps = 0;
    let downSteps = 0;
    const api = this.jsPsych.pluginAPI;
    on_load?.();

    return new Promise<Record<string, unknown>>((resolve) => {
      const finish = (endedBy: "key" | "button") => {
        const duration = Math.round(performance.now() - startTime);
        api.cancelKeyboardResponse(listener);
        watch.check();
        watch.stop();
        guard?.remove();
        const [testSize] = watch.deviceSizes();
        const reason = watch.firstReason();
        resolve(
          trialData(p, {
            final_length: length,
            up_steps: upSteps,
            down_steps: downSteps,
            started_at: startedAt,
            duration_ms: duration,
            ended_by: endedBy,
            device_pixel_ratio: ratio,
            pixel_exact: reason === null,
            pixel_exact_reason: reason,
            hidden_ms: guard?.hiddenMs() ?? 0,
            canvas_device_size: testSize,
          }, stimuli),
        );
      };
      const keys = [p.key_longer, p.key_shorter];
      if (p.finish_key !== null) keys.push(p.finish_key);
      const same = (a: string, b: string) => api.compareKeys(a, b);
      // Every keydown is one step, auto-repeat too, as in the window.
      const listener = api.getKeyboardResponse({
        callback_function: ({ key }: { key: string }) => {
          // While the figures are hidden the trial waits.
          if (guard?.hidden()) return;
          if (p.finish_key !== null && same(key, p.finish_key)) return finish("key");
          const up = same(key, p.key_longer);
          // 32-bit wrap-around, as the window's adjustment control steps.
          length = (length + (up ? 1 : -1)) | 0;
          if (up) upSteps++;
          else downSteps++;
          // Only the part of the image that changed goes into the canvas.
          const { image, changed } = stimuli.draw(Stimulus.Comparison, width, height, length, size, shape);
          comparison.putImageData(image, 0, 0, changed.x, changed.y, changed.width, changed.height);
        },
        valid_responses: keys,
        rt_method: "performance",
        persist: true,
        allow_held_key: true,
      });
      button?.addEventListener("click", () => {
        if (!guard?.hidden()) finish("button");
      });
    });
  }

  /**
   * Simulation: a participant who sets the comparison to within a few pixels of the test
   * length, at most 200 steps from the start. "data-only" makes the data at once;
   * "visual" runs the real trial and presses the keys.
   */
  simulate(
    trial: TrialType<Info>,
    simulation_mode: "data-only" | "visual",
    simulation_options: any,
    load_callback: () => void,
  ) {
    const p = checkParameters(trial);
    if (typeof p === "string") return this.stop(this.jsPsych.getDisplayElement(), p);
    const wanted = p.test_length + this.jsPsych.randomization.randomInt(-5, 5) - p.start_length;
    const steps = Math.max(-200, Math.min(200, wanted));
    const endedBy = p.finish_button_label !== null ? "button" : "key";
    const api = this.jsPsych.pluginAPI;
    if (simulation_mode === "data-only") {
      // The module computes the constant error; the trial ends once it is loaded.
      loadStimulusModule().then(
        (stimuli) => {
          load_callback();
          const data = trialData(p, {
            final_length: (p.start_length + steps) | 0,
            up_steps: Math.max(steps, 0),
            down_steps: Math.max(-steps, 0),
            started_at: new Date(),
            duration_ms: 1000 + 50 * Math.abs(steps),
            ended_by: endedBy,
            device_pixel_ratio: window.devicePixelRatio || 1,
            pixel_exact: null,
            pixel_exact_reason: null,
            hidden_ms: null,
            canvas_device_size: null,
          }, stimuli);
          this.jsPsych.finishTrial(api.mergeSimulationData(data, simulation_options));
        },
        (error) => this.stop(this.jsPsych.getDisplayElement(), `the drawing module could not be loaded (${error})`),
      );
      return;
    }
    const display = this.jsPsych.getDisplayElement();
    return this.trial(display, trial, () => {
      load_callback();
      const key = steps > 0 ? p.key_longer : p.key_shorter;
      for (let i = 1; i <= Math.abs(steps); i++) api.pressKey(key, 50 * i);
      const end = 50 * (Math.abs(steps) + 1);
      if (endedBy === "key") api.pressKey(p.finish_key!, end);
      else api.clickTarget(display.querySelector(".baldwin-adjustment-finish")!, end);
    });
  }

  // Bad parameters end here: the message stays on the page and in the console, and the
  // experiment goes no further.
  private stop(display_element: HTMLElement, problem: string): Promise<never> {
    const message = `baldwin-adjustment: ${problem}.`;
    console.error(message);
    const box = document.createElement("div");
    box.className = "baldwin-adjustment-error";
    box.setAttribute("role", "alert");
    box.textContent = `The trial cannot run: ${message}`;
    display_element.replaceChildren(box);
    const style = document.createElement("style");
    style.textContent = css;
    display_element.prepend(style);
    return new Promise<never>(() => {});
  }
}

export default BaldwinAdjustmentPlugin;
