// SPDX-License-Identifier: MIT
// The example session loses no trial: each is in the journal the moment it ends; a reload
// and a closed and reopened tab go on at the first unfinished trial of the same run; the
// CSV at the end holds every planned trial once, in the run's order. A trial that cannot run
// ends the session with the data so far saved; a browser that cannot run the drawing module
// is told so before the first page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { adjustAndFinish, openBrowser, parseCsv, startExample } from "./support.mjs";

let browser;
before(async () => {
  browser = await openBrowser(1);
});
after(() => browser?.close());

const journalOf = (page) => page.evaluate(() => {
  const key = Object.keys(localStorage).find((k) => k.startsWith("baldwin-journal:"));
  return key === undefined ? null : JSON.parse(localStorage.getItem(key));
});

/** Opens the example, answering the warning before leaving with "leave" and counting it. */
async function openExample(path = "/example/") {
  const page = await browser.newPage(path);
  page.warnings = 0;
  page.on("dialog", (dialog) => {
    if (dialog.type() === "beforeunload") page.warnings++;
    dialog.accept();
  });
  page.requested = [];
  page.on("request", (request) => page.requested.push(new URL(request.url()).pathname));
  return page;
}

async function resumeAt(page, done) {
  const message = await (await page.waitForSelector("#jspsych-fullscreen-btn")).evaluate(() => document.body.innerText);
  assert.ok(message.includes(`全 24 試行のうち ${done} 試行まで終了`) && message.includes(`第 ${done + 1} 試行から続けます`), message);
  await page.click("#jspsych-fullscreen-btn");
}

const ups = (trial) => trial % 4;

test("the example survives a reload at trial 12 and a closed tab at trial 18, and saves 24 rows once each, in order", async () => {
  let page = await openExample();
  await startExample(page, "p01");
  for (let trial = 1; trial <= 11; trial++) await adjustAndFinish(page, ups(trial));
  // In trial 12: two presses that the reload loses with the trial.
  await page.waitForSelector("#baldwin-adjustment-comparison");
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  const journal = await journalOf(page);
  assert.equal(journal.rows.length, 11);
  assert.deepEqual(journal.rows.map((r) => r.trial), Array.from({ length: 11 }, (_, i) => i + 1));
  assert.deepEqual(journal.rows.map((r) => r.up_steps), Array.from({ length: 11 }, (_, i) => ups(i + 1)));

  await page.reload();
  assert.equal(page.warnings, 1, "no warning before leaving an unfinished run");
  await resumeAt(page, 11);
  for (let trial = 12; trial <= 17; trial++) await adjustAndFinish(page, ups(trial));

  await page.waitForSelector("#baldwin-adjustment-comparison");
  await page.close({ runBeforeUnload: true });
  await page.waitForEvent("close");
  page = await openExample();
  await resumeAt(page, 17);
  for (let trial = 18; trial <= 24; trial++) await adjustAndFinish(page, ups(trial));

  const download = page.waitForEvent("download");
  await page.click("button:has-text('結果を保存して終了')");
  const saved = await download;
  const rows = parseCsv(readFileSync(await saved.path(), "utf8"));
  assert.equal(rows.length, 24);
  assert.deepEqual(rows.map((r) => r.trial), Array.from({ length: 24 }, (_, i) => String(i + 1)));
  // The run's own order, drawn from its seed when it began and kept through both breaks.
  const conditions = (list) => list.map((r) => `${r.shape} ${r.figure_size} ${r.start_length} ${r.test_length}`);
  assert.deepEqual(conditions(rows), conditions(journal.order));
  for (const [i, r] of rows.entries()) {
    assert.deepEqual([r.observer, r.run_id, r.seed, r.session], ["p01", journal.run_id, String(journal.seed), journal.started_at]);
    assert.deepEqual([r.up_steps, r.down_steps, r.ended_by, r.pixel_exact], [String(ups(i + 1)), "1", "button", "true"]);
    assert.equal(Number(r.final_length), Number(r.start_length) + ups(i + 1) - 1);
  }
  // Every combination twice; the order is shuffled (by chance in design order once in about 10^20).
  const design = [];
  for (const start of ["30", "150"]) for (const size of ["40", "80", "120"]) for (const shape of ["square", "circle"]) design.push(`${shape} ${size} ${start} 60`);
  assert.deepEqual([...conditions(rows)].sort(), [...design, ...design].sort());
  assert.notDeepEqual(conditions(rows), [...design, ...design]);

  const closing = await page.textContent("body");
  assert.ok(closing.includes(`結果をファイル ${saved.suggestedFilename()} としてダウンロードしました。このウィンドウを閉じてかまいません。`), closing);
  assert.match(saved.suggestedFilename(), /^baldwin_p01_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.csv$/);
  assert.equal(await journalOf(page), null, "the journal outlived the saved data");
  assert.ok(!page.requested.some((path) => path.endsWith("jatos.js")), "jatos.js requested outside JATOS");
  assert.deepEqual(page.messages.filter((m) => m.startsWith("pageerror") || m.startsWith("error")), []);
  await page.close();
});

test("a bad parameter in a later trial ends the session with the trials so far saved and a message in Japanese", async () => {
  const page = await openExample();
  await startExample(page, "p02");
  // The run's third trial made impossible, as a faulty design would make it.
  await page.evaluate(() => {
    const key = Object.keys(localStorage).find((k) => k.startsWith("baldwin-journal:"));
    const run = JSON.parse(localStorage.getItem(key));
    run.order[2].shape = "triangle";
    localStorage.setItem(key, JSON.stringify(run));
  });
  await page.reload();
  await resumeAt(page, 0);
  const download = page.waitForEvent("download");
  for (let trial = 1; trial <= 2; trial++) await adjustAndFinish(page, 1);
  const saved = await download;
  const rows = parseCsv(readFileSync(await saved.path(), "utf8"));
  assert.deepEqual(rows.map((r) => [r.trial, r.up_steps, r.error]), [
    ["1", "1", ""], ["2", "1", ""], ["3", "", 'baldwin-adjustment: shape must be "square" or "circle", not "triangle".'],
  ]);
  await page.waitForFunction(() => document.body.innerText.includes("このウィンドウを閉じてかまいません"));
  const closing = await page.textContent("body");
  assert.ok(closing.includes("問題が起きたため、実験を途中で終了しました") && closing.includes("ここまでの結果（2 試行）を保存しました"), closing);
  assert.ok(closing.includes('shape must be "square" or "circle"'), closing);
  assert.equal(await journalOf(page), null);
  await page.close();
});

// A browser that cannot run the drawing module: told before the ID page, not at the first trial.
const noModule = [
  ["WebAssembly switched off", { beforeLoad: () => { delete window.WebAssembly; } }, {}],
  ["a Content-Security-Policy without 'wasm-unsafe-eval'", {}, { "Content-Security-Policy": "script-src 'self'" }],
];

test("a drawing module that cannot load is reported in Japanese before the first page", async () => {
  for (const [name, options, headers] of noModule) {
    const own = Object.keys(headers).length > 0 ? await openBrowser(1, { headers }) : browser;
    const page = await own.newPage("/example/", options);
    await page.waitForFunction(() => document.body.innerText.includes("このブラウザではこの実験を行うことができません"));
    assert.equal(await page.$("#input-0"), null, `${name}: the ID page was shown`);
    assert.ok(page.messages.some((m) => m.startsWith("error: baldwin-adjustment: the drawing module could not be loaded")), `${name}: ${page.messages}`);
    await page.close();
    if (own !== browser) await own.close();
  }
});
