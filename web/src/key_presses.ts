// SPDX-License-Identifier: MIT
// Which keydowns belong to the trial. A key held down across the end of one trial goes on
// sending auto-repeats into the next; those are not the participant's doing in the new
// trial, so a repeat counts only for a key that was pressed while this trial ran.

// jsPsych hands its keyboard callbacks the key and the time, not the event; this capturing
// listener sees each keydown first, so a callback can ask about the event it comes from.
let current: KeyboardEvent | null = null;
let watching = false;

function watch() {
  if (watching) return;
  window.addEventListener("keydown", (event) => { current = event; }, true);
  watching = true;
}

export class KeyPresses {
  private readonly pressed = new Set<string>();

  constructor() {
    watch();
  }

  /**
   * Whether the keydown being handled now is the trial's own: true for a fresh press (or a
   * simulated one), and for an auto-repeat of a key first pressed during the trial.
   */
  own(): boolean {
    const event = current;
    if (event === null) return true;
    const id = event.code || event.key.toLowerCase();
    if (event.repeat && !this.pressed.has(id)) return false;
    this.pressed.add(id);
    return true;
  }
}
