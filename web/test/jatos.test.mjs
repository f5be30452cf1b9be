// SPDX-License-Identifier: MIT
// Inside JATOS (a page under /publix/) the example loads jatos.js itself and appends each
// trial to the study result as one line of JSON the moment it ends. JATOS is stood in for
// by a jatos.js that keeps what it is given.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { adjustAndFinish, openBrowser, startExample } from "./support.mjs";
import { serve, webRoot } from "../tools/serve.mjs";

const component = "/publix/3f2a/9c1b/";
let root;
let jatosServer;
let browser;

before(async () => {
  root = mkdtempSync(join(tmpdir(), "baldwin-jatos-"));
  const folder = join(root, component);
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
  jatosServer = await serve(root);
  browser = await openBrowser(1);
});
after(async () => {
  await browser?.close();
  jatosServer?.server.close();
  rmSync(root, { recursive: true, force: true });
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
