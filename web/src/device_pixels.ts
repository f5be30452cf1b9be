// SPDX-License-Identifier: MIT
// One figure pixel on one device pixel: the canvas's backing store holds the figure at
// its size in pixels, and its CSS size is that divided by devicePixelRatio. Whether the
// browser really maps the two one to one is watched, not assumed.

/** Sizes the canvas so that each of its pixels should cover one device pixel. */
export function sizeToDevicePixels(canvas: HTMLCanvasElement, width: number, height: number, ratio: number) {
  canvas.width = width;
  canvas.height = height;
  canvas.style.width = `${width / ratio}px`;
  canvas.style.height = `${height / ratio}px`;
}

export interface DevicePixelWatch {
  /** The canvases' sizes in device pixels as the browser last laid them out (null where it cannot tell). */
  deviceSizes(): Array<{ width: number; height: number } | null>;
  /** False once any canvas was laid out on other than one device pixel per canvas pixel. */
  exact(): boolean;
  stop(): void;
}

const hasDevicePixelBox =
  typeof ResizeObserverEntry !== "undefined" && "devicePixelContentBoxSize" in ResizeObserverEntry.prototype;

/**
 * Watches the canvases for the whole trial: a zoom or a move to another screen in mid-
 * trial changes their size in device pixels, and the trial's data must say so. Where the
 * browser does not report device-pixel sizes, a whole-number devicePixelRatio that
 * divides the size exactly is taken as exact.
 */
export function watchDevicePixels(canvases: HTMLCanvasElement[], ratio: number): DevicePixelWatch {
  const sizes: Array<{ width: number; height: number } | null> = canvases.map(() => null);
  let exact = true;
  if (!hasDevicePixelBox) {
    exact =
      Number.isInteger(ratio) && canvases.every((c) => c.width % ratio === 0 && c.height % ratio === 0);
    return { deviceSizes: () => sizes, exact: () => exact, stop: () => {} };
  }
  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const index = canvases.indexOf(entry.target as HTMLCanvasElement);
      const box = entry.devicePixelContentBoxSize[0];
      const size = { width: box.inlineSize, height: box.blockSize };
      sizes[index] = size;
      const canvas = canvases[index];
      if (size.width !== canvas.width || size.height !== canvas.height) exact = false;
    }
  });
  for (const canvas of canvases) observer.observe(canvas, { box: "device-pixel-content-box" });
  return {
    deviceSizes: () => sizes,
    // Before the first layout has been reported nothing is known yet.
    exact: () => exact && sizes.every((s) => s !== null),
    stop: () => observer.disconnect(),
  };
}
