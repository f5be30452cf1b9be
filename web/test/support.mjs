// SPDX-License-Identifier: MIT
// What the browser tests share: Debian's chromium and firefox-esr driven by puppeteer-core
// over WebDriver BiDi at a given device scale factor, the static server, and
// baldwin-render's images to compare with.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { PNG } from "pngjs";
import { serve, webRoot } from "../tools/serve.mjs";

const executables = {
  chromium: process.env.CHROMIUM ?? "/usr/bin/chromium",
  firefox: process.env.FIREFOX ?? "/usr/bin/firefox-esr",
};
const renderer = process.env.BALDWIN_RENDER ?? resolve(webRoot, "..", "build", "baldwin-render");

/** The browsers every test runs in (BROWSERS=chromium, say, for one while working). */
export const browsers = (process.env.BROWSERS ?? "chromium,firefox").split(",");

/**
 * A fresh browser with a fresh profile at a device scale factor, as a display's scaling
 * sets it: chromium's --force-device-scale-factor and firefox's layout.css.devPixelsPerPx
 * change devicePixelContentBoxSize as a real display does, where the test tools' own
 * emulation would change only devicePixelRatio. The window is 1280 x 1000 CSS pixels
 * unless `window` says otherwise.
 */
export async function openBrowser(scale = 1, name = "chromium", { window = { width: 1280, height: 1000 } } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "baldwin-web-test-"));
  const { server, url } = await serve();
  const common = {
    executablePath: executables[name],
    protocol: "webDriverBiDi",
    headless: true,
    defaultViewport: null,
    userDataDir: profile,
  };
  const browser = await puppeteer.launch(name === "chromium" ? {
    ...common,
    browser: "chrome",
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      // a container's small /dev/shm would crash the renderer
      "--disable-dev-shm-usage",
      `--force-device-scale-factor=${scale}`,
      `--window-size=${window.width},${window.height + 85}`,
      // the screen that full screen fills (800 x 600 unless said)
      "--screen-info={1600x1200}",
    ],
  } : {
    ...common,
    browser: "firefox",
    args: [`--width=${window.width}`, `--height=${window.height + 85}`],
    extraPrefsFirefox: { "layout.css.devPixelsPerPx": String(scale) },
  });
  return {
    name,
    url,
    browser,
    async newPage(path = "/test/harness.html", { beforeLoad } = {}) {
      const page = await browser.newPage();
      const messages = [];
      page.on("console", (m) => messages.push(`${m.type()}: ${m.text()}`));
      page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
      page.messages = messages;
      if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
      await page.goto(url + path);
      return page;
    },
    async close() {
      await browser.close();
      server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Starts a timeline of baldwin-adjustment trials (or simulates it, in jsPsych's "visual"
 * or "data-only" mode) without waiting for it; returns its data promise's handle.
 */
export async function startTrials(page, trials, simulation) {
  return page.evaluateHandle(([t, s]) => ({ done: window.runTrials(t, s) }), [trials, simulation]);
}

/** The data of the timeline started by startTrials, once it has ended. */
export async function trialData(handle) {
  return handle.evaluate((h) => h.done);
}

/** An image as rows of 0xRRGGBB numbers. */
export class Image {
  constructor(width, height, rgb) {
    Object.assign(this, { width, height, rgb });
  }
  at(x, y) {
    return this.rgb[y * this.width + x];
  }
  differingPixels(other) {
    let count = 0;
    for (let i = 0; i < this.rgb.length; i++) if (this.rgb[i] !== other.rgb[i]) count++;
    return count;
  }
  /** Where two images of one size first differ, as "(x, y): #rrggbb vs #rrggbb", or null. */
  difference(other) {
    if (other.width !== this.width || other.height !== this.height) {
      return `size ${this.width}x${this.height} vs ${other.width}x${other.height}`;
    }
    let count = 0;
    let first = null;
    for (let i = 0; i < this.rgb.length; i++) {
      if (this.rgb[i] !== other.rgb[i]) {
        count++;
        first ??= i;
      }
    }
    if (count === 0) return null;
    const hex = (v) => `#${v.toString(16).padStart(6, "0")}`;
    const x = first % this.width;
    const y = Math.floor(first / this.width);
    return `${count} pixels differ, first at (${x}, ${y}): ${hex(this.rgb[first])} vs ${hex(other.rgb[first])}`;
  }
}

function readBmp(bytes) {
  const offset = bytes.readUInt32LE(10);
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  if (bytes.readUInt16LE(28) !== 24) throw new Error("not a 24-bit BMP");
  const stride = Math.ceil((width * 3) / 4) * 4;
  const rgb = new Uint32Array(width * height);
  for (let y = 0; y < height; y++) {
    const row = offset + (height - 1 - y) * stride;  // rows bottom-up
    for (let x = 0; x < width; x++) {
      const p = row + x * 3;
      rgb[y * width + x] = (bytes[p + 2] << 16) | (bytes[p + 1] << 8) | bytes[p];
    }
  }
  return new Image(width, height, rgb);
}

/** What baldwin-render draws for the test or comparison stimulus. */
export function rendered(stimulus, { length, size, shape, width = 400, height = 400 }) {
  const dir = mkdtempSync(join(tmpdir(), "baldwin-render-"));
  try {
    const file = join(dir, "image.bmp");
    execFileSync(renderer, [
      "--stimulus", stimulus, "--length", String(length), "--size", String(size), "--shape", shape,
      "--width", String(width), "--height", String(height), "-o", file,
    ]);
    return readBmp(readFileSync(file));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Within the viewport as it is: capturing beyond it would lay the page out anew for the
// screenshot, which the plugin's checks would see.
const defaultScreenshot = (page) => (clip) => page.screenshot({ clip, captureBeyondViewport: false });

/**
 * The pixels of the canvases as the screen shows them: one screenshot in device pixels,
 * cut at each canvas's place. A canvas that the browser scaled shows up here as differing
 * pixels, which reading its backing store would not reveal. The browser snaps a canvas
 * at a fractional position to a whole device pixel, rounding its own way, so each canvas
 * is taken at whichever neighbouring whole position matches `expected` best.
 */
export async function shownPixels(page, selectors, expected, screenshot = defaultScreenshot(page)) {
  const boxes = await page.evaluate((list) => list.map((s) => {
    const c = document.querySelector(s);
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, right: r.right, bottom: r.bottom, width: c.width, height: c.height };
  }), selectors);
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  const clip = {
    x: Math.floor(Math.min(...boxes.map((b) => b.x))) - 2,
    y: Math.floor(Math.min(...boxes.map((b) => b.y))) - 2,
  };
  clip.width = Math.ceil(Math.max(...boxes.map((b) => b.right))) + 2 - clip.x;
  clip.height = Math.ceil(Math.max(...boxes.map((b) => b.bottom))) + 2 - clip.y;
  const png = PNG.sync.read(Buffer.from(await screenshot(clip)));
  const cut = (left, top, width, height) => {
    const rgb = new Uint32Array(width * height);
    for (let row = 0; row < height; row++) {
      for (let col = 0; col < width; col++) {
        const x = left + col;
        const y = top + row;
        const p = (y * png.width + x) * 4;
        rgb[row * width + col] =
          x < 0 || y < 0 || x >= png.width || y >= png.height ? -1 : (png.data[p] << 16) | (png.data[p + 1] << 8) | png.data[p + 2];
      }
    }
    return new Image(width, height, rgb);
  };
  return boxes.map((b, i) => {
    const x = (b.x - clip.x) * ratio;
    const y = (b.y - clip.y) * ratio;
    let best = null;
    for (const left of new Set([Math.floor(x), Math.ceil(x)])) {
      for (const top of new Set([Math.floor(y), Math.ceil(y)])) {
        const image = cut(left, top, b.width, b.height);
        const count = image.differingPixels(expected[i]);
        if (best === null || count < best.count) best = { image, count };
      }
    }
    return best.image;
  });
}

/** The canvas's own pixels (its backing store), passed out as a PNG. */
export async function canvasPixels(page, selector) {
  const url = await page.$eval(selector, (c) => c.toDataURL("image/png"));
  const png = PNG.sync.read(Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
  const rgb = new Uint32Array(png.width * png.height);
  for (let i = 0; i < rgb.length; i++) rgb[i] = (png.data[i * 4] << 16) | (png.data[i * 4 + 1] << 8) | png.data[i * 4 + 2];
  return new Image(png.width, png.height, rgb);
}
