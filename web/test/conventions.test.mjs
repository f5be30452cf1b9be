// SPDX-License-Identifier: MIT
// jsPsych's conventions: the simulation honours simulation_options.data in both modes and
// keeps the record consistent; the citations come from CITATION.cff; the npm package
// carries the licence.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { browsers, openBrowser, startTrials, trialData } from "./support.mjs";
import { webRoot } from "../tools/serve.mjs";

// Each case: the trial's own parameters beside test_length 60 and start_length 30, the
// simulation's data, and what the record must then hold.
const honoured = [
  [{}, { final_length: 70 }, { up_steps: 40, up_key_steps: 40, down_steps: 0, constant_error_px: 10, constant_error_pct: 16.667 }],
  [{}, { constant_error_px: -4 }, { final_length: 56, up_key_steps: 26, constant_error_pct: -6.667 }],
  [{}, { up_steps: 3, down_steps: 1 }, { final_length: 32, up_key_steps: 3, down_key_steps: 1, up_button_steps: 0, constant_error_px: -28 }],
  [{ adjustment_buttons: "show" }, { up_button_steps: 2, up_key_steps: 1, down_steps: 1 },
    { final_length: 32, up_steps: 3, up_button_steps: 2, down_key_steps: 1, adjustment_buttons: true }],
  // What the browser reports is taken as given; so are fields of the experiment's own.
  [{ finish_key: "Enter" },
    { ended_by: "finish_key", up_steps: 0, condition: "A", window_width: 1, pixel_exact: false, pixel_exact_reason: "zoom_changed", hidden_ms: 250 },
    { ended_by: "finish_key", final_length: 30, condition: "A", window_width: 1, pixel_exact: false, pixel_exact_reason: "zoom_changed", hidden_ms: 250 }],
];

// Data that no trial can have: refused with a message, through the same abort as a bad parameter.
const impossible = [
  [{}, { final_length: 70, up_steps: 1 }, "gives final_length 70, but the steps from start_length 30 end at 31"],
  [{}, { final_length: 63, constant_error_pct: 5.5 }, "contradicts the trial: constant_error_pct 5.5 (the trial makes it 5)"],
  [{}, { up_button_steps: 1 }, "the trial shows no adjustment buttons"],
  [{ finish_guard_ms: 500 }, { duration_ms: 100 }, "shorter than finish_guard_ms 500"],
  [{}, { ended_by: "finish_key" }, 'gives ended_by "finish_key", but the trial has no finish key'],
  [{}, { ended_by: "button" }, 'ended_by must be "next_trial" or "finish_key", not "button"'],
];

for (const name of browsers) {
  describe(name, () => {
    let browser;
    before(async () => {
      browser = await openBrowser(1, name);
    });
    after(() => browser?.close());

    test("the simulation honours simulation_options.data and the rest of the record follows, in both modes", async () => {
      const page = await browser.newPage();
      for (const mode of ["data-only", "visual"]) {
        await page.reload();
        const trials = honoured.map(([parameters, data]) => ({
          test_length: 60, start_length: 30, ...parameters, simulation_options: { data: { duration_ms: 600, ...data } },
        }));
        const records = await trialData(await startTrials(page, [...trials, { test_length: 60, start_length: 45 }], mode));
        for (const [i, [, given, expected]] of honoured.entries()) {
          const d = records[i];
          const picked = Object.fromEntries(Object.keys(expected).map((name) => [name, d[name]]));
          assert.deepEqual(picked, expected, `${mode} ${JSON.stringify(given)}`);
          assert.equal(d.final_length, d.start_length + d.up_steps - d.down_steps);
          assert.equal(d.up_steps, d.up_key_steps + d.up_button_steps);
          assert.equal(d.constant_error_px, d.final_length - d.test_length);
          assert.equal(Date.parse(d.ended_at) - Date.parse(d.started_at), d.duration_ms);
          if (mode === "data-only") assert.equal(d.duration_ms, 600);
          else assert.ok(d.duration_ms >= 600, `${d.duration_ms}`);
        }
        // Nothing given: a participant who ends near the test length.
        const d = records[honoured.length];
        assert.ok(Math.abs(d.final_length - 60) <= 5, JSON.stringify(d));
        assert.deepEqual([d.up_steps - d.down_steps, d.up_steps * d.down_steps], [d.final_length - 45, 0]);
        assert.deepEqual([d.pixel_exact, d.pixel_exact_reason, d.hidden_ms], mode === "visual" ? [true, null, 0] : [null, null, null]);
      }
      await page.close();
    });

    test("simulation data that no trial can have are refused with a message", async () => {
      const page = await browser.newPage();
      for (const mode of ["data-only", "visual"]) {
        for (const [parameters, data, message] of impossible) {
          await page.reload();
          const trial = { test_length: 60, start_length: 30, ...parameters, simulation_options: { data } };
          const [d] = await trialData(await startTrials(page, [trial], mode));
          assert.ok(d.error?.includes(message), `${mode} ${JSON.stringify(data)}: ${d.error}`);
        }
      }
      await page.close();
    });

    test("jsPsych.getCitations gives the plugin's and Baldwin's paper from CITATION.cff, without an error", async () => {
      const page = await browser.newPage();
      const [apa, bibtex] = await page.evaluate(() => {
        const jsPsych = initJsPsych();
        return ["apa", "bibtex"].map((format) => jsPsych.getCitations([jsPsychBaldwinAdjustment], format));
      });
      assert.match(apa, /de Leeuw, J\. R\./);  // jsPsych's own
      assert.match(apa, /baldwin-adjustment: a jsPsych plugin for the Baldwin illusion by the method of adjustment \(Version \d+\.\d+\.\d+\)/);
      assert.ok(apa.includes("Baldwin, J. M. (1895). The effect of size-contrast upon judgments of position in the retinal field. " +
        "Psychological Review, 2(3), 244–258."), apa);
      assert.match(bibtex, /@article\{Baldwin1895effect,[^@]*pages = \{244--258\}/);
      assert.match(bibtex, /@article\{Baldwin1895effect,[^@]*volume = \{2\}/);
      assert.deepEqual(page.messages.filter((m) => m.startsWith("error")), []);
      await page.close();
    });
  });
}

test("the npm package carries the licence and CITATION.cff", () => {
  const [pack] = JSON.parse(execFileSync("npm", ["pack", "--dry-run", "--json", "--ignore-scripts"], { cwd: webRoot, encoding: "utf8" }));
  const files = pack.files.map((f) => f.path);
  for (const name of ["LICENSE", "CITATION.cff", "dist/index.js", "dist/session.js"]) assert.ok(files.includes(name), `${name} not in ${files}`);
});
