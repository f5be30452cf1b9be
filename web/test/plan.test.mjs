// SPDX-License-Identifier: MIT
// One plan for both: the browser's module reads a plan file and orders its run exactly as
// the desktop program does. For each case the desktop program's `--list` (run here) and the
// module's list in the page are the same text, byte for byte; a plan the desktop refuses,
// the module refuses with the same message.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { browsers, openBrowser, runBaldwin } from "./support.mjs";
import { webRoot } from "../tools/serve.mjs";

const example = readFileSync(join(webRoot, "example", "plan.csv"));
// Rows of their own start length and repetitions, a Japanese shape name, saved by a
// spreadsheet (a byte-order mark, CRLF line ends).
const ownStarts = "\ufeffshape,figure_size,test_length,start_length,repetitions\r\nsquare,20,60,,3\r\ncircle,140,60,45,\r\n正方形,80,100,0,2\r\n";

// name, file, seed, repetitions, order
const cases = [
  ["plan.csv", example, 7, 2, "random"],
  ["plan.csv", example, 2026, 2, "random"],
  ["own_starts.csv", ownStarts, 4294967295, 2, "random"],
  ["own_starts.csv", ownStarts, 5, 1, "sequential"],
  ["bad_shape.csv", "shape,figure_size,test_length\nsquare,40,60\ntriangle,40,60\n", 7, 1, "random"],
  ["full_width.csv", "shape,figure_size,test_length\ncircle,１２０,60\n", 7, 1, "random"],
  ["too_many.csv", "shape,figure_size,test_length,repetitions\nsquare,40,60,101\n", 7, 1, "random"],
];

for (const name of browsers) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await openBrowser(1, name);
    });
    after(() => browser?.close());

    test("the module's run of a plan is baldwin --list's, and its refusal baldwin's message", async () => {
      const page = await browser.newPage();
      await page.evaluate(() => jsPsychBaldwinAdjustment.loadDrawingModule());
      const outcomes = [];
      for (const [file, content, seed, repetitions, order] of cases) {
        const desktop = runBaldwin(
          ["--plan", file, "--seed", String(seed), "--repetitions", String(repetitions), "--order", order, "--list"],
          { [file]: content },
        );
        const bytes = [...(typeof content === "string" ? Buffer.from(content) : content)];
        const web = await page.evaluate(([f, b, options]) => {
          const run = jsPsychBaldwinAdjustment.planTrials(f, new Uint8Array(b), options);
          return { ...run, trials: run.trials?.length ?? null };
        }, [file, bytes, { seed, repetitions, order }]);
        const what = `${file} seed ${seed} ${order} x${repetitions}`;
        outcomes.push(desktop.status);
        if (desktop.status === 0) {
          assert.ok(desktop.stdout.split("\n").length > 3, `${what}: ${desktop.stdout}`);
          assert.deepEqual([web.refusal, web.list], [null, desktop.stdout], what);
          assert.equal(web.trials, desktop.stdout.trimEnd().split("\n").length - 1, what);
        } else {
          assert.equal(desktop.status, 2, `${what}: ${desktop.stderr}`);
          assert.deepEqual([web.list, `baldwin: ${web.refusal}\n`], [null, desktop.stderr], what);
        }
      }
      assert.deepEqual(outcomes, [0, 0, 0, 0, 2, 2, 2]);
      // Different seeds, different orders: the seed reaches the order.
      const lists = await page.evaluate((b) => [7, 2026].map((seed) =>
        jsPsychBaldwinAdjustment.planTrials("plan.csv", new Uint8Array(b), { seed, repetitions: 2 }).list), [...example]);
      assert.notEqual(lists[0].replaceAll(",7\n", "\n"), lists[1].replaceAll(",2026\n", "\n"));
      await page.close();
    });
  });
}
