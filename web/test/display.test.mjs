// SPDX-License-Identifier: MIT
// What disturbs the one-to-one display of the figures, each in the browsers that can show
// it: the trial's data must say pixel_exact false and why, and with require_exact the
// figures (with the ＋/− buttons) are hidden with a message while it lasts, keys and buttons
// wait, and the trial goes on once the display is right again. What the screen showed
// meanwhile is printed beside it.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  browsers, emulate, endEmulation, openBrowser, pinch, rendered, screenshot, shownPixels, startTrials, trialData,
} from "./support.mjs";

// SCREENSHOTS=dir keeps a picture of each disturbance with the figures hidden.
const screenshots = process.env.SCREENSHOTS;
if (screenshots) mkdirSync(screenshots, { recursive: true });

// A part of the message each reason shows by default.
const messages = {
  zoom_changed: "表示倍率を100%に戻して",
  pinch_zoom: "元の大きさに戻して",
  outside_window: "図の全体が画面に入っていません",
  other: "図を正しい大きさで表示できません",
};

const style = (selector, property, value) => async (page) =>
  page.evaluate(([s, p, v]) => { document.querySelector(s).style[p] = v; }, [selector, property, value]);

const noDevicePixelReport = () => { delete ResizeObserverEntry.prototype.devicePixelContentBoxSize; };

// Each disturbance: where it runs (browsers, device scale factor, page), what makes it
// (`setup` before the trial, `disturb` once it shows its figures, or trials before it, as
// the resize plugin), what takes it away (`restore`, where a participant or page can), and the reason
// the data must give (null: the figures stay one to one).
const disturbances = [
  {
    name: "jsPsych's resize plugin, whose scale stays on #jspsych-content",
    before: [{ type: "resize", item_width: 10, item_height: 6, pixels_per_unit: 10, starting_size: 120 }],
    restore: style("#jspsych-content", "transform", ""),
    reason: "transform",
  },
  {
    name: "a scale transform on an ancestor, in mid-trial",
    disturb: style(".baldwin-adjustment", "transform", "scale(0.8)"),
    restore: style(".baldwin-adjustment", "transform", ""),
    reason: "transform",
  },
  {
    name: "a translation by part of a pixel, as centring with translate(-50%) gives",
    disturb: style(".baldwin-adjustment-figures", "transform", "translate(10.5px, 0.25px)"),
    restore: style(".baldwin-adjustment-figures", "transform", ""),
    reason: "fractional_position",
  },
  {
    name: "a translation by whole pixels",
    disturb: style(".baldwin-adjustment-figures", "translate", "7px -3px"),
    reason: null,
  },
  {
    name: "a pinch zoom to 150 % (chromium only: firefox cannot emulate a pinch)",
    browsers: ["chromium"],
    disturb: (page) => pinch(page, 1.5),
    restore: (page) => pinch(page, 1),
    reason: "pinch_zoom",
  },
  {
    name: "the browser zoom changed to 110 % in mid-trial",
    disturb: (page) => emulate(page, { ratio: 1.1 }),
    restore: endEmulation,
    reason: "zoom_changed",
  },
  {
    name: "a CSS zoom of 110 % on the page",
    disturb: style("body", "zoom", "1.1"),
    restore: style("body", "zoom", ""),
    reason: "size",
  },
  {
    name: "a window too small for the figures",
    disturb: (page) => emulate(page, { width: 700, height: 500 }),
    restore: endEmulation,
    reason: "outside_window",
  },
  {
    name: "no device-pixel report (as Safari), zoom changed in mid-trial",
    beforeLoad: noDevicePixelReport,
    disturb: (page) => emulate(page, { ratio: 1.1 }),
    restore: endEmulation,
    reason: "zoom_changed",
  },
  {
    name: "no device-pixel report (as Safari) at a fractional scale factor",
    beforeLoad: noDevicePixelReport,
    // Only devicePixelRatio changes here, which is all that a browser without the report shows.
    setup: (page) => emulate(page, { ratio: 1.25 }),
    reason: "not_reported",
  },
  {
    name: "a phone, 390 x 844 at 3 device pixels per pixel, page with a viewport meta (chromium only: firefox cannot emulate a phone)",
    browsers: ["chromium"],
    scale: 3,
    path: "/test/harness.html?viewport",
    disturb: (page) => emulate(page, { width: 390, height: 844, mobile: true }),
    reason: null,
  },
  {
    name: "the same phone, page without a viewport meta: laid out 980 pixels wide, zoomed out (chromium only)",
    browsers: ["chromium"],
    scale: 3,
    disturb: (page) => emulate(page, { width: 390, height: 844, mobile: true }),
    restore: endEmulation,
    reason: "pinch_zoom",
  },
  {
    name: "a phone, 390 x 844 at 2 device pixels per pixel, upright, then turned sideways (chromium only)",
    browsers: ["chromium"],
    scale: 2,
    path: "/test/harness.html?viewport",
    disturb: (page) => emulate(page, { width: 390, height: 844, mobile: true }),
    // Turned, the browser keeps the page zoomed a little, which a pinch undoes.
    restore: async (page) => {
      await emulate(page, { width: 844, height: 390, mobile: true });
      await pinch(page, 1);
    },
    reason: "outside_window",
  },
];

const trial = { shape: "square", figure_size: 80, test_length: 60, start_length: 30 };
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const figuresHidden = (page) =>
  page.$eval(".baldwin-adjustment-figures", (e) => getComputedStyle(e).visibility === "hidden");
// The ＋, − and finish buttons: whether they show, and whether they are disabled.
const buttonStates = (page) => page.$$eval(".baldwin-adjustment-longer, .baldwin-adjustment-shorter, .baldwin-adjustment-finish",
  (buttons) => buttons.map((b) => [getComputedStyle(b).visibility, b.disabled]));
// A press of ＋ as the page gets it (the events themselves: a hidden button is no target
// for the mouse), as a visual simulation presses it.
const pressLonger = (page) => page.$eval(".baldwin-adjustment-longer", (button) => {
  const init = { bubbles: true, button: 0, pointerId: 1, pointerType: "mouse", isPrimary: true };
  button.dispatchEvent(new PointerEvent("pointerdown", init));
  button.dispatchEvent(new PointerEvent("pointerup", init));
});

// Opens the row's page and starts its trials; resolves once the figures are there.
async function start(browser, row, parameters) {
  const page = await browser.newPage(row.path, { beforeLoad: row.beforeLoad });
  await row.setup?.(page);
  const timeline = await startTrials(page, [...(row.before ?? []), { ...trial, ...parameters }]);
  if (row.before) await (await page.waitForSelector("#jspsych-resize-btn")).click();
  await page.waitForSelector("#baldwin-adjustment-comparison");
  await frames(page);
  return { page, timeline };
}

// What the screen shows of the figures, as differing pixels against baldwin-render's
// (a text where the screenshot cannot be had).
async function shown(page) {
  const size = { size: trial.figure_size, shape: trial.shape };
  const expected = [rendered("test", { ...size, length: trial.test_length }), rendered("comparison", { ...size, length: trial.start_length })];
  if (await page.evaluate(() => visualViewport.scale !== 1)) return "not measured (screenshots show the page unzoomed)";
  try {
    const images = await shownPixels(page, ["#baldwin-adjustment-test", "#baldwin-adjustment-comparison"], expected,
      (clip) => screenshot(page, clip));
    return images.reduce((sum, image, i) => sum + image.differingPixels(expected[i]), 0);
  } catch (error) {
    return `no screenshot (${error.message.split("\n")[0]})`;
  }
}

const groups = new Map();
for (const name of browsers) {
  for (const row of disturbances) {
    if (row.browsers && !row.browsers.includes(name)) continue;
    const key = `${name} at device scale factor ${row.scale ?? 1}`;
    if (!groups.has(key)) groups.set(key, { name, scale: row.scale ?? 1, rows: [] });
    groups.get(key).rows.push(row);
  }
}

for (const [key, group] of groups) {
  describe(key, () => {
    let browser;
    before(async () => {
      browser = await openBrowser(group.scale, group.name);
    });
    after(() => browser?.close());

    for (const row of group.rows) {
      test(row.name, async () => {
        // As it is recorded when nothing hides the figures.
        let { page, timeline } = await start(browser, row, {});
        if (row.disturb) await row.disturb(page);
        await frames(page);
        const differing = await shown(page);
        if (row.restore) await row.restore(page);
        await page.click(".baldwin-adjustment-finish");
        let data = (await trialData(timeline)).at(-1);
        console.log(`${key} | ${row.name} | shown: ${differing} figure pixels differ from baldwin-render's | ` +
          `recorded: pixel_exact ${data.pixel_exact}, reason ${data.pixel_exact_reason}`);
        assert.deepEqual([data.pixel_exact, data.pixel_exact_reason], [row.reason === null, row.reason]);
        if (row.reason === null) assert.equal(differing, 0, "one to one, yet the screen differs");
        await page.close();

        // With require_exact: hidden with the reason's message, keys and buttons wait; shown again.
        // (Ended by a key: the ＋/− buttons make the page taller, and a click on a finish
        // button below the window would scroll the figures out of it.)
        ({ page, timeline } = await start(browser, row, { require_exact: true, adjustment_buttons: "show", finish_key: "Enter" }));
        if (row.disturb) await row.disturb(page);
        await frames(page);
        if (row.reason === null) {
          assert.equal(await figuresHidden(page), false);
          assert.equal(await page.$(".baldwin-adjustment-guard:not([hidden])"), null);
          await page.close();
          return;
        }
        const message = await page.waitForSelector(".baldwin-adjustment-guard:not([hidden])");
        assert.ok((await message.evaluate((e) => e.textContent)).includes(messages[row.reason] ?? messages.other));
        assert.equal(await figuresHidden(page), true);
        assert.deepEqual(await buttonStates(page), [["hidden", true], ["hidden", true], ["visible", true]]);
        // Waits: neither is a step, nor is Enter an end.
        for (const key of ["ArrowUp", "Enter"]) await page.keyboard.press(key);
        await pressLonger(page);
        if (screenshots) {
          writeFileSync(join(screenshots, `${group.name}-${group.rows.indexOf(row)}-${row.reason}.png`), await screenshot(page));
        }
        if (!row.restore) {
          await page.close();
          return;
        }
        await row.restore(page);
        await page.waitForSelector(".baldwin-adjustment-guard", { hidden: true });
        assert.equal(await figuresHidden(page), false);
        assert.deepEqual(await buttonStates(page), [["visible", false], ["visible", false], ["visible", false]]);
        await page.keyboard.press("ArrowUp");
        await pressLonger(page);
        await page.keyboard.press("Enter");
        data = (await trialData(timeline)).at(-1);
        assert.deepEqual(
          [data.pixel_exact, data.pixel_exact_reason, data.final_length, data.up_key_steps, data.up_button_steps],
          [false, row.reason, trial.start_length + 2, 1, 1],
        );
        assert.ok(data.hidden_ms > 0 && data.hidden_ms <= data.duration_ms, JSON.stringify(data));
        await page.close();
      });
    }
  });
}
