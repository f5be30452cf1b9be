// SPDX-License-Identifier: MIT
// The trial data's constant error in per cent against the table of cases that the
// desktop record's test reads too (tests/data/constant_error_pct.csv): one trial per
// case, set by its start length and ended at once.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { webRoot } from "../tools/serve.mjs";
import { browsers, openBrowser, startTrials, trialData } from "./support.mjs";

const [header, ...lines] = readFileSync(join(webRoot, "..", "tests", "data", "constant_error_pct.csv"), "utf8")
  .trimEnd()
  .split("\n");
assert.equal(header, "test_length,final_length,constant_error_pct");
const cases = lines.map((line) => {
  const [test_length, final_length, expected] = line.split(",");
  return { test_length: Number(test_length), final_length: Number(final_length), expected };
});

// One browser: the module computes it, and the trial tests see its data in both.
for (const name of browsers.slice(0, 1)) test(`${name}: constant_error_pct is the desktop record's value for every case of the shared table`, async () => {
  assert.ok(cases.length >= 30, `${cases.length} cases`);
  const browser = await openBrowser(1, name);
  const page = await browser.newPage();
  const timeline = await startTrials(
    page,
    cases.map((c) => ({ test_length: c.test_length, start_length: c.final_length, finish_key: "Enter", finish_button_label: null })),
  );
  for (let i = 0; i < cases.length; i++) {
    const canvas = await page.waitForSelector("#baldwin-adjustment-comparison");
    await page.keyboard.press("Enter");
    await page.waitForFunction((c) => !c.isConnected, {}, canvas);
  }
  const data = await trialData(timeline);
  const got = data.map((d) => [d.test_length, d.final_length, d.constant_error_pct]);
  // The number the record's text reads as; null where the record's cell is empty.
  const want = cases.map((c) => [c.test_length, c.final_length, c.expected === "" ? null : Number(c.expected)]);
  await browser.close();
  assert.deepEqual(got, want);
});
