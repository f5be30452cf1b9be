// SPDX-License-Identifier: MIT
// Where a run's rows go. Inside JATOS each row is appended to the study result as one line
// of JSON the moment its trial ends; with a save URL each row is posted to the lab's own
// server (save.php beside the example), which appends it to a CSV file once; otherwise the
// rows stay in the journal and are downloaded as one CSV file at the end.
import type { RunRecord } from "./journal";

/** A row that could not be sent; `permanent` when sending it again cannot help. */
export class SendError extends Error {
  constructor(message: string, readonly permanent: boolean) {
    super(message);
  }
}

export interface Route {
  name: "jatos" | "server" | "download";
  /** Stores one row at its destination; the same row sent twice is stored once. */
  send?(run: RunRecord, row: Record<string, unknown>): Promise<void>;
  /** Closes the run at its destination once every row is there. */
  end?(run: RunRecord): void;
}

interface Jatos {
  appendResultData(data: string): PromiseLike<unknown>;
  endStudy(successful: boolean, message?: string): void;
  onLoad(callback: () => void): void;
}

declare global {
  interface Window {
    jatos?: Jatos;
  }
}

/** Inside JATOS a component's page is served under /publix/. */
export const insideJatos = () => /\/publix\//.test(window.location.pathname);

/**
 * Loads JATOS's jatos.js where the page runs inside JATOS and resolves once it is ready;
 * elsewhere resolves at once and requests nothing (no 404 for a file that is not there).
 */
export function loadJatos(): Promise<boolean> {
  if (!insideJatos()) return Promise.resolve(false);
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = "jatos.js";
    script.onload = () => window.jatos!.onLoad(() => resolve(true));
    script.onerror = () => reject(new Error("jatos.js could not be loaded"));
    document.head.append(script);
  });
}

export function jatosRoute(jatos: Jatos): Route {
  return {
    name: "jatos",
    async send(_run, row) {
      try {
        await jatos.appendResultData(`${JSON.stringify(row)}\n`);
      } catch (error) {
        throw new SendError(`JATOS did not take the row (${error})`, false);
      }
    },
    end(run) {
      if (run.failure === null) jatos.endStudy(true);
      else jatos.endStudy(false, run.failure.slice(0, 255));
    },
  };
}

export function serverRoute(url: string): Route {
  return {
    name: "server",
    async send(run, row) {
      let response: Response;
      try {
        response = await fetch(url, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ run: run.run_id, trial: row.trial, row }),
          cache: "no-store",
        });
      } catch (error) {
        throw new SendError(`the server could not be reached (${error})`, false);
      }
      if (response.ok) return;
      const text = (await response.text().catch(() => "")).slice(0, 200);
      // A refused request stays refused; a busy or failing server may take it later.
      const permanent = response.status >= 400 && response.status < 500 && response.status !== 408 && response.status !== 429;
      throw new SendError(`the server answered ${response.status}${text ? `: ${text.trim()}` : ""}`, permanent);
    },
  };
}

export const downloadRoute: Route = { name: "download" };
