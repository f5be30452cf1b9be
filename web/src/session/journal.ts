// SPDX-License-Identifier: MIT
// The journal of a run in the browser's own storage: what the run is (its design, seed and
// order), who runs it, and every finished trial's row, written the moment the trial ends.
// A reload, a closed and reopened tab or a crashed browser find it again and the run goes
// on at its first unfinished trial; it is removed only once the data are saved.
//
// localStorage, because it writes synchronously: the row is stored before the next trial
// is drawn. A run's journal takes a few kilobytes per 24 trials, far below the quota of
// about 5 MB per site. Where storage is refused (some private modes, storage disabled,
// quota full) the journal is kept in memory only: the run goes on, and each trial is still
// sent at once where there is a server to send it to, but a reload starts a new run.

export interface RunRecord {
  /** The experiment's name and its design as JSON: together they pick the journal. */
  study: string;
  design: string;
  run_id: string;
  seed: number;
  /** The run's trials in the order they are given, as drawn from the seed. */
  order: Array<Record<string, unknown>>;
  observer: string;
  started_at: string;
  /** Each finished trial's row, in order; then, if the run failed, a row that says why. */
  rows: Array<Record<string, unknown>>;
  /** How many rows the server (or JATOS) has confirmed. */
  sent: number;
  /** Why the run ended early, if it did. */
  failure: string | null;
}

const prefix = "baldwin-journal:";

export class Journal {
  /** "local" when the journal survives a reload, "memory" when the browser refused storage. */
  storage: "local" | "memory";
  private readonly key: string;

  constructor(study: string, design: string) {
    this.key = `${prefix}${study}:${design}`;
    this.storage = Journal.probe() ? "local" : "memory";
  }

  /** Whether localStorage takes a write here (it throws in some private modes and when disabled). */
  private static probe(): boolean {
    try {
      const key = `${prefix}probe`;
      window.localStorage.setItem(key, "1");
      window.localStorage.removeItem(key);
      return true;
    } catch {
      return false;
    }
  }

  /** The unfinished run of this study and design in this browser, if there is one. */
  load(): RunRecord | null {
    if (this.storage !== "local") return null;
    try {
      const text = window.localStorage.getItem(this.key);
      return text === null ? null : (JSON.parse(text) as RunRecord);
    } catch {
      return null;
    }
  }

  /** Writes the run; false (and from then on memory only) when the browser refuses. */
  save(run: RunRecord): boolean {
    if (this.storage !== "local") return false;
    try {
      window.localStorage.setItem(this.key, JSON.stringify(run));
      return true;
    } catch (error) {
      console.error(`baldwin-session: the journal could not be written (${error}); from now on a reload loses the run`);
      this.storage = "memory";
      return false;
    }
  }

  remove() {
    try {
      window.localStorage.removeItem(this.key);
    } catch {
      // nothing was stored
    }
  }
}
