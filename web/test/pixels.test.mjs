// SPDX-License-Identifier: MIT
// The figures on screen equal baldwin-render's images pixel for pixel, at the device scale
// factors of common displays, and the trial's data say whether they could. The figures'
// pixels per millimetre are the CSS pixels' times the scale, and their angles follow.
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

// The first trial's screen: 3.7795 CSS pixels per mm (96 per inch), 570 mm away. By scale:
// the figures' pixels per mm and the angles of the test line (61 pixels) and the figure (80).
const viewing = { px_per_mm: 3.7795, viewing_distance_mm: 570 };
const angles = { 1: [3.7795, 1.622, 2.127], 1.25: [4.7244, 1.298, 1.702], 2: [7.559, 0.811, 1.064] };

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
      Object.assign(trials[0], viewing);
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
      const [first] = data;
      assert.deepEqual([first.px_per_mm, first.test_length_deg, first.figure_size_deg, first.screen_size_source, first.viewing_distance_mm],
        [...angles[scale], "given", 570]);
      // The screen in millimetres is the same at every scale, within the rounding of the
      // pitch and of the screen's width to whole CSS pixels (which the browser reports).
      const tolerance = 0.5 / viewing.px_per_mm + 0.01;
      assert.ok(Math.abs(first.screen_width_mm - first.screen_width / viewing.px_per_mm) < tolerance, `${first.screen_width_mm} mm`);
      assert.equal(data[1].px_per_mm, null);
    });
  });
}
