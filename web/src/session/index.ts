// SPDX-License-Identifier: MIT
// A session of trials that loses none: each trial's row is kept in a journal in the
// browser and sent where the data go (JATOS, the lab's server) the moment the trial ends;
// a reload or a reopened tab goes on with the first unfinished trial of the same run; the
// journal is removed only once everything is saved. A run is the study's design, a seed and
// the order drawn from it: the journal keeps all three, so a run goes on exactly as it began.
import { toCsv } from "./csv";
import { Journal, RunRecord } from "./journal";
import { downloadRoute, insideJatos, jatosRoute, loadJatos, Route, SendError, serverRoute } from "./routes";

export { toCsv, loadJatos, insideJatos };

export interface SessionOptions {
  /** The experiment's name: runs of different experiments on one site keep apart. */
  study: string;
  /** Everything that makes the run's trials, as JSON-able data: a changed design is another run. */
  design: unknown;
  /** The run's trials in order, each as the trial's parameters, drawn from the seed. */
  order(seed: number): Array<Record<string, unknown>>;
  /** Post each row here (the lab's server); otherwise JATOS where the page runs in it, else a download. */
  saveUrl?: string | null;
  /** A seed to use instead of a random one (a URL parameter, say). */
  seed?: number | null;
  /** Told each time a row could not be sent and will be sent again. */
  onRetry?(message: string): void;
  /**
   * Columns that lead every row, in this order (the desktop record's: the plugin's
   * `recordColumns()`); the row's other columns follow in their own order. The journal, the
   * rows sent and the CSV all have this order.
   */
  columns?: string[];
}

export interface SaveResult {
  /** Where the data went: "jatos", "server" or "download". */
  route: Route["name"];
  /** The CSV's file name, where it was downloaded. */
  file: string | null;
  /** Why the rows went to a download instead of the server, if they did. */
  fallback: string | null;
  /** The number of finished trials saved. */
  trials: number;
}

const randomWord = () => {
  const words = new Uint32Array(1);
  if (window.crypto?.getRandomValues) window.crypto.getRandomValues(words);
  else words[0] = Math.floor(Math.random() * 2 ** 32);
  return words[0];
};

// The row with `columns` first, in their order, and its other columns after them.
const leading = (columns: string[], row: Record<string, unknown>) => {
  const ordered: Record<string, unknown> = {};
  for (const name of columns) if (name in row) ordered[name] = row[name];
  return Object.assign(ordered, row);
};

const warnBeforeLeaving = (event: BeforeUnloadEvent) => {
  event.preventDefault();
  event.returnValue = "";
};

export class Session {
  private readonly journal: Journal;
  private readonly route: Route;
  private readonly options: SessionOptions;
  private current: RunRecord | null;
  private sending = false;
  private failures = 0;
  private broken: string | null = null;
  private retry = 0;
  private idle: Array<() => void> = [];

  constructor(options: SessionOptions, route: Route) {
    this.options = options;
    this.route = route;
    this.journal = new Journal(options.study, JSON.stringify(options.design));
    this.current = this.journal.load();
    this.resumed = this.current !== null;
    if (this.current !== null) {
      window.addEventListener("beforeunload", warnBeforeLeaving);
      this.pump();
    }
  }

  /** Where the journal lives: "local" survives a reload, "memory" does not (storage refused). */
  get storage() {
    return this.journal.storage;
  }

  get routeName() {
    return this.route.name;
  }

  /** The unfinished run found in this browser, or the one begun; null before begin(). */
  get run(): Readonly<RunRecord> | null {
    return this.current;
  }

  /** Whether the page found a run left unfinished by a reload, a closed tab or a crash. */
  readonly resumed: boolean;

  /** Finished trials of the run. */
  get done(): number {
    return this.current?.rows.filter((row) => typeof row.error !== "string").length ?? 0;
  }

  get total(): number {
    return this.current?.order.length ?? 0;
  }

  /** Whether trials remain to be run. */
  get unfinished(): boolean {
    return this.current !== null && this.current.failure === null && this.done < this.total;
  }

  /** The parameters of the next trial to run. */
  next(): Record<string, unknown> {
    if (!this.unfinished) throw new Error("baldwin-session: no trial left in this run");
    return this.current!.order[this.done];
  }

  /** Starts a new run: draws the seed (unless given) and the order, and writes the journal. */
  begin(observer: string) {
    const seed = this.options.seed ?? randomWord();
    const id = [randomWord(), randomWord()].map((w) => w.toString(16).padStart(8, "0")).join("");
    this.current = {
      study: this.options.study,
      design: JSON.stringify(this.options.design),
      run_id: id,
      seed,
      order: this.options.order(seed),
      observer,
      started_at: new Date().toISOString(),
      rows: [],
      sent: 0,
      failure: null,
    };
    this.journal.save(this.current);
    window.addEventListener("beforeunload", warnBeforeLeaving);
  }

  /**
   * Records a trial's data the moment the trial ends: the row (the data with the run's
   * observer, start, id, seed and the trial's number) goes into the journal and is sent.
   * Data with an `error` (a trial that could not run) end the run: the row says why.
   */
  record(data: Record<string, unknown>) {
    const run = this.current;
    if (run === null) throw new Error("baldwin-session: record() before begin()");
    const failed = typeof data.error === "string";
    const row = leading(this.options.columns ?? [], {
      ...data,
      trial: this.done + 1,
      observer: run.observer,
      session: run.started_at,
      run_id: run.run_id,
      seed: run.seed,
    });
    run.rows.push(row);
    if (failed) run.failure = data.error as string;
    this.journal.save(run);
    this.pump();
  }

  /** Ends the run as failed, for a failure that came with no trial's row. */
  fail(message: string) {
    const run = this.current;
    if (run === null || run.failure !== null) return;
    this.record({ error: message });
  }

  /** The run's rows as CSV. */
  csv(): string {
    return toCsv(this.current?.rows ?? []);
  }

  /** The file name of the downloaded CSV: baldwin_<observer>_<time>.csv, the name made safe. */
  fileName(): string {
    const observer = (this.current?.observer ?? "").replace(/[^\p{L}\p{N}_-]+/gu, "_").slice(0, 40) || "anonymous";
    const stamp = (this.current?.started_at ?? new Date().toISOString()).replace(/[:.]/g, "-");
    return `baldwin_${observer}_${stamp}.csv`;
  }

  /** Offers the run's CSV as a download (again, if need be). */
  download(): string {
    const file = this.fileName();
    const url = URL.createObjectURL(new Blob([this.csv()], { type: "text/csv;charset=utf-8" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = file;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    return file;
  }

  /**
   * Saves the run: waits until every row is at the server or in JATOS (or downloads the
   * CSV), then removes the journal and the warning before leaving, and closes the run at its
   * destination (JATOS then shows its end page). Where the server refuses the rows for good,
   * the CSV is downloaded instead.
   */
  async finish(): Promise<SaveResult> {
    const run = this.current;
    if (run === null) throw new Error("baldwin-session: finish() before begin()");
    if (this.route.send !== undefined) await new Promise<void>((resolve) => { this.idle.push(resolve); this.pump(); });
    let file: string | null = null;
    if (this.route.send === undefined || this.broken !== null) file = this.download();
    this.journal.remove();
    window.removeEventListener("beforeunload", warnBeforeLeaving);
    const result: SaveResult = { route: file === null ? this.route.name : "download", file, fallback: this.broken, trials: this.done };
    if (this.broken === null) this.route.end?.(run);
    return result;
  }

  // Sends the rows not yet confirmed, one at a time and in order, so that a row is never
  // ahead of one before it; a failed send is tried again, sooner when a new row comes.
  private pump() {
    const run = this.current;
    const send = this.route.send;
    if (run === null || send === undefined || this.sending) return;
    if (this.broken !== null || run.sent >= run.rows.length) {
      for (const resolve of this.idle.splice(0)) resolve();
      return;
    }
    window.clearTimeout(this.retry);
    this.sending = true;
    send(run, run.rows[run.sent]).then(
      () => {
        run.sent++;
        this.failures = 0;
        this.journal.save(run);
        this.sending = false;
        this.pump();
      },
      (error: SendError) => {
        this.sending = false;
        console.error(`baldwin-session: row ${run.sent + 1}: ${error.message}`);
        if (error.permanent) {
          this.broken = error.message;
          this.pump();
          return;
        }
        this.failures++;
        this.options.onRetry?.(error.message);
        this.retry = window.setTimeout(() => this.pump(), Math.min(15000, 500 * 2 ** this.failures));
      },
    );
  }
}

/**
 * Opens the session of this page: finds the unfinished run of this study and design in the
 * browser's journal, if there is one, and picks where the rows go (the save URL, else JATOS
 * where the page runs inside it and jatos.js is loaded, else a download at the end).
 */
export function open(options: SessionOptions): Session {
  const route = options.saveUrl
    ? serverRoute(options.saveUrl)
    : window.jatos !== undefined ? jatosRoute(window.jatos) : downloadRoute;
  return new Session(options, route);
}

export { SendError };
