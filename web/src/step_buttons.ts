// SPDX-License-Identifier: MIT
// The on-screen adjustment buttons for touch screens, pens and mice: one step when pressed,
// then, while still held, steps at a steady rate, as a spin box's arrows do. Pointer events
// serve mouse, touch and pen alike; the button never takes the keyboard focus, so the
// arrow keys keep working beside it. A disabled button neither steps nor goes on repeating:
// a hold that began before it was disabled ends there, even if its release never comes.

/** Held this long, a button starts repeating (milliseconds). */
export const repeatDelayMs = 400;
/** Then one step every so many milliseconds while it is held. */
export const repeatIntervalMs = 50;

type Timer = (callback: () => void, delay: number) => number;

/**
 * Makes `button` call `step` on each press and repeatedly while held. `setTimer` is
 * jsPsych's, so that the trial's end (or the experiment's abort) also ends any repeat.
 */
export function stepOnPress(button: HTMLButtonElement, step: () => void, setTimer: Timer) {
  let pointer: number | null = null;
  let timer = 0;
  const repeat = (delay: number) => {
    timer = setTimer(() => {
      if (pointer === null || !button.isConnected || button.disabled) {
        pointer = null;
        return;
      }
      step();
      repeat(repeatIntervalMs);
    }, delay);
  };
  const release = (event: PointerEvent) => {
    if (event.pointerId !== pointer) return;
    pointer = null;
    window.clearTimeout(timer);
  };
  button.addEventListener("pointerdown", (event) => {
    // Only the primary button of a mouse; a touch or a pen's tip reports 0 too.
    if (event.button !== 0 || pointer !== null || button.disabled) return;
    event.preventDefault();  // no focus, no text selection, no emulated mouse events
    pointer = event.pointerId;
    step();
    repeat(repeatDelayMs);
  });
  for (const type of ["pointerup", "pointercancel", "pointerleave", "lostpointercapture"] as const) {
    button.addEventListener(type, release);
  }
  // A long press on a touch screen would open a menu.
  button.addEventListener("contextmenu", (event) => event.preventDefault());
}

/**
 * Whether the page should show the buttons by itself: the primary pointer is coarse (a
 * finger) or nothing can hover, as on phones and tablets, which have no arrow keys.
 */
export function noKeyboardLikely(): boolean {
  const matches = (query: string) => typeof window.matchMedia === "function" && window.matchMedia(query).matches;
  return matches("(pointer: coarse)") || matches("(any-hover: none)");
}
