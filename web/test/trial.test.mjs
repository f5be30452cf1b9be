// SPDX-License-Identifier: MIT
// One trial in the browser: every keydown of the adjustment keys is one step, held keys
// included; the trial ends by key or by button; its data carry the desktop record's names.
// Input that cannot make a garbage trial: the second click of a double click does not end
// the next trial, a key held across the end of a trial does not step (or end) the next one,
// and the on-screen buttons step once per press and repeat while held, by mouse and by touch,
// counted apart from the keys. The physical sizes that the given pixels per millimetre and
// viewing distance make, and what no screen has.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  browsers, canvasPixels, emulate, finishGuardMs, openBrowser, rendered, sleep, startTrials, tap, touchEnd, touchStart,
  trialData, waitSince,
} from "./support.mjs";

const comparison = "#baldwin-adjustment-comparison";
const comparisonOf = (page) => canvasPixels(page, comparison);
const finished = (page) => page.evaluate(() => window.jsPsych.data.get().count());

// A key held down while one trial ends goes on auto-repeating into the next: an adjustment
// key (the trial ended by the button) and the finish key itself. The guard is off here, so
// that only the held key is tested.
const heldKeys = [
  { held: "ArrowUp", firstTrialUps: 4, firstEndedBy: "next_trial" },
  { held: "Enter", firstTrialUps: 0, firstEndedBy: "finish_key" },
];

const mouse = {
  async down(page, selector) {
    const box = await (await page.$(selector)).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
  },
  up: (page) => page.mouse.up(),
  click: (page, selector) => page.click(selector),
};
const finger = { down: touchStart, up: touchEnd, click: tap };

// The same presses by mouse on a desktop where the buttons are asked for, by finger on a
// phone where they come by themselves (chromium alone can emulate a phone's coarse pointer
// and touch screen), and by finger on firefox's desktop where they are asked for.
const pointers = [
  { name: "mouse", ...mouse, parameters: { adjustment_buttons: "show" }, prompt: "矢印↑↓キーまたは＋／−ボタンで調整" },
  {
    name: "touch on a 390 x 844 phone at 3 device pixels per pixel, buttons by themselves",
    browsers: ["chromium"],
    ...finger,
    path: "/test/harness.html?viewport",
    setup: (page) => emulate(page, { width: 390, height: 844, ratio: 3, mobile: true }),
    parameters: {},
    prompt: "＋／−ボタンで調整",
  },
  {
    name: "touch on a desktop, buttons asked for",
    browsers: ["firefox"],
    ...finger,
    parameters: { adjustment_buttons: "show" },
    prompt: "矢印↑↓キーまたは＋／−ボタンで調整",
  },
];

// Counts the comparison's redraws from now on: one a step.
const countSteps = (page) => page.evaluate(() => {
  window.steps = 0;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.steps++;
    return put.apply(this, args);
  };
});
const stepsSoFar = (page) => page.evaluate(() => window.steps);


// Bad parameters: the experiment is aborted through jsPsych, the message is on the page
// (the participant's, in Japanese, with the reason) and in the console, and the trial's row
// says why.
const bad = [
  [{ start_length: 30 }, "test_length is missing"],
  [{ test_length: 60, start_length: 30, shape: "triangle" }, 'shape must be "square" or "circle", not "triangle"'],
  [{ test_length: 60, start_length: 30, figure_size: "abc" }, 'figure_size must be a whole number from -2147483648 to 2147483647, not a text or other value that is no number'],
  [{ test_length: 60, start_length: 2147483648 }, "start_length must be a whole number from -2147483648 to 2147483647, not 2147483648"],
  [{ test_length: 60, start_length: 30, image_height: "400" }, 'image_height must be a whole number of pixels, not "400"'],
  [{ test_length: 60, start_length: 30, image_width: 0 }, "the image width and height must each be from 1 to 16384 pixels"],
  [{ test_length: 60, start_length: 30, image_width: 5000, image_height: 5000 }, "the image may have at most 16777216 pixels"],
  [{ test_length: 60, start_length: 30, finish_key: null, finish_button_label: null }, "the trial could never end"],
  [{ test_length: 60, start_length: 30, finish_key: "arrowup" }, 'finish_key is the same key as key_longer ("ArrowUp")'],
  [{ test_length: 60, start_length: 30, key_shorter: "x", finish_key: "X" }, 'finish_key is the same key as key_shorter ("x")'],
  [{ test_length: 60, start_length: 30, key_longer: "ArrowDown" }, 'key_longer and key_shorter are the same key ("ArrowDown")'],
  [{ test_length: 60, start_length: 30, finish_guard_ms: -1 }, "finish_guard_ms must be a whole number of milliseconds from 0, not -1"],
  [{ test_length: 60, start_length: 30, adjustment_buttons: "always" }, 'adjustment_buttons must be "auto", "show" or "hide", not "always"'],
];

// The screen's pixels per millimetre and the viewing distance given to a trial: what the
// record then holds (by the record's code, as it writes it) and the warning for what no
// screen or eye has. 80-pixel squares, test length 60, set to 63, at device scale 1.
const viewingCases = [
  [{ px_per_mm: 3.7795, viewing_distance_mm: 570 }, [3.7795, "given", 570, 1.622, 1.702, 2.127], null],
  [{ px_per_mm: 30, viewing_distance_mm: 570 }, [null, null, 570, null, null, null], "30.0000 pixels per mm is no screen's"],
  [{ px_per_mm: 0.4 }, [null, null, null, null, null, null], "0.4000 pixels per mm is no screen's: a pixel pitch of 0.05 to 2 mm"],
  [{ px_per_mm: -1 }, [null, null, null, null, null, null], "pixels per mm must be a positive number"],
  [{ px_per_mm: "3.7795mm" }, [null, null, null, null, null, null], "pixels per mm must be a positive number"],
  [{ px_per_mm: 3.7795, viewing_distance_mm: 0 }, [3.7795, "given", null, null, null, null], "the viewing distance must be a positive number"],
  [{ viewing_distance_mm: 570 }, [null, null, 570, null, null, null], null],
  [{}, [null, null, null, null, null, null], null],
];

for (const name of browsers) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await openBrowser(1, name);
    });
    after(() => browser?.close());

    test("single presses step by one pixel, other keys do nothing, the button ends the trial", async () => {
      const page = await browser.newPage();
      const timeline = await startTrials(page, [{ shape: "circle", figure_size: 80, test_length: 60, start_length: 30 }]);
      await page.waitForSelector("#baldwin-adjustment-comparison");
      for (const key of ["ArrowUp", "ArrowUp", "ArrowUp", "ArrowDown", "ArrowLeft", "PageUp", "Enter", "a"]) {
        await page.keyboard.press(key);
      }
      const drawn = await comparisonOf(page);
      assert.equal(drawn.difference(rendered("comparison", { length: 32, size: 80, shape: "circle" })), null);
      assert.equal(await page.$(".baldwin-adjustment-longer"), null, "step buttons on a desktop left to auto");
      await page.click(".baldwin-adjustment-finish");
      const [data] = await trialData(timeline);
      assert.deepEqual(
        {
          shape: data.shape, figure_size: data.figure_size, test_length: data.test_length, start_length: data.start_length,
          final_length: data.final_length, constant_error_px: data.constant_error_px,
          constant_error_pct: data.constant_error_pct, up_steps: data.up_steps, down_steps: data.down_steps,
          ended_by: data.ended_by, image_width: data.image_width, image_height: data.image_height,
          device_pixel_ratio: data.device_pixel_ratio, pixel_exact: data.pixel_exact,
          pixel_exact_reason: data.pixel_exact_reason, hidden_ms: data.hidden_ms,
          canvas_device_width: data.canvas_device_width, canvas_device_height: data.canvas_device_height,
          adjustment_buttons: data.adjustment_buttons,
        },
        {
          shape: "circle", figure_size: 80, test_length: 60, start_length: 30, final_length: 32, constant_error_px: -28,
          constant_error_pct: -46.667, up_steps: 3, down_steps: 1, ended_by: "next_trial", image_width: 400,
          image_height: 400, device_pixel_ratio: 1, pixel_exact: true, pixel_exact_reason: null, hidden_ms: 0,
          canvas_device_width: 400, canvas_device_height: 400, adjustment_buttons: false,
        },
      );
      const started = Date.parse(data.started_at);
      const ended = Date.parse(data.ended_at);
      assert.ok(started <= ended && Math.abs(ended - started - data.duration_ms) <= 5, JSON.stringify(data));
      assert.equal(data.window_width, await page.evaluate(() => window.innerWidth));
      assert.equal(data.screen_height, await page.evaluate(() => screen.height));
      assert.match(data.program_version, /^\d+\.\d+\.\d+$/);
      await page.close();
    });

    test("a held key steps once per keydown, auto-repeats included; the finish key ends the trial", async () => {
      const page = await browser.newPage();
      const timeline = await startTrials(page, [
        { shape: "square", figure_size: 81, test_length: 61, start_length: 150, finish_key: "Enter", finish_button_label: null },
      ]);
      await page.waitForSelector("#baldwin-adjustment-comparison");
      assert.equal(await page.$(".baldwin-adjustment-finish"), null);
      await page.evaluate(() => {
        window.repeats = 0;
        document.addEventListener("keydown", (e) => { if (e.repeat) window.repeats++; });
      });
      for (let i = 0; i < 12; i++) await page.keyboard.down("ArrowDown");
      await page.keyboard.up("ArrowDown");
      for (let i = 0; i < 5; i++) await page.keyboard.down("ArrowUp");
      await page.keyboard.up("ArrowUp");
      assert.equal(await page.evaluate(() => window.repeats), 11 + 4);
      const drawn = await comparisonOf(page);
      assert.equal(drawn.difference(rendered("comparison", { length: 143, size: 81, shape: "square" })), null);
      await page.keyboard.press("Enter");
      const [data] = await trialData(timeline);
      assert.deepEqual([data.final_length, data.down_steps, data.up_steps, data.ended_by], [143, 12, 5, "finish_key"]);
      await page.close();
    });

    test("lengths wrap around at 32 bits as in the window; the error is computed without wrapping", async () => {
      const page = await browser.newPage();
      const timeline = await startTrials(page, [
        { test_length: 0, start_length: 2147483647, finish_key: "Enter" },
        { test_length: -100, start_length: -2147483648, finish_key: "Enter" },
      ]);
      let canvas = await page.waitForSelector("#baldwin-adjustment-comparison");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Enter");
      await page.waitForFunction((c) => !c.isConnected, {}, canvas);
      canvas = await page.waitForSelector("#baldwin-adjustment-comparison");
      await page.keyboard.press("ArrowDown");
      const drawn = await comparisonOf(page);
      assert.equal(drawn.difference(rendered("comparison", { length: 2147483647, size: 80, shape: "square" })), null);
      await page.keyboard.press("Enter");
      const data = await trialData(timeline);
      assert.deepEqual(data.map((d) => [d.final_length, d.constant_error_px, d.constant_error_pct]), [
        [-2147483648, -2147483648, null],
        [2147483647, 2147483747, -2147483747],
      ]);
      await page.close();
    });

    test("bad parameters abort the experiment with the participant's message, the reason and a row that says why", async () => {
      const page = await browser.newPage();
      for (const [parameters, message] of bad) {
        await page.reload();
        page.messages.length = 0;
        const timeline = await startTrials(page, [parameters, { test_length: 60, start_length: 30 }]);
        const data = await trialData(timeline);
        const shown = await page.waitForSelector(".baldwin-adjustment-error");
        const text = await shown.evaluate((e) => e.textContent);
        assert.ok(text.startsWith("申し訳ありません。問題が起きたため、実験を続けることができません。"), text);
        assert.ok(text.includes("baldwin-adjustment: ") && text.includes(message), text);
        assert.ok(page.messages.some((m) => m.startsWith("error: baldwin-adjustment: ") && m.includes(message)), page.messages.join("\n"));
        assert.equal(data.length, 1, "the experiment went on after the bad trial");
        assert.ok(data[0].error.includes(message), JSON.stringify(data[0]));
        assert.equal(await page.$("canvas"), null);
      }
      await page.close();
    });

    test("the pixels per millimetre and the viewing distance give the record's sizes; what no screen has, a warning", async () => {
      const page = await browser.newPage();
      const trials = viewingCases.map(([parameters]) =>
        ({ test_length: 60, start_length: 30, ...parameters, simulation_options: { data: { final_length: 63 } } }));
      const data = await trialData(await startTrials(page, trials, "data-only"));
      const warnings = page.messages.filter((m) => m.startsWith("warn: baldwin-adjustment: "));
      for (const [i, [parameters, expected, warning]] of viewingCases.entries()) {
        const d = data[i];
        const what = JSON.stringify(parameters);
        assert.deepEqual(["px_per_mm", "screen_size_source", "viewing_distance_mm", "test_length_deg", "final_length_deg", "figure_size_deg"]
          .map((column) => d[column]), expected, what);
        if (d.px_per_mm === null) assert.deepEqual([d.screen_width_mm, d.screen_height_mm], [null, null], what);
        else assert.deepEqual([d.screen_width_mm, d.screen_height_mm].map((mm) => Math.round(mm)), [d.screen_width, d.screen_height].map((px) => Math.round(px / 3.7795)), what);
        if (warning !== null) assert.ok(warnings.some((m) => m.includes(warning)), `${what}: ${warnings}`);
      }
      assert.equal(warnings.length, viewingCases.filter(([, , warning]) => warning !== null).length, warnings.join("\n"));
      await page.close();
    });

    test("the second click of a double click on 次の試行 does not end the next trial", async () => {
      const page = await browser.newPage();
      const timeline = await startTrials(page, [
        { test_length: 60, start_length: 30 },
        { test_length: 60, start_length: 30, finish_guard_ms: finishGuardMs },
      ]);
      const first = await page.waitForSelector(comparison);
      await page.evaluate(() => {
        window.clicks = [];
        document.addEventListener("click", (e) => window.clicks.push({
          at: Date.now(), onFinishButton: e.target.classList.contains("baldwin-adjustment-finish"), finished: window.jsPsych.data.get().count(),
        }), true);
      });
      await page.click(".baldwin-adjustment-finish", { count: 2 });
      const clicks = await page.evaluate(() => window.clicks);
      // The second click met the second trial's button, and the trial went on.
      assert.deepEqual(clicks.map((c) => [c.onFinishButton, c.finished]), [[true, 0], [true, 1]]);
      assert.equal(await first.evaluate((c) => c.isConnected), false);
      assert.equal(await finished(page), 1);
      assert.ok(await page.$eval(comparison, (c) => c.isConnected));
      await waitSince(clicks[1].at, finishGuardMs + 20);
      await page.click(".baldwin-adjustment-finish");
      const [, second] = await trialData(timeline);
      const started = Date.parse(second.started_at);
      assert.ok(clicks[1].at - started < finishGuardMs, "the second click came after the guard: the test proved nothing");
      assert.ok(second.duration_ms >= finishGuardMs, JSON.stringify(second));
      assert.deepEqual([second.final_length, second.up_steps, second.down_steps, second.ended_by], [30, 0, 0, "next_trial"]);
      await page.close();
    });

    test("a key held across the end of a trial neither steps nor ends the next one", async () => {
      const page = await browser.newPage();
      for (const { held, firstTrialUps, firstEndedBy } of heldKeys) {
        await page.reload();
        const trial = { test_length: 60, start_length: 30, finish_key: "Enter" };
        const timeline = await startTrials(page, [trial, trial]);
        const first = await page.waitForSelector(comparison);
        // The press (for Enter: the one that ends the trial), then, for ArrowUp, three repeats.
        for (let i = 0; i < Math.max(1, firstTrialUps); i++) await page.keyboard.down(held);
        if (firstEndedBy === "next_trial") await page.click(".baldwin-adjustment-finish");
        await page.waitForFunction((c) => !c.isConnected, {}, first);
        await page.waitForSelector(comparison);
        for (let i = 0; i < 5; i++) await page.keyboard.down(held);  // auto-repeats, now in the second trial
        assert.equal(await finished(page), 1, `${held}: a held key's repeat ended the second trial`);
        await page.keyboard.up(held);
        await page.keyboard.press("ArrowUp");
        await page.keyboard.press("Enter");
        const data = await trialData(timeline);
        assert.deepEqual(data.map((d) => [d.up_key_steps, d.ended_by]), [[firstTrialUps, firstEndedBy], [1, "finish_key"]], held);
        assert.equal(data[1].final_length, 31, held);
      }
      await page.close();
    });

    for (const pointer of pointers.filter((p) => !p.browsers || p.browsers.includes(name))) {
      test(`the on-screen buttons step once per press and repeat while held, counted by source: ${pointer.name}`, async () => {
        const page = await browser.newPage(pointer.path);
        await pointer.setup?.(page);
        const timeline = await startTrials(page, [{ test_length: 60, start_length: 30, ...pointer.parameters }]);
        await page.waitForSelector(comparison);
        assert.equal(await page.$eval(".baldwin-adjustment-prompt", (p) => p.textContent), pointer.prompt);
        const press = async (selector) => {
          await pointer.down(page, selector);
          await pointer.up(page);
        };
        for (let i = 0; i < 3; i++) await press(".baldwin-adjustment-longer");
        await press(".baldwin-adjustment-shorter");
        await page.keyboard.press("ArrowDown");
        assert.equal((await canvasPixels(page, comparison)).difference(rendered("comparison", { length: 31, size: 80, shape: "square" })), null);

        // Held: one step at once, then repeats, which stop when the button is let go.
        await countSteps(page);
        await pointer.down(page, ".baldwin-adjustment-longer");
        await page.waitForFunction(() => window.steps >= 1 + 3);
        await pointer.up(page);
        const released = await stepsSoFar(page);
        await sleep(300);  // six repeats' time
        assert.equal(await stepsSoFar(page), released, "steps after the button was let go");
        const drawn = await canvasPixels(page, comparison);
        assert.equal(drawn.difference(rendered("comparison", { length: 31 + released, size: 80, shape: "square" })), null);
        await pointer.click(page, ".baldwin-adjustment-finish");
        const [d] = await trialData(timeline);
        assert.deepEqual(
          [d.up_button_steps, d.up_key_steps, d.down_key_steps, d.down_button_steps, d.up_steps, d.down_steps, d.final_length, d.adjustment_buttons],
          [3 + released, 0, 1, 1, 3 + released, 2, 31 + released, true],
        );
        await page.close();
      });
    }
  });
}
