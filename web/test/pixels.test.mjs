// SPDX-License-Identifier: MIT
// The figures on screen equal baldwin-render's images pixel for pixel, at the device scale
// factors of common displays, and the trial's data say whether they could.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { browsers, openBrowser, rendered, shownPixels, startTrials, trialData } from "./support.mjs";

// shape, figure_size, test_length, start_length[, image_width, image_height]
const cases = [
  ["square", 80, 60, 30],  // the window's defaults
  ["circle", 80, 60, 150],
  ["square", 81, 61, 0],  // odd size and lengths: the rounding of the halves
  ["circle", 79, 31, -1],  // a comparison with no line pixel
  ["circle", 1, 0, -50],  // the smallest figure; a line drawn leftwards
  ["square", 1000, 300, -5],  // figures larger than the image
  ["circle", -20, 2147483647, -2147483648],  // a negative size; the ends of the 32-bit range
  ["square", 2147483647, 100000, 399],
  ["circle", 120, 150, 30, 401, 333],  // an odd image size: 320.8 CSS pixels at 1.25
];

const parameters = ([shape, figure_size, test_length, start_length, image_width = 400, image_height = 400]) =>
  ({ shape, figure_size, test_length, start_length, image_width, image_height });

for (const [name, scale] of browsers.flatMap((name) => [1, 1.25, 2].map((scale) => [name, scale]))) {
  describe(`${name}, device scale factor ${scale}`, () => {
    let browser;
    let page;
    before(async () => {
      browser = await openBrowser(scale, name);
      page = await browser.newPage();
    });
    after(() => browser?.close());

    test("each figure equals baldwin-render's, and pixel_exact says whether it can", async () => {
      const trials = cases.map(parameters);
      const timeline = await startTrials(page, trials);
      const shown = [];
      for (const p of trials) {
        const canvas = await page.waitForSelector("#baldwin-adjustment-comparison");
        const size = { size: p.figure_size, shape: p.shape, width: p.image_width, height: p.image_height };
        const expected = [
          rendered("test", { ...size, length: p.test_length }),
          rendered("comparison", { ...size, length: p.start_length }),
        ];
        const images = await shownPixels(page, ["#baldwin-adjustment-test", "#baldwin-adjustment-comparison"], expected);
        shown.push(images.map((image, i) => image.difference(expected[i])));
        await page.click(".baldwin-adjustment-finish");
        await page.waitForFunction((c) => !c.isConnected, {}, canvas);
      }
      const data = await trialData(timeline);
      const report = data.map((d, i) => ({
        case: cases[i].join(" "),
        pixel_exact: d.pixel_exact,
        reason: d.pixel_exact_reason,
        test: shown[i][0] ?? "equal",
        comparison: shown[i][1] ?? "equal",
      }));
      console.log(`${name} scale ${scale}:\n${report.map((r) => `  ${r.case}: pixel_exact ${r.pixel_exact} (${r.reason}); test ${r.test}; comparison ${r.comparison}`).join("\n")}`);
      for (const [i, d] of data.entries()) {
        const equal = shown[i].every((difference) => difference === null);
        assert.equal(d.pixel_exact, equal, `${cases[i].join(" ")}: pixel_exact ${d.pixel_exact} (${d.pixel_exact_reason}) but ${shown[i]}`);
        assert.equal(d.pixel_exact_reason === null, d.pixel_exact);
        assert.equal(d.device_pixel_ratio, scale);
        // The sizes the desktop draws at must come out exact at every common scale.
        if (d.image_width === 400) assert.ok(equal, `${cases[i].join(" ")}: ${shown[i]}`);
        if (equal) assert.deepEqual([d.canvas_device_width, d.canvas_device_height], [d.image_width, d.image_height]);
      }
    });
  });
}
