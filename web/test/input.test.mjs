// SPDX-License-Identifier: MIT
// Input that cannot make a garbage trial: the second click of a double click does not end
// the next trial, a key held across the end of a trial does not step (or end) the next one,
// and the on-screen buttons step once per press and repeat while held, by mouse and by touch,
// counted apart from the keys.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  canvasPixels, finishGuardMs, openBrowser, rendered, sleep, startTrials, tap, touchEnd, touchStart, trialData, waitSince,
} from "./support.mjs";

let browser;
let phone;
before(async () => {
  browser = await openBrowser(1);
  phone = await openBrowser(3, { phone: { width: 390, height: 844 } });
});
after(async () => {
  await browser?.close();
  await phone?.close();
});

const comparison = "#baldwin-adjustment-comparison";
const finished = (page) => page.evaluate(() => window.jsPsych.data.get().count());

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
  await page.dblclick(".baldwin-adjustment-finish");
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
  assert.deepEqual([second.final_length, second.up_steps, second.down_steps, second.ended_by], [30, 0, 0, "button"]);
  await page.close();
});

// A key held down while one trial ends goes on auto-repeating into the next: an adjustment
// key (the trial ended by the button) and the finish key itself. The guard is off here, so
// that only the held key is tested.
const heldKeys = [
  { held: "ArrowUp", firstTrialUps: 4, firstEndedBy: "button" },
  { held: "Enter", firstTrialUps: 0, firstEndedBy: "key" },
];

test("a key held across the end of a trial neither steps nor ends the next one", async () => {
  const page = await browser.newPage();
  for (const { held, firstTrialUps, firstEndedBy } of heldKeys) {
    await page.reload();
    const trial = { test_length: 60, start_length: 30, finish_key: "Enter" };
    const timeline = await startTrials(page, [trial, trial]);
    const first = await page.waitForSelector(comparison);
    // The press (for Enter: the one that ends the trial), then, for ArrowUp, three repeats.
    for (let i = 0; i < Math.max(1, firstTrialUps); i++) await page.keyboard.down(held);
    if (firstEndedBy === "button") await page.click(".baldwin-adjustment-finish");
    await page.waitForFunction((c) => !c.isConnected, first);
    await page.waitForSelector(comparison);
    for (let i = 0; i < 5; i++) await page.keyboard.down(held);  // auto-repeats, now in the second trial
    assert.equal(await finished(page), 1, `${held}: a held key's repeat ended the second trial`);
    await page.keyboard.up(held);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    const data = await trialData(timeline);
    assert.deepEqual(data.map((d) => [d.up_key_steps, d.ended_by]), [[firstTrialUps, firstEndedBy], [1, "key"]], held);
    assert.equal(data[1].final_length, 31, held);
  }
  await page.close();
});

// The same presses by mouse on a desktop where the buttons are asked for, and by finger on a
// phone where they come by themselves; on a desktop left to "auto" there are none.
const pointers = [
  {
    name: "mouse", browser: () => browser, parameters: { adjustment_buttons: "show" },
    prompt: "矢印↑↓キーまたは＋／−ボタンで調整",
    async down(page, selector) {
      const box = await (await page.$(selector)).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
    },
    up: (page) => page.mouse.up(),
  },
  { name: "touch", browser: () => phone, parameters: {}, prompt: "＋／−ボタンで調整", down: touchStart, up: touchEnd },
];

test("the on-screen buttons step once per press and repeat while held, by mouse and by touch, counted by source", async () => {
  for (const pointer of pointers) {
    const page = await pointer.browser().newPage();
    const timeline = await startTrials(page, [{ test_length: 60, start_length: 30, ...pointer.parameters }]);
    await page.waitForSelector(comparison);
    assert.equal(await page.textContent(".baldwin-adjustment-prompt"), pointer.prompt);
    const press = async (selector) => {
      await pointer.down(page, selector);
      await pointer.up(page);
    };
    for (let i = 0; i < 3; i++) await press(".baldwin-adjustment-longer");
    await press(".baldwin-adjustment-shorter");
    await page.keyboard.press("ArrowDown");
    assert.equal((await canvasPixels(page, comparison)).difference(rendered("comparison", { length: 31, size: 80, shape: "square" })), null, pointer.name);

    // Held: one step at once, then repeats, which stop when the button is let go.
    await pointer.down(page, ".baldwin-adjustment-longer");
    await sleep(1500);
    await pointer.up(page);
    const released = await canvasPixels(page, comparison);
    await sleep(300);
    assert.equal((await canvasPixels(page, comparison)).difference(released), null, `${pointer.name}: steps after the button was let go`);
    if (pointer.name === "touch") await tap(page, ".baldwin-adjustment-finish");
    else await page.click(".baldwin-adjustment-finish");
    const [d] = await trialData(timeline);
    assert.equal(released.difference(rendered("comparison", { length: d.final_length, size: 80, shape: "square" })), null, pointer.name);
    assert.ok(d.up_button_steps >= 3 + 3, `${pointer.name}: held for 1.5 s, the button did not repeat: ${d.up_button_steps}`);
    assert.deepEqual(
      [d.up_key_steps, d.down_key_steps, d.down_button_steps, d.up_steps, d.down_steps, d.final_length, d.adjustment_buttons],
      [0, 1, 1, d.up_button_steps, 2, 30 + d.up_button_steps - 2, true],
      pointer.name,
    );
    await page.close();
  }
  const page = await browser.newPage();
  await startTrials(page, [{ test_length: 60, start_length: 30 }]);
  await page.waitForSelector(comparison);
  assert.equal(await page.$(".baldwin-adjustment-longer"), null, "buttons on a desktop left to auto");
  await page.close();
});
