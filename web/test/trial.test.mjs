// SPDX-License-Identifier: MIT
// One trial in the browser: every keydown of the adjustment keys is one step, held keys
// included; the trial ends by key or by button; its data carry the desktop record's names.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browsers, canvasPixels, openBrowser, rendered, startTrials, trialData } from "./support.mjs";

const comparisonOf = (page) => canvasPixels(page, "#baldwin-adjustment-comparison");

// Bad parameters: the message in the console and on the page, and no trial.
const bad = [
  [{ start_length: 30 }, "test_length is missing"],
  [{ test_length: 60, start_length: 30, shape: "triangle" }, 'shape must be "square" or "circle", not "triangle"'],
  [{ test_length: 60, start_length: 30, figure_size: "abc" }, 'figure_size must be a whole number from -2147483648 to 2147483647, not a text or other value that is no number'],
  [{ test_length: 60, start_length: 2147483648 }, "start_length must be a whole number from -2147483648 to 2147483647, not 2147483648"],
  [{ test_length: 60, start_length: 30, image_height: "400" }, 'image_height must be a whole number of pixels, not "400"'],
  [{ test_length: 60, start_length: 30, image_width: 0 }, "the image width and height must each be from 1 to 16384 pixels"],
  [{ test_length: 60, start_length: 30, image_width: 5000, image_height: 5000 }, "the image may have at most 16777216 pixels"],
  [{ test_length: 60, start_length: 30, finish_key: null, finish_button_label: null }, "the trial could never end"],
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
      },
      {
        shape: "circle", figure_size: 80, test_length: 60, start_length: 30, final_length: 32, constant_error_px: -28,
        constant_error_pct: -46.667, up_steps: 3, down_steps: 1, ended_by: "button", image_width: 400,
        image_height: 400, device_pixel_ratio: 1, pixel_exact: true, pixel_exact_reason: null, hidden_ms: 0,
        canvas_device_width: 400, canvas_device_height: 400,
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
    assert.deepEqual([data.final_length, data.down_steps, data.up_steps, data.ended_by], [143, 12, 5, "key"]);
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

  test("jsPsych's simulation runs the trial with keys, or makes its data alone", async () => {
    const page = await browser.newPage();
    const trials = [
      { test_length: 60, start_length: 30, finish_key: "Enter", finish_button_label: null },
      { test_length: 60, start_length: 150, shape: "circle" },
    ];
    for (const mode of ["visual", "data-only"]) {
      await page.reload();
      const data = await trialData(await startTrials(page, trials, mode));
      for (const [i, d] of data.entries()) {
        const steps = d.final_length - d.start_length;
        assert.ok(Math.abs(d.final_length - 60) <= 5, JSON.stringify(d));
        assert.deepEqual([d.up_steps - d.down_steps, d.up_steps * d.down_steps], [steps, 0]);
        assert.deepEqual([d.start_length, d.ended_by], [trials[i].start_length, i === 0 ? "key" : "button"]);
        assert.equal(d.pixel_exact, mode === "visual" ? true : null);
      }
    }
    await page.close();
  });

  test("bad parameters stop with a clear message in the console and on the page", async () => {
    const page = await browser.newPage();
    for (const [parameters, message] of bad) {
      await page.reload();
      page.messages.length = 0;
      await startTrials(page, [parameters]);
      const shown = await page.waitForSelector(".baldwin-adjustment-error");
      const text = await shown.evaluate((e) => e.textContent);
      assert.ok(text.startsWith("The trial cannot run: baldwin-adjustment: ") && text.includes(message), text);
      assert.ok(page.messages.some((m) => m.startsWith("error: baldwin-adjustment: ") && m.includes(message)), page.messages.join("\n"));
      assert.equal(await page.$("canvas"), null);
    }
    await page.close();
  });
  });
}
