// SPDX-License-Identifier: MIT
// The example session loses no trial: each is in the journal the moment it ends; a reload
// and a closed and reopened tab go on at the first unfinished trial of the same run; the
// CSV at the end holds every planned trial once, in the order that the desktop program lists
// for the run's plan file and seed, written as the desktop record writes its columns (the
// README's snippet reads it beside a desktop record into one frame). A plan that cannot run
// is refused with the desktop's message before the first page. A trial that cannot run
// ends the session with the data so far saved; a browser that cannot run the drawing module
// is told so before the first page. Inside JATOS (a page under /publix/) the example loads
// jatos.js itself and appends each trial to the study result as one line of JSON the moment
// it ends; JATOS is stood in for by a jatos.js that keeps what it is given. The screen is
// measured with virtual-chinrest as a participant does it, except on a phone. The closing page
// shows the participant's statistics of the saved rows per condition and their curve, worked
// out by the module with baldwin-summary's code.
// In chromium only: the session is the same script in either browser, and its long runs
// are kept to one browser so that the tests stay short.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  adjustAndFinish, canvasPixels, downloaded, emulate, measureScreen, nextDownload, openBrowser, parseCsv, runBaldwin, startExample,
} from "./support.mjs";
import { serve, webRoot } from "../tools/serve.mjs";

const component = "/publix/3f2a/9c1b/";
let jatosRoot;
let jatosServer;
let browser;

before(async () => {
  jatosRoot = mkdtempSync(join(tmpdir(), "baldwin-jatos-"));
  const folder = join(jatosRoot, component);
  mkdirSync(folder, { recursive: true });
  for (const name of readdirSync(join(webRoot, "example"))) symlinkSync(join(webRoot, "example", name), join(folder, name));
  writeFileSync(join(folder, "jatos.js"), `
    window.jatos = {
      onLoad(callback) { setTimeout(callback, 0); },
      appendResultData(text) {
        localStorage.setItem("appended", (localStorage.getItem("appended") ?? "") + text);
        return Promise.resolve();
      },
      endStudy(successful, message) { localStorage.setItem("ended", JSON.stringify([successful, message])); },
    };`);
  jatosServer = await serve(jatosRoot);
  browser = await openBrowser(1, "chromium");
});
after(async () => {
  await browser?.close();
  jatosServer?.server.close();
  rmSync(jatosRoot, { recursive: true, force: true });
});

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
  return page;
}

// The paths of what the page has loaded since it was opened.
const loaded = (page) => page.evaluate(() => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname));
const bodyText = (page) => page.evaluate(() => document.body.innerText);

async function resumeAt(page, done) {
  await page.waitForSelector("#jspsych-fullscreen-btn");
  const message = await bodyText(page);
  assert.ok(message.includes(`全 24 試行のうち ${done} 試行まで終了`) && message.includes(`第 ${done + 1} 試行から続けます`), message);
  await page.click("#jspsych-fullscreen-btn");
  await measureScreen(page);
}

const ups = (trial) => trial % 4;

// SCREENSHOTS=dir keeps a picture of the closing page.
const screenshots = process.env.SCREENSHOTS;

const mean = (values) => values.reduce((sum, v) => sum + v, 0) / values.length;
const sd = (values) => Math.sqrt(values.reduce((sum, v) => sum + (v - mean(values)) ** 2, 0) / (values.length - 1));
const shapeNames = { circle: "円", square: "正方形" };

/**
 * The closing page's table worked out from the saved rows: per condition (by shape, size,
 * test length) the trials, PSE, constant error in px and % with SDs, and in degrees from
 * the rows' angles.
 */
function expectedResults(rows) {
  const cells = new Map();
  for (const r of rows) {
    const key = [r.shape, Number(r.figure_size), Number(r.test_length)];
    const cell = cells.get(key.join()) ?? cells.set(key.join(), { key, final: [], px: [], pct: [], deg: [] }).get(key.join());
    cell.final.push(Number(r.final_length));
    cell.px.push(Number(r.final_length) - key[2]);
    cell.pct.push(100 * (Number(r.final_length) - key[2]) / key[2]);
    // In thousandths, as the rows write the angles.
    cell.deg.push((Math.round(Number(r.final_length_deg) * 1000) - Math.round(Number(r.test_length_deg) * 1000)) / 1000);
  }
  const order = (a, b) => a.key[0].localeCompare(b.key[0]) || a.key[1] - b.key[1] || a.key[2] - b.key[2];
  return [...cells.values()].sort(order).map(({ key, final, px, pct, deg }) => [shapeNames[key[0]], String(key[1]), String(key[2]),
    String(final.length), ...[mean(final), mean(px), sd(px), mean(pct), sd(pct)].map((v) => v.toFixed(2)),
    mean(deg).toFixed(3), sd(deg).toFixed(3)]);
}

// Texts for the module's statistics beside baldwin-summary's: a name with a comma, with a
// quote and a line break, jsPsych's "null" for a missing final length, the row of a trial
// that could not run, and a text that holds no trials.
const summaryCases = [
  ["quoted.csv", 'observer,shape,figure_size,test_length,start_length,final_length,ended_by\n' +
    '"Sato, Y",square,40,60,30,55,next_trial\n"Sato, Y",square,40,60,150,70,finish_key\n"Sato, Y",square,40,60,30,null,null\n' +
    '"a ""b""\nc",circle,80,100,150,121,next_trial\n', ["Sato, Y", 'a "b"\nc']],
  ["failed.csv", "observer,shape,figure_size,test_length,start_length,final_length,error\np9,circle,120,60,30,47,\np9,,,,,,shape must be given\n", ["p9"]],
  ["notes.txt", "hello\n", null],
];

// A browser that cannot run the drawing module: told before the ID page, not at the first trial.
const noModule = [
  ["WebAssembly switched off", { beforeLoad: () => { delete window.WebAssembly; } }, {}],
  ["a Content-Security-Policy without 'wasm-unsafe-eval'", {}, { "Content-Security-Policy": "script-src 'self'" }],
];

describe("chromium only (the session is the same script in firefox; its long runs are kept to one browser)", () => {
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
    const closed = new Promise((resolve) => page.once("close", resolve));
    await page.close({ runBeforeUnload: true });
    await closed;
    assert.equal(page.warnings, 2, "no warning before closing the tab of an unfinished run");
    page = await openExample();
    await resumeAt(page, 17);
    for (let trial = 18; trial <= 24; trial++) await adjustAndFinish(page, ups(trial));

    const before = downloaded(browser);
    await page.click("button::-p-text(結果を保存して終了)");
    const saved = await nextDownload(browser, before);
    const rows = parseCsv(saved.text);
    assert.equal(rows.length, 24);
    assert.deepEqual(rows.map((r) => r.trial), Array.from({ length: 24 }, (_, i) => String(i + 1)));
    // The run's own order, drawn from its seed when it began and kept through both breaks:
    // the order the desktop program lists for the plan file and that seed.
    const plan = readFileSync(join(webRoot, "example", "plan.csv"));
    const list = (order) => {
      const run = runBaldwin(["--plan", "plan.csv", "--repetitions", "2", "--seed", String(journal.seed), "--order", order, "--list"], { "plan.csv": plan });
      assert.equal(run.status, 0, run.stderr);
      return parseCsv(run.stdout);
    };
    const planned = list("random");
    const columns = ["plan_position", "plan_repetition", "plan_condition", "shape", "figure_size", "test_length", "start_length", "start_box", "seed"];
    const picked = (r) => columns.map((name) => r[name]);
    assert.equal(planned.length, 24);
    assert.deepEqual(rows.map(picked), planned.map(picked));
    const sha256 = execFileSync("sha256sum", ["-b"], { input: plan, encoding: "utf8" }).split(" ")[0];
    for (const [i, r] of rows.entries()) {
      assert.deepEqual([r.observer, r.run_id, r.seed, r.session], ["p01", journal.run_id, String(journal.seed), journal.started_at]);
      assert.deepEqual([r.plan_file, r.plan_sha256, r.plan_order, r.plan_repetitions, r.plan_trials], ["plan.csv", sha256, "random", "2", "24"]);
      assert.deepEqual([r.up_steps, r.down_steps, r.ended_by], [String(ups(i + 1)), "1", "next_trial"]);
      assert.deepEqual([r.pixel_exact, r.pixel_exact_reason, r.hidden_ms], ["true", "", "0"]);
      assert.equal(Number(r.final_length), Number(r.start_length) + ups(i + 1) - 1);
      // The screen as the example measured it: the card left at 250 CSS pixels for 85.6 mm,
      // 2.92 pixels per mm, on a screen of 1600 x 1200; the angles from the measured distance.
      assert.deepEqual([r.screen_size_source, r.px_per_mm, r.screen_width_mm, r.screen_height_mm],
        ["virtual-chinrest", "2.9200", "547.945", "410.959"]);
      assert.match(r.viewing_distance_mm, /^\d+\.\d\d0$/);
      const angle = (pixels) => 2 * Math.atan(pixels / 2.92 / 2 / Number(r.viewing_distance_mm)) * 180 / Math.PI;
      for (const [column, pixels] of [["test_length_deg", Number(r.test_length) + 1], ["final_length_deg", Number(r.final_length) + 1], ["figure_size_deg", Number(r.figure_size)]]) {
        assert.ok(Math.abs(Number(r[column]) - angle(pixels)) < 0.0006 && /^\d+\.\d{3}$/.test(r[column]), `${column} ${r[column]} vs ${angle(pixels)}`);
      }
    }
    // The last rows' distance is the last measure's.
    const measured = await page.evaluate(() => jsPsych.data.get().filter({ trial_type: "virtual-chinrest" }).values().map((d) => [d.px2mm, d.view_dist_mm]));
    assert.equal(measured.length, 1);
    assert.deepEqual([Number(rows[23].px_per_mm), Number(rows[23].viewing_distance_mm)], measured[0]);
    // Shuffled: not the file's order (which it is by chance once in about 10^20).
    assert.notDeepEqual(rows.map((r) => r.plan_condition), list("sequential").map((r) => r.plan_condition));
    // Read beside a desktop record by the README's snippet.
    const csvFile = join(browser.downloads, saved.name);
    const snippet = spawnSync("/usr/bin/python3", [join(webRoot, "..", "tests", "readme_web_data_test.py"), join(webRoot, "..", "README.md"),
      join(webRoot, "..", "tests", "data", "resumed_record.csv"), csvFile], { encoding: "utf8" });
    assert.equal(snippet.status, 0, `${snippet.stdout}${snippet.stderr}`);

    await page.waitForFunction(() => document.body.innerText.includes("このウィンドウを閉じてかまいません"));
    const closing = await bodyText(page);
    assert.ok(closing.includes(`結果をファイル ${saved.name} としてダウンロードしました。このウィンドウを閉じてかまいません。`), closing);
    // The participant's results: the table is the saved rows' statistics, and the curve is drawn:
    // both shapes' colours (in the legend at least: one line may hide the other) and lines of them.
    const shown = await page.$$eval(".baldwin-example-results tbody tr", (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(shown, expectedResults(rows));
    assert.equal(shown.length, 6);
    const curve = await canvasPixels(page, ".baldwin-example-curve");
    const counts = [0x005abe, 0xd25f00].map((colour) => curve.rgb.filter((p) => p === colour).length);
    assert.ok(counts.every((n) => n > 50) && counts[0] + counts[1] > 1000, `pixels of the shapes' colours in the curve: ${counts}`);
    if (screenshots) writeFileSync(join(screenshots, "web-closing.png"), await page.screenshot({ fullPage: true }));
    // The module's statistics are baldwin-summary's, byte for byte.
    for (const [name, text, observers] of [[saved.name, saved.text, Array(6).fill("p01")], ...summaryCases]) {
      const web = await page.evaluate((csv) => jsPsychBaldwinAdjustment.summarize(csv), text);
      const desktop = runBaldwin([name], { [name]: text }, "baldwin-summary");
      assert.deepEqual(web.observers?.map((r) => r.observer) ?? null, observers, name);
      if (desktop.status === 0) assert.deepEqual([web.problem, web.csv], [null, desktop.stdout], name);
      else assert.equal(`baldwin-summary: ${name}: ${web.problem}\n`, desktop.stderr, name);
    }
    assert.match(saved.name, /^baldwin_p01_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.csv$/);
    assert.equal(await journalOf(page), null, "the journal outlived the saved data");
    assert.ok(!(await loaded(page)).some((path) => path.endsWith("jatos.js")), "jatos.js requested outside JATOS");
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
    const before = downloaded(browser);
    for (let trial = 1; trial <= 2; trial++) await adjustAndFinish(page, 1);
    const rows = parseCsv((await nextDownload(browser, before)).text);
    assert.deepEqual(rows.map((r) => [r.trial, r.up_steps, r.error]), [
      ["1", "1", ""], ["2", "1", ""], ["3", "", 'baldwin-adjustment: shape must be "square" or "circle", not "triangle".'],
    ]);
    await page.waitForFunction(() => document.body.innerText.includes("このウィンドウを閉じてかまいません"));
    const closing = await bodyText(page);
    assert.ok(closing.includes("問題が起きたため、実験を途中で終了しました") && closing.includes("ここまでの結果（2 試行）を保存しました"), closing);
    assert.ok(closing.includes('shape must be "square" or "circle"'), closing);
    assert.equal(await journalOf(page), null);
    await page.close();
  });

  test("a plan that cannot run is refused with the desktop program's message, in Japanese before the first page", async () => {
    const root = mkdtempSync(join(tmpdir(), "baldwin-bad-plan-"));
    for (const name of readdirSync(join(webRoot, "example"))) {
      if (name !== "plan.csv") symlinkSync(join(webRoot, "example", name), join(root, name));
    }
    const bad = "shape,figure_size,test_length\nsquare,40,60\ntriangle,80,60\n";
    writeFileSync(join(root, "plan.csv"), bad);
    const own = await serve(root);
    try {
      const page = await browser.newPage(`${own.url}/index.html`);
      await page.waitForFunction(() => document.body.innerText.includes("実験を開始できませんでした"));
      const desktop = runBaldwin(["--plan", "plan.csv", "--list"], { "plan.csv": bad });
      assert.equal(desktop.status, 2);
      const reason = desktop.stderr.replace(/^baldwin: /, "").trimEnd();
      assert.ok((await bodyText(page)).includes(reason), `${await bodyText(page)}\nvs ${reason}`);
      assert.equal(await page.$("#input-0"), null, "the ID page was shown");
      assert.equal(await journalOf(page), null);
      assert.ok(page.messages.includes(`error: baldwin-example: the plan cannot run: ${reason}`), page.messages.join("\n"));
      await page.close();
    } finally {
      own.server.close();
      rmSync(root, { recursive: true, force: true });
    }
  });

  test("a drawing module that cannot load is reported in Japanese before the first page", async () => {
    for (const [name, options, headers] of noModule) {
      // Headers of their own come from a server of their own.
      const own = Object.keys(headers).length > 0 ? await serve(webRoot, 0, headers) : null;
      const page = await browser.newPage(own === null ? "/example/" : `${own.url}/example/`, options);
      await page.waitForFunction(() => document.body.innerText.includes("このブラウザではこの実験を行うことができません"));
      assert.equal(await page.$("#input-0"), null, `${name}: the ID page was shown`);
      assert.ok(page.messages.some((m) => m.startsWith("error: baldwin-adjustment: the drawing module could not be loaded")), `${name}: ${page.messages}`);
      await page.close();
      own?.server.close();
    }
  });

  test("on a phone the example leaves out the screen measure, which needs a mouse and a space bar", async () => {
    const page = await openExample();
    await emulate(page, { width: 390, height: 844, ratio: 3, mobile: true });
    await page.reload();
    await page.waitForSelector("#input-0");
    await page.type("#input-0", "m01");
    await page.click("#jspsych-survey-text-next");
    for (let i = 0; i < 3; i++) await page.click("#jspsych-instructions-next");
    await page.waitForSelector("#jspsych-fullscreen-btn");
    const message = await bodyText(page);
    assert.ok(message.includes("最初の試行が始まります") && !message.includes("距離を測って"), message);
    await page.click("#jspsych-fullscreen-btn");
    await page.waitForSelector("#baldwin-adjustment-comparison");
    assert.equal(await page.evaluate(() => jsPsych.data.get().filter({ trial_type: "virtual-chinrest" }).count()), 0);
    await page.close();
  });

  test("inside JATOS each trial is appended as one line of JSON as it ends", async () => {
    const page = await browser.newPage(`${jatosServer.url}${component}index.html`);
    await startExample(page, "j01");
    for (let trial = 1; trial <= 3; trial++) await adjustAndFinish(page, trial);
    await page.waitForFunction(() => (localStorage.getItem("appended") ?? "").split("\n").length === 4);
    const lines = (await page.evaluate(() => localStorage.getItem("appended"))).split("\n").slice(0, 3).map((line) => JSON.parse(line));
    assert.deepEqual(lines.map((r) => [r.trial, r.observer, r.up_steps, r.down_steps]), [[1, "j01", 1, 1], [2, "j01", 2, 1], [3, "j01", 3, 1]]);
    assert.equal(new Set(lines.map((r) => r.run_id)).size, 1);
    const loaded = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname));
    assert.ok(loaded.includes(`${component}jatos.js`), loaded.join("\n"));
    await page.close();
  });
});
