// SPDX-License-Identifier: MIT
// Time from a keydown to the changed canvas: the plugin (jsPsych's keyboard listener, the
// WebAssembly drawing, the copy into the canvas) against a page that only puts a ready
// image into a canvas of the same size. Prints medians, their ratio, and the sizes of
// the WebAssembly module and the plugin. Run after `npm run build`: npm run bench.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { openBrowser, startTrials } from "../test/support.mjs";
import { webRoot } from "../tools/serve.mjs";

const presses = Number(process.env.PRESSES ?? 300);

// In the page: the time a keydown's handlers take until the canvas holds the new image
// (from batches of 100 keydowns, as the page's clock is coarse), and the time from a
// keydown until the next animation frame has begun, which paints the changed canvas.
async function measure(page, target) {
  return page.evaluate(async ({ presses, target }) => {
    const element = document.querySelector(target);
    const press = (i) => {
      const key = i % 2 === 0 ? "ArrowUp" : "ArrowDown";
      element.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true }));
    };
    const handled = [];
    const framed = [];
    for (let batch = 0; batch < 10; batch++) {
      await new Promise(requestAnimationFrame);
      const start = performance.now();
      for (let i = 0; i < 100; i++) press(i);
      handled.push((performance.now() - start) / 100);
    }
    for (let i = 0; i < presses; i++) {
      await new Promise(requestAnimationFrame);
      const start = performance.now();
      press(i);
      await new Promise(requestAnimationFrame);
      framed.push(performance.now() - start);
    }
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    return { handled: median(handled), framed: median(framed) };
  }, { presses, target });
}

const browser = await openBrowser(1);
try {
  const pluginPage = await browser.newPage();
  await startTrials(pluginPage, [{ test_length: 60, start_length: 150 }]);
  await pluginPage.waitForSelector("#baldwin-adjustment-comparison");
  const floorPage = await browser.newPage("/bench/floor.html");
  // Alternate, so that both see the same load of a shared machine.
  const plugin = [];
  const floor = [];
  for (let round = 0; round < 3; round++) {
    await pluginPage.bringToFront();
    plugin.push(await measure(pluginPage, "#baldwin-adjustment-comparison"));
    await floorPage.bringToFront();
    floor.push(await measure(floorPage, "#floor"));
  }
  const best = (list, field) => Math.min(...list.map((m) => m[field]));
  const ms = (v) => `${v.toFixed(3)} ms`;
  for (const field of ["handled", "framed"]) {
    const p = best(plugin, field);
    const f = best(floor, field);
    console.log(`keydown -> ${field === "handled" ? "canvas changed (handlers done)" : "next animation frame"}: ` +
      `plugin ${ms(p)}, floor ${ms(f)}, ratio ${(p / f).toFixed(2)}`);
  }
} finally {
  await browser.close();
}

for (const [name, path] of [
  ["WebAssembly module", join(webRoot, "build", "wasm", "baldwin.wasm")],
  ["plugin, browser build (module inside)", join(webRoot, "dist", "index.browser.min.js")],
  ["plugin, ES module (module inside)", join(webRoot, "dist", "index.js")],
]) {
  const bytes = readFileSync(path);
  console.log(`${name}: ${bytes.length} bytes, ${gzipSync(bytes).length} gzipped`);
}
