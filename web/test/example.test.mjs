// SPDX-License-Identifier: MIT
// The example experiment runs from the first page to the saved CSV, which holds one row
// per trial with the planned conditions.
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { openBrowser } from "./support.mjs";

let browser;
before(async () => {
  browser = await openBrowser(1);
});
after(() => browser?.close());

// RFC 4180, as jsPsych writes it: every field quoted, quotes doubled.
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += text[++i];
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") {
      row.push(field);
      field = "";
    } else if (c === "\n" || c === "\r") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
    } else field += c;
  }
  if (field !== "" || row.length > 0) rows.push([...row, field]);
  const [header, ...records] = rows;
  return records.map((r) => Object.fromEntries(header.map((name, i) => [name, r[i]])));
}

test("the example runs start to end and saves one CSV row per planned trial", async () => {
  const downloads = mkdtempSync(join(tmpdir(), "baldwin-downloads-"));
  const context = await browser.browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  const page = await context.newPage();
  page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
  const messages = [];
  await page.goto(`${browser.url}/example/`);
  await page.type("#input-0", "p01");
  await page.click("#jspsych-survey-text-next");
  for (let i = 0; i < 3; i++) await page.click("#jspsych-instructions-next");
  await page.click("#jspsych-fullscreen-btn");

  const presses = [];
  for (let trial = 0; trial < 24; trial++) {
    const canvas = await page.waitForSelector("#baldwin-adjustment-comparison");
    const ups = trial % 4;
    for (let i = 0; i < ups; i++) await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowDown");
    presses.push(ups);
    await page.click(".baldwin-adjustment-finish");
    await page.waitForFunction((c) => !c.isConnected, {}, canvas);
  }
  await page.click("button::-p-text(結果を保存して終了)");
  // The saved file, once the browser has finished writing it.
  let saved = [];
  for (let wait = 0; wait < 100 && saved.length === 0; wait++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    saved = readdirSync(downloads).filter((f) => f.endsWith(".csv"));
  }
  assert.equal(saved.length, 1, `downloads: ${readdirSync(downloads)}`);
  const rows = parseCsv(readFileSync(join(downloads, saved[0]), "utf8"));
  rmSync(downloads, { recursive: true, force: true });

  assert.equal(rows.length, 24);
  // The design in the order the example lists it before shuffling: jsPsych's factorial
  // order (the first factor varies fastest), the whole list twice. A shuffled session
  // has this order by chance once in about 10^20.
  const unshuffled = [];
  for (let repetition = 0; repetition < 2; repetition++) {
    for (const start of ["30", "150"]) {
      for (const size of ["40", "80", "120"]) {
        for (const shape of ["square", "circle"]) unshuffled.push(`${shape} ${size} ${start}`);
      }
    }
  }
  const conditions = rows.map((r) => `${r.shape} ${r.figure_size} ${r.start_length}`);
  assert.deepEqual([...conditions].sort(), [...unshuffled].sort(), "not every combination twice");
  assert.notDeepEqual(conditions, unshuffled, "the trials are in the design's order, not shuffled");
  for (const [i, r] of rows.entries()) {
    assert.equal(r.trial, String(i + 1));
    assert.equal(r.observer, "p01");
    assert.equal(r.test_length, "60");
    assert.equal(Number(r.final_length), Number(r.start_length) + presses[i] - 1);
    assert.equal(Number(r.constant_error_px), Number(r.final_length) - 60);
    assert.deepEqual([r.up_steps, r.down_steps, r.ended_by, r.pixel_exact, r.pixel_exact_reason], [String(presses[i]), "1", "button", "true", "null"]);
  }
  assert.deepEqual(messages, []);
});
