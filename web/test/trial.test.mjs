// SPDX-License-Identifier: MIT
// One trial in the browser: every keydown of the adjustment keys is one step, held keys
// included; the trial ends by key or by button; its data carry the desktop record's names.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { canvasPixels, openBrowser, rendered, startTrials, trialData } from "./support.mjs";

let browser;
before(async () => {
  browser = await openBrowser(1);
});
after(() => browser?.close());

const comparisonOf = (page) => canvasPixels(page, "#baldwin-adjustment-comparison");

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
      canvas_device_width: data.canvas_device_width, canvas_device_height: data.canvas_device_height,
    },
    {
      shape: "circle", figure_size: 80, test_length: 60, start_length: 30, final_length: 32, constant_error_px: -28,
      constant_error_pct: -46.667, up_steps: 3, down_steps: 1, ended_by: "button", image_width: 400,
      image_height: 400, device_pixel_ratio: 1, pixel_exact: true, canvas_device_width: 400, canvas_device_height: 400,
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
  await page.waitForFunction((c) => !c.isConnected, canvas);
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

test("a zoom in mid-trial leaves the trial running and its data say the pixels were not exact", async () => {
  const page = await browser.newPage();
  const timeline = await startTrials(page, [{ test_length: 60, start_length: 30 }]);
  await page.waitForSelector("#baldwin-adjustment-comparison");
  await page.evaluate(() => new Promise(requestAnimationFrame));
  await page.evaluate(() => { document.body.style.zoom = "1.1"; });
  await page.evaluate(() => new Promise(requestAnimationFrame));
  await page.keyboard.press("ArrowUp");
  await page.click(".baldwin-adjustment-finish");
  const [data] = await trialData(timeline);
  assert.deepEqual([data.pixel_exact, data.final_length], [false, 31]);
  await page.close();
});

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

test("bad parameters abort the experiment with the participant's message, the reason and a row that says why", async () => {
  const page = await browser.newPage();
  for (const [parameters, message] of bad) {
    await page.reload();
    page.messages.length = 0;
    const timeline = await startTrials(page, [parameters, { test_length: 60, start_length: 30 }]);
    const data = await trialData(timeline);
    const shown = await page.waitForSelector(".baldwin-adjustment-error");
    const text = await shown.textContent();
    assert.ok(text.startsWith("申し訳ありません。問題が起きたため、実験を続けることができません。"), text);
    assert.ok(text.includes("baldwin-adjustment: ") && text.includes(message), text);
    assert.ok(page.messages.some((m) => m.startsWith("error: baldwin-adjustment: ") && m.includes(message)), page.messages.join("\n"));
    assert.equal(data.length, 1, "the experiment went on after the bad trial");
    assert.ok(data[0].error.includes(message), JSON.stringify(data[0]));
    assert.equal(await page.$("canvas"), null);
  }
  await page.close();
});
