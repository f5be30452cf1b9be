// SPDX-License-Identifier: MIT
// Saving as you go to the lab's own server: the example's save.php under PHP's built-in
// server. Each trial is appended once, a request sent again is not written twice, a server
// that goes away for a while loses nothing, and no request can name the file.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { adjustAndFinish, openBrowser, parseCsv, sleep, startExample } from "./support.mjs";
import { webRoot } from "../tools/serve.mjs";

const example = join(webRoot, "example");
let root;
let data;
let port;
let php = null;
let browser;

const freePort = () => new Promise((resolve) => {
  const server = createServer().listen(0, "127.0.0.1", () => {
    const { port: free } = server.address();
    server.close(() => resolve(free));
  });
});

/** PHP's built-in server on the example with save.php switched on; resolves once it answers. */
async function startPhp() {
  php = spawn("php", ["-S", `127.0.0.1:${port}`, "-t", root], {
    // several workers: one would serve a kept-alive connection and make the next wait
    env: { ...process.env, BALDWIN_DATA_DIR: data, PHP_CLI_SERVER_WORKERS: "4" }, stdio: "ignore",
    detached: true,  // its own process group, so that stopping it stops its workers too
  });
  for (let i = 0; i < 100; i++) {
    try {
      await fetch(`http://127.0.0.1:${port}/index.html`);
      return;
    } catch {
      await sleep(50);
    }
  }
  throw new Error("php -S did not start");
}

async function stopPhp() {
  const exited = new Promise((resolve) => php.once("exit", resolve));
  process.kill(-php.pid);
  await exited;
  php = null;
  // The workers go with their parent; the port is free once nothing answers.
  for (let i = 0; i < 100; i++) {
    try {
      await fetch(`http://127.0.0.1:${port}/index.html`);
      await sleep(50);
    } catch {
      return;
    }
  }
  throw new Error("php -S went on answering");
}

before(async () => {
  root = mkdtempSync(join(tmpdir(), "baldwin-php-root-"));
  data = mkdtempSync(join(tmpdir(), "baldwin-php-data-"));
  for (const name of ["lib", "experiment.js", "plan.csv", "save.php"]) symlinkSync(join(example, name), join(root, name));
  const page = readFileSync(join(example, "index.html"), "utf8");
  assert.ok(page.includes('<script src="experiment.js"></script>'));
  writeFileSync(join(root, "index.html"), page.replace('<script src="experiment.js">', '<script src="experiment.js" data-save-url="save.php">'));
  port = await freePort();
  await startPhp();
  browser = await openBrowser(1, "chromium");
});
after(async () => {
  if (php !== null) await stopPhp();
  await browser?.close();
  rmSync(root, { recursive: true, force: true });
  rmSync(data, { recursive: true, force: true });
});

const post = (body) => fetch(`http://127.0.0.1:${port}/save.php`, {
  method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
});
const run = "00112233445566ff";
const row = (trial, extra = {}) => ({ trial, run_id: run, observer: 'p,"1', final_length: 30 + trial, constant_error_pct: -45, pixel_exact: true, note: null, ...extra });

// Requests straight to save.php: what it writes, what it refuses and why.
const requests = [
  [{ run, trial: 1, row: row(1) }, 200, { saved: true }],
  [{ run, trial: 1, row: row(1) }, 200, { saved: false, reason: "this trial is already saved" }],
  [{ run, trial: 2, row: row(2, { constant_error_pct: 0.313, error: "stopped" }) }, 200, { saved: true }],
  [{ run: "../../escape", trial: 3, row: row(3) }, 400, { error: "run must be 16 hexadecimal digits" }],
  [{ run: "0011223344556677", trial: 3, row: row(3) }, 400, { error: "the row's trial and run_id must be the request's" }],
  [{ run, trial: 3, row: row(3, { "../x": 1 }) }, 400, { error: "a column name may hold only letters, digits and _" }],
  [{ run, trial: 0, row: row(0) }, 400, { error: "trial must be a whole number from 1 to 100000" }],
];

test("save.php appends each trial once, widens the file for a new column and refuses what could name a file", async () => {
  for (const [body, status, answer] of requests) {
    const response = await post(body);
    assert.deepEqual([response.status, await response.json()], [status, answer], JSON.stringify(body));
  }
  assert.equal((await fetch(`http://127.0.0.1:${port}/save.php`)).status, 405);
  assert.deepEqual(readdirSync(data).sort(), [`baldwin_${run}.csv`, `baldwin_${run}.csv.lock`]);
  const rows = parseCsv(readFileSync(join(data, `baldwin_${run}.csv`), "utf8"));
  assert.deepEqual(rows, [
    { trial: "1", run_id: run, observer: 'p,"1', final_length: "31", constant_error_pct: "-45.000", pixel_exact: "true", note: "", error: "" },
    { trial: "2", run_id: run, observer: 'p,"1', final_length: "32", constant_error_pct: "0.313", pixel_exact: "true", note: "", error: "stopped" },
  ]);
});

describe("chromium only (the session is the same script in firefox; its long runs are kept to one browser)", () => {
  test("the example saves every trial on the server as it ends, through a server that goes away for a while", async () => {
    const page = await browser.newPage(`http://127.0.0.1:${port}/index.html`);
    page.on("dialog", (dialog) => dialog.accept());
    await startExample(page, "p03");
    for (let trial = 1; trial <= 4; trial++) await adjustAndFinish(page, trial % 3);
    const journal = await page.evaluate(() => JSON.parse(Object.entries(localStorage).find(([k]) => k.startsWith("baldwin-journal:"))[1]));
    const file = join(data, `baldwin_${journal.run_id}.csv`);
    const saved = () => (existsSync(file) ? parseCsv(readFileSync(file, "utf8")) : []);
    await page.waitForFunction(() => {
      const run = JSON.parse(Object.entries(localStorage).find(([k]) => k.startsWith("baldwin-journal:"))[1]);
      return run.sent === 4;
    });
    assert.equal(saved().length, 4);

    await stopPhp();
    await adjustAndFinish(page, 5 % 3);  // its row cannot be sent now; the journal keeps it
    assert.equal(saved().length, 4);
    await startPhp();
    for (let trial = 6; trial <= 24; trial++) await adjustAndFinish(page, trial % 3);
    await page.click("button::-p-text(結果を保存して終了)");
    await page.waitForFunction(() => document.body.innerText.includes("結果は保存されました。このウィンドウを閉じてかまいません。"));

    const rows = saved();
    assert.deepEqual(rows.map((r) => r.trial), Array.from({ length: 24 }, (_, i) => String(i + 1)));
    assert.deepEqual(rows.map((r) => Number(r.up_steps)), Array.from({ length: 24 }, (_, i) => (i + 1) % 3));
    assert.ok(rows.every((r) => r.run_id === journal.run_id && r.observer === "p03"));
    assert.ok(page.messages.some((m) => m.includes("row 5: the server could not be reached")), page.messages.join("\n"));
    assert.equal(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("baldwin-journal:")).length), 0);
    await page.close();
  });
});
