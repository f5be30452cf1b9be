// SPDX-License-Identifier: MIT
// One figure pixel on one device pixel: the canvas's backing store holds the figure at
// its size in pixels, and its CSS size is that divided by devicePixelRatio. Whether the
// browser really shows it one to one is checked in every frame of the trial, not
// assumed: a zoom, a transform on any ancestor, a pinch or a page too narrow for the
// figures all break it, and the trial's data must say so and why.

/** Sizes the canvas so that each of its pixels should cover one device pixel. */
export function sizeToDevicePixels(canvas: HTMLCanvasElement, width: number, height: number, ratio: number) {
  canvas.width = width;
  canvas.height = height;
  canvas.style.width = `${width / ratio}px`;
  canvas.style.height = `${height / ratio}px`;
}

/**
 * Why the figures are not shown one figure pixel on one device pixel, in the order they
 * are looked for (the first that holds is the one given). README's "Data" explains each.
 */
export const notExactReasons = [
  "pinch_zoom",           // the page is zoomed by a pinch (visualViewport.scale is not 1)
  "zoom_changed",         // devicePixelRatio changed during the trial (browser zoom, another screen)
  "transform",            // a scale, rotation, skew or 3D transform on the canvas or an ancestor
  "fractional_position",  // a translation that moves the figures by part of a device pixel
  "size",                 // the canvas is laid out at another size in device pixels (CSS zoom, a squeezing style)
  "outside_window",       // part of a figure lies outside the window: scrolled away, or the window is too small
  "not_reported",         // the browser does not report device-pixel sizes, and the ratio is fractional
] as const;
export type NotExactReason = (typeof notExactReasons)[number];

const hasDevicePixelBox =
  typeof ResizeObserverEntry !== "undefined" && "devicePixelContentBoxSize" in ResizeObserverEntry.prototype;

// Layout works in fractions of a CSS pixel (1/64 in Chromium): a canvas whose size in
// device pixels comes out this close to whole is shown at that whole size.
const tolerance = 0.1;
const whole = (v: number) => Math.abs(v - Math.round(v)) < 1e-3;

/** The numbers of a CSS length list such as "12px -3.5px" in pixels; percentages of `of`. */
function lengths(text: string, of: number[]): number[] | null {
  const values = text.trim().split(/\s+/).map((part, i) => {
    const match = /^(-?[\d.]+(?:e-?\d+)?)(px|%)?$/.exec(part);
    if (match === null) return NaN;
    const value = Number(match[1]);
    return match[2] === "%" ? (value / 100) * (of[i] ?? 0) : value;
  });
  return values.some(Number.isNaN) ? null : values;
}

/**
 * How the transforms on the canvas and its ancestors move it: null when one of them does
 * more than move it (scales, rotates, skews, 3D), else the sum of their translations in
 * CSS pixels.
 */
function translation(canvas: HTMLCanvasElement): { x: number; y: number } | null {
  let x = 0;
  let y = 0;
  for (let element: Element | null = canvas; element !== null; element = element.parentElement) {
    const style = getComputedStyle(element);
    if (style.transform && style.transform !== "none") {
      const m = new DOMMatrixReadOnly(style.transform);
      if (!m.is2D || m.a !== 1 || m.b !== 0 || m.c !== 0 || m.d !== 1) return null;
      x += m.e;
      y += m.f;
    }
    // The separate transform properties, which `transform` does not include.
    if (style.scale && style.scale !== "none" && lengths(style.scale, [])?.some((v) => v !== 1) !== false) return null;
    if (style.rotate && style.rotate !== "none" && !/^0(deg|rad|turn|grad)?$/.test(style.rotate)) return null;
    if (style.translate && style.translate !== "none") {
      const box = element.getBoundingClientRect();
      const t = lengths(style.translate, [box.width, box.height]);
      if (t === null || (t[2] ?? 0) !== 0) return null;
      x += t[0] ?? 0;
      y += t[1] ?? 0;
    }
  }
  return { x, y };
}

/**
 * Why the canvas, sized for `ratio`, is not shown one to one now, or null when it is.
 * `reported` is the browser's own report of its size in device pixels, where it has one.
 */
export function notExactNow(
  canvas: HTMLCanvasElement,
  ratio: number,
  reported: { width: number; height: number } | null,
): NotExactReason | null {
  const viewport = window.visualViewport;
  if (viewport && Math.abs(viewport.scale - 1) > 1e-6) return "pinch_zoom";
  const now = window.devicePixelRatio || 1;
  if (now !== ratio) return "zoom_changed";
  const moved = translation(canvas);
  if (moved === null) return "transform";
  // The layout itself is snapped to device pixels; a transform's translation is not.
  if (!whole(moved.x * ratio) || !whole(moved.y * ratio)) return "fractional_position";
  const box = canvas.getBoundingClientRect();
  if (
    Math.abs(box.width * ratio - canvas.width) > tolerance ||
    Math.abs(box.height * ratio - canvas.height) > tolerance ||
    (reported !== null && (reported.width !== canvas.width || reported.height !== canvas.height))
  ) {
    return "size";
  }
  // What the window shows, in the coordinates of the box: the visual viewport where the
  // browser has one (a phone's page can be wider than its screen), else the layout's.
  const shown = viewport
    ? { left: viewport.offsetLeft, top: viewport.offsetTop, width: viewport.width, height: viewport.height }
    : { left: 0, top: 0, width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
  const edge = 0.5 / ratio;  // the snapped position may round half a device pixel outwards
  if (
    box.left < shown.left - edge || box.top < shown.top - edge ||
    box.right > shown.left + shown.width + edge || box.bottom > shown.top + shown.height + edge
  ) {
    return "outside_window";
  }
  if (!hasDevicePixelBox && !Number.isInteger(ratio)) return "not_reported";
  return null;
}

export interface DevicePixelWatch {
  /** The canvases' sizes in device pixels as the browser last reported them (null where it does not). */
  deviceSizes(): Array<{ width: number; height: number } | null>;
  /** The first reason seen during the watch, or null when they were one to one throughout. */
  firstReason(): NotExactReason | null;
  /** Looks once more now (at the end of the trial, so that its last state counts too). */
  check(): void;
  stop(): void;
}

/**
 * Watches the canvases for the whole trial, in every animation frame and whenever the
 * browser reports a new size in device pixels, and tells `changed` each time the state
 * changes (first with the state at the start, before the first frame is painted).
 */
export function watchDevicePixels(
  canvases: HTMLCanvasElement[],
  ratio: number,
  changed: (reason: NotExactReason | null) => void,
): DevicePixelWatch {
  const sizes: Array<{ width: number; height: number } | null> = canvases.map(() => null);
  let current: NotExactReason | null | undefined;
  let first: NotExactReason | null = null;
  let stopped = false;
  const check = () => {
    if (stopped) return;
    let reason: NotExactReason | null = null;
    for (const [i, canvas] of canvases.entries()) {
      reason = notExactNow(canvas, ratio, sizes[i]);
      if (reason !== null) break;
    }
    first ??= reason;
    if (reason !== current) {
      current = reason;
      changed(reason);
    }
  };
  let observer: ResizeObserver | null = null;
  if (hasDevicePixelBox) {
    observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const box = entry.devicePixelContentBoxSize[0];
        sizes[canvases.indexOf(entry.target as HTMLCanvasElement)] = { width: box.inlineSize, height: box.blockSize };
      }
      check();
    });
    for (const canvas of canvases) observer.observe(canvas, { box: "device-pixel-content-box" });
  }
  let frame = 0;
  const everyFrame = () => {
    check();
    frame = requestAnimationFrame(everyFrame);
  };
  check();
  frame = requestAnimationFrame(everyFrame);
  return {
    deviceSizes: () => sizes,
    firstReason: () => first,
    check,
    stop: () => {
      stopped = true;
      cancelAnimationFrame(frame);
      observer?.disconnect();
    },
  };
}
