// SPDX-License-Identifier: MIT
// How large a trial's figures were on the participant's eye: the screen's pixels per
// millimetre and the viewing distance, given to the trial or measured by an earlier
// virtual-chinrest trial (jsPsych's plugin: a card matched on the screen, the blind spot),
// and what the record's code in the module makes of them: the screen's size in
// millimetres and the angles of the lines and the figure. Nothing is computed here.
import type { DataCollection } from "jspsych";

/** Where the pitch and the distance come from, and what they are (null: not known). */
export interface ViewingSetting {
  /** CSS pixels per millimetre. */
  cssPxPerMm: number | null;
  distanceMm: number | null;
  fromPageMeasure: boolean;
}

const given = (value: unknown) => value !== null && value !== undefined;
// A given value that is no number (jsPsych makes a text given for a number NaN) is refused
// as one that is none, with its warning, not taken as not given.
const number = (value: unknown) => (Number.isNaN(Number(value)) ? Infinity : Number(value));

/**
 * The trial's own `px_per_mm` and `viewing_distance_mm` where either is given; else the
 * last virtual-chinrest trial's `px2mm` (its CSS pixels per millimetre, before any
 * rescaling it made) and `view_dist_mm`; else nothing.
 */
export function viewingSetting(pxPerMm: unknown, distanceMm: unknown, data: DataCollection): ViewingSetting {
  if (given(pxPerMm) || given(distanceMm)) {
    return {
      cssPxPerMm: given(pxPerMm) ? number(pxPerMm) : null,
      distanceMm: given(distanceMm) ? number(distanceMm) : null,
      fromPageMeasure: false,
    };
  }
  const measures = data.filter({ trial_type: "virtual-chinrest" }).values();
  const measured = measures[measures.length - 1];
  if (measured === undefined) return { cssPxPerMm: null, distanceMm: null, fromPageMeasure: false };
  // With resize_units the plugin gives px2mm in the rescaled page's pixels.
  const scale = typeof measured.scale_factor === "number" ? measured.scale_factor : 1;
  return {
    cssPxPerMm: typeof measured.px2mm === "number" ? measured.px2mm * scale : null,
    distanceMm: typeof measured.view_dist_mm === "number" ? measured.view_dist_mm : null,
    fromPageMeasure: true,
  };
}
