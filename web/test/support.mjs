// SPDX-License-Identifier: MIT
// What the browser tests share: Debian's chromium and firefox-esr driven by puppeteer-core
// over WebDriver BiDi at a given device scale factor, the static server, baldwin-render's
// images to compare with, touch and emulated screens, downloads, and the example's steps.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import puppeteer from "puppeteer-core";
import { PNG } from "pngjs";
import { serve, webRoot } from "../tools/serve.mjs";

const executables = {
  chromium: process.env.CHROMIUM ?? "/usr/bin/chromium",
  firefox: process.env.FIREFOX ?? "/usr/bin/firefox-esr",
};
const renderer = process.env.BALDWIN_RENDER ?? resolve(webRoot, "..", "build", "baldwin-render");
const program = process.env.BALDWIN ?? resolve(dirname(renderer), "baldwin");

/**
 * The desktop program (or `tool`, another program built beside it, such as
 * baldwin-summary) run in a folder of its own that holds `files` (name: text or bytes),
 * without a display: its exit status, standard output and standard error.
 */
export function runBaldwin(args, files = {}, tool = "baldwin") {
  const dir = mkdtempSync(join(tmpdir(), "baldwin-program-"));
  try {
    for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, name), content);
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const executable = tool === "baldwin" ? program : join(dirname(program), tool);
    const { status, stdout, stderr, error } = spawnSync(executable, args, { cwd: dir, env, encoding: "utf8" });
    if (error) throw error;
    return { status, stdout, stderr };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The browsers every test runs in (BROWSERS=chromium, say, for one while working). */
export const browsers = (process.env.BROWSERS ?? "chromium,firefox").split(",");

/**
 * A fresh browser with a fresh profile at a device scale factor, as a display's scaling
 * sets it: chromium's --force-device-scale-factor and firefox's layout.css.devPixelsPerPx
 * change devicePixelContentBoxSize as a real display does, where the test tools' own
 * emulation would change only devicePixelRatio. The window is 1280 x 1000 CSS pixels
 * unless `window` says otherwise. Its pages share one browser context (one localStorage,
 * as the tabs of one browser do) whose downloads go to the folder `downloads`.
 */
export async function openBrowser(scale = 1, name = "chromium", { window = { width: 1280, height: 1000 } } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "baldwin-web-test-"));
  const downloads = join(profile, "downloads");
  mkdirSync(downloads);
  const { server, url } = await serve();
  const common = {
    executablePath: executables[name],
    protocol: "webDriverBiDi",
    headless: true,
    defaultViewport: null,
    userDataDir: join(profile, "profile"),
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
      // a desktop's mouse, which a headless browser lacks: a fine pointer that can hover
      "--blink-settings=primaryHoverType=2,availableHoverTypes=2,primaryPointerType=4,availablePointerTypes=4",
    ],
  } : {
    ...common,
    browser: "firefox",
    args: [`--width=${window.width}`, `--height=${window.height + 85}`],
    extraPrefsFirefox: {
      "layout.css.devPixelsPerPx": String(scale),
      // a desktop's mouse, as above (fine = 2, hover = 4)
      "ui.primaryPointerCapabilities": 6,
      "ui.allPointerCapabilities": 6,
    },
  });
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath: downloads } });
  return {
    name,
    url,
    browser,
    downloads,
    /**
     * A page of the test server at `path`, or of another server at a full URL;
     * `beforeLoad` runs in it before any of its own scripts (to take WebAssembly away, say).
     */
    async newPage(path = "/test/harness.html", { beforeLoad } = {}) {
      const page = await context.newPage();
      const messages = [];
      page.on("console", (m) => messages.push(`${m.type()}: ${m.text()}`));
      page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
      page.messages = messages;
      page.browserName = name;
      if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
      await page.goto(/^https?:/.test(path) ? path : url + path);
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

/**
 * A finger on the centre of the element (a real touch through the browser's input, which
 * the page sees as pointer events of type "touch"); touchEnd lifts it.
 */
export async function touchStart(page, selector) {
  const box = await (await page.waitForSelector(selector)).boundingBox();
  await page.touchscreen.touchStart(box.x + box.width / 2, box.y + box.height / 2);
}

export const touchEnd = (page) => page.touchscreen.touchEnd();

/** A tap: a finger put down on the element and lifted at once. */
export async function tap(page, selector) {
  await touchStart(page, selector);
  await touchEnd(page);
}

// Chromium's DevTools protocol for what WebDriver BiDi cannot do; one session a page,
// since what a session emulates only that session can end.
export const devtools = async (page) => (page.devtools ??= await page.createCDPSession());

/**
 * Changes the page's metrics as the browser can: chromium through its DevTools protocol
 * (which can also emulate a phone: a touch screen, a coarse pointer, the page laid out at
 * its viewport meta's width), firefox through WebDriver BiDi's viewport. `ratio` 0 keeps
 * the device scale factor.
 */
export async function emulate(page, { width = 1280, height = 1000, ratio = 0, mobile = false } = {}) {
  if (page.browserName === "chromium") {
    const cdp = await devtools(page);
    await cdp.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: ratio, mobile });
    if (mobile) await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  } else {
    await page.setViewport({ width, height, ...(ratio ? { deviceScaleFactor: ratio } : {}) });
  }
}

export async function endEmulation(page) {
  if (page.browserName === "chromium") await (await devtools(page)).send("Emulation.clearDeviceMetricsOverride");
  else await page.setViewport(null);
}

/** A pinch zoom to `scale` (chromium only). */
export async function pinch(page, scale) {
  await (await devtools(page)).send("Emulation.setPageScaleFactor", { pageScaleFactor: scale });
}

/**
 * A PNG of the page or a part of it (CSS pixels), within the viewport as it is. In
 * chromium through the DevTools protocol: a screenshot over WebDriver BiDi would end what
 * that protocol emulates.
 */
export async function screenshot(page, clip) {
  if (page.browserName !== "chromium") return page.screenshot({ ...(clip ? { clip } : {}), captureBeyondViewport: false });
  const { data } = await (await devtools(page)).send("Page.captureScreenshot", {
    format: "png",
    ...(clip ? { clip: { ...clip, scale: 1 } } : {}),
  });
  return Buffer.from(data, "base64");
}

const partial = /\.(crdownload|part)$/;

/** The files in the browser's downloads folder now, to tell the next download by. */
export const downloaded = (browser) => new Set(readdirSync(browser.downloads));

/**
 * The first file downloaded since `before` (from downloaded()), once the browser has
 * finished writing it: its name and its text.
 */
export async function nextDownload(browser, before) {
  for (const deadline = Date.now() + 30000; Date.now() < deadline; await sleep(50)) {
    const files = readdirSync(browser.downloads);
    const added = files.filter((f) => !before.has(f) && !partial.test(f));
    if (added.length > 0 && !files.some((f) => partial.test(f))) {
      return { name: added[0], text: readFileSync(join(browser.downloads, added[0]), "utf8") };
    }
  }
  throw new Error(`no download within 30 s: ${readdirSync(browser.downloads)}`);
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

/** The example up to its first trial: the participant ID, the instructions, full screen, the screen measured. */
export async function startExample(page, observer = "p01") {
  await page.waitForSelector("#input-0");
  await page.type("#input-0", observer);
  await page.click("#jspsych-survey-text-next");
  for (let i = 0; i < 3; i++) await page.click("#jspsych-instructions-next");
  await page.click("#jspsych-fullscreen-btn");
  await measureScreen(page);
}

/**
 * The example's screen measure (jsPsych's virtual-chinrest) as a participant goes through
 * it: the card left at its first size, each of the five blind-spot sweeps started and
 * stopped with the space bar, the estimate accepted.
 */
export async function measureScreen(page) {
  await page.waitForSelector("#end_resize_phase");
  await page.click("#end_resize_phase");
  await page.waitForSelector("#svgDiv");
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press(" ");
    await page.keyboard.press(" ");
  }
  await page.waitForSelector("#distance-estimate");
  await page.click("#distance-report #proceed");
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
  await page.waitForFunction((c) => !c.isConnected, {}, canvas);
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
 * is taken at whichever neighbouring whole position matches `expected` best. `capture`
 * takes the screenshot of a clip (CSS pixels, within the viewport as it is: capturing
 * beyond it would lay the page out anew for the screenshot, which the plugin's checks
 * would see).
 */
export async function shownPixels(page, selectors, expected,
  capture = (clip) => page.screenshot({ clip, captureBeyondViewport: false })) {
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
  const png = PNG.sync.read(Buffer.from(await capture(clip)));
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
