// SPDX-License-Identifier: MIT
// What the browser tests share: Debian's chromium driven by playwright-core at a given
// device scale factor, the static server, and baldwin-render's images to compare with.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";
import { serve, webRoot } from "../tools/serve.mjs";

const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const renderer = process.env.BALDWIN_RENDER ?? resolve(webRoot, "..", "build", "baldwin-render");

/**
 * A fresh browser profile at a device scale factor. --force-device-scale-factor changes
 * devicePixelContentBoxSize as a real display scaling does; the tool's own emulation
 * (viewport: null turns it off) would change only devicePixelRatio.
 * `phone: { width, height }` makes a touch-screen phone of that viewport instead (coarse
 * pointer, no hover, the page laid out at the phone's width) at the same scale; `headers`
 * go with every answer of the test server.
 */
export async function openBrowser(scale = 1, { phone = null, headers = {} } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "baldwin-web-test-"));
  const { server, url } = await serve(webRoot, 0, headers);
  const screen = phone === null
    ? { viewport: null }
    : { viewport: phone, deviceScaleFactor: scale, hasTouch: true, isMobile: true };
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    ...screen,
    acceptDownloads: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      // a container's small /dev/shm would crash the renderer
      "--disable-dev-shm-usage",
      `--force-device-scale-factor=${scale}`, "--window-size=1280,1000",
    ],
  });
  return {
    url,
    context,
    /** A page of the test server at `path`, or of another server at a full URL. */
    async newPage(path = "/test/harness.html", { beforeLoad = null } = {}) {
      const page = await context.newPage();
      // A script run in the page before any of its own (to take WebAssembly away, say).
      if (beforeLoad !== null) await page.addInitScript(beforeLoad);
      const messages = [];
      page.on("console", (m) => messages.push(`${m.type()}: ${m.text()}`));
      page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
      page.messages = messages;
      await page.goto(/^https?:/.test(path) ? path : url + path);
      return page;
    },
    async close() {
      await context.close();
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

/**
 * A finger on the centre of the element (a real touch through the browser's input, which
 * the page sees as pointer events of type "touch"); touchEnd lifts it.
 */
export async function touchStart(page, selector) {
  const box = await (await page.waitForSelector(selector)).boundingBox();
  page.touch ??= await page.context().newCDPSession(page);
  await page.touch.send("Input.dispatchTouchEvent", {
    type: "touchStart", touchPoints: [{ x: box.x + box.width / 2, y: box.y + box.height / 2 }],
  });
}

export async function touchEnd(page) {
  await page.touch.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

/** A tap: a finger put down on the element and lifted at once. */
export async function tap(page, selector) {
  await touchStart(page, selector);
  await touchEnd(page);
}

/** CSV as the example and jsPsych write it (RFC 4180), as objects by column name. */
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') field += text[++i];
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") {
      row.push(field);
      field = "";
    } else if (c === "\n" || c === "\r") {
      if (c === "\r" && text[i + 1] === "\n") i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
    } else field += c;
  }
  if (field !== "" || row.length > 0) rows.push([...row, field]);
  const [header, ...records] = rows;
  return records.map((r) => Object.fromEntries(header.map((name, i) => [name, r[i]])));
}

/** The example up to its first trial: the participant ID, the instructions, full screen. */
export async function startExample(page, observer = "p01") {
  await page.fill("#input-0", observer);
  await page.click("#jspsych-survey-text-next");
  for (let i = 0; i < 3; i++) await page.click("#jspsych-instructions-next");
  await page.click("#jspsych-fullscreen-btn");
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Waits until `ms` have passed since `since` (a Date.now()): the figures appeared before
 * the test saw them, so this is at least as long after their appearance.
 */
export const waitSince = (since, ms) => sleep(Math.max(0, since + ms - Date.now()));

/** The finish guard's default, which the example keeps. */
export const finishGuardMs = 500;

/**
 * One trial of the example or the harness: `ups` presses of ArrowUp, one of ArrowDown,
 * then, once the finish guard has passed, the finish button; resolves when the trial's
 * page is gone.
 */
export async function adjustAndFinish(page, ups) {
  const canvas = await page.waitForSelector("#baldwin-adjustment-comparison");
  const shown = Date.now();
  for (let i = 0; i < ups; i++) await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowDown");
  await waitSince(shown, finishGuardMs + 20);
  await page.click(".baldwin-adjustment-finish");
  await page.waitForFunction((c) => !c.isConnected, canvas);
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

/**
 * The pixels of the canvases as the screen shows them: one screenshot in device pixels,
 * cut at each canvas's place. A canvas that the browser scaled shows up here as differing
 * pixels, which reading its backing store would not reveal. The browser snaps a canvas
 * at a fractional position to a whole device pixel, rounding its own way, so each canvas
 * is taken at whichever neighbouring whole position matches `expected` best.
 */
export async function shownPixels(page, selectors, expected) {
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
  const png = PNG.sync.read(await page.screenshot({ scale: "device", clip }));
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
