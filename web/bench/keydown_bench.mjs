// SPDX-License-Identifier: MIT
// Time from a keydown to the changed canvas: the plugin (jsPsych's keyboard listener, the
// WebAssembly drawing of what changed, the copy into the canvas) against a page that only
// puts a whole ready image into a canvas of the same size, at 400 x 400 and 2048 x 2048
// pixels. Prints the times, their ratio, and the sizes of the WebAssembly module and the
// plugin. Run after `npm run build`: npm run bench (BROWSERS=firefox for the other browser).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { browsers, openBrowser, startTrials } from "../test/support.mjs";
import { webRoot } from "../tools/serve.mjs";

// In the page: the time a keydown's handlers take until the canvas holds the new image,
// the median of batches of 100 keydowns (the page's clock is coarse).
async function measure(page, target) {
  return page.evaluate(async (target) => {
    const element = document.querySelector(target);
    const press = (i) => {
      const key = i % 2 === 0 ? "ArrowUp" : "ArrowDown";
      element.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true }));
    };
    const handled = [];
    for (let batch = 0; batch < 10; batch++) {
      await new Promise(requestAnimationFrame);
      const start = performance.now();
      for (let i = 0; i < 100; i++) press(i);
      handled.push((performance.now() - start) / 100);
    }
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    return median(handled);
  }, target);
}

for (const name of browsers) {
  const browser = await openBrowser(1, name);
  try {
    for (const size of [400, 2048]) {
      const pluginPage = await browser.newPage();
      await startTrials(pluginPage, [{ test_length: 60, start_length: 150, image_width: size, image_height: size }]);
      await pluginPage.waitForSelector("#baldwin-adjustment-comparison");
      const floorPage = await browser.newPage(`/bench/floor.html?size=${size}`);
      // Alternate, so that both see the same load of a shared machine.
      const plugin = [];
      const floor = [];
      for (let round = 0; round < 3; round++) {
        await pluginPage.bringToFront();
        plugin.push(await measure(pluginPage, "#baldwin-adjustment-comparison"));
        await floorPage.bringToFront();
        floor.push(await measure(floorPage, "#floor"));
      }
      const p = Math.min(...plugin);
      const f = Math.min(...floor);
      console.log(`${name} ${size}x${size}: keydown -> canvas changed: plugin ${p.toFixed(3)} ms, ` +
        `floor (putImageData of the whole image) ${f.toFixed(3)} ms, ratio ${(p / f).toFixed(2)}`);
      await pluginPage.close();
      await floorPage.close();
    }
  } finally {
    await browser.close();
  }
}

for (const [name, path] of [
  ["WebAssembly module", join(webRoot, "build", "wasm", "baldwin.wasm")],
  ["plugin, browser build (module inside)", join(webRoot, "dist", "index.browser.min.js")],
  ["plugin, ES module (module inside)", join(webRoot, "dist", "index.js")],
]) {
  const bytes = readFileSync(path);
  console.log(`${name}: ${bytes.length} bytes, ${gzipSync(bytes).length} gzipped`);
}
