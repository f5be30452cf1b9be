// SPDX-License-Identifier: MIT
// With require_exact, the figures are shown only while each figure pixel lies on one
// device pixel: otherwise they are hidden, a message says what to do, and the trial
// waits until the display is right again. The time hidden goes into the data.
import type { NotExactReason } from "./device_pixels";

/** The message for each reason (HTML); `other` for the reasons not named. */
export type NotExactMessages = Partial<Record<NotExactReason, string>> & { other: string };

export const defaultNotExactMessages: NotExactMessages = {
  zoom_changed: "ブラウザの表示倍率を100%に戻してください（Ctrl + 0、Mac では ⌘ + 0）。戻すと続きを行えます。",
  pinch_zoom: "画面が拡大・縮小されています。2 本の指で操作して、元の大きさに戻してください。",
  outside_window:
    "図の全体が画面に入っていません。ウィンドウを大きくするか全画面表示にしてください。スマートフォンやタブレットでは画面を横向きにしてください。",
  other:
    "図を正しい大きさで表示できません。ブラウザの表示倍率を100%に戻してください（Ctrl + 0、Mac では ⌘ + 0）。直らないときは実験の担当者に連絡してください。",
};

export const guardCss = `
.baldwin-adjustment-guard { position: fixed; left: 0; right: 0; top: 30%; margin: 0 auto; max-width: 32em;
  padding: 1em 1.5em; background: rgb(255, 255, 255); color: rgb(0, 0, 0); border: 3px solid rgb(200, 0, 0);
  font-size: 20px; line-height: 1.6; text-align: left; z-index: 2147483647; }
`;

export class DisplayGuard {
  private readonly box: HTMLDivElement;
  private hiddenSince: number | null = null;
  private hiddenTotal = 0;

  /** Hides `figures` while the display is not one to one; the message goes on `page`. */
  constructor(
    private readonly figures: HTMLElement,
    private readonly messages: NotExactMessages,
    page: HTMLElement = document.body,
  ) {
    this.box = document.createElement("div");
    this.box.className = "baldwin-adjustment-guard";
    this.box.setAttribute("role", "alert");
    this.box.hidden = true;
    page.appendChild(this.box);
  }

  /** Shows the figures (reason null) or hides them with the message for the reason. */
  update(reason: NotExactReason | null) {
    const now = performance.now();
    if (reason === null) {
      if (this.hiddenSince !== null) this.hiddenTotal += now - this.hiddenSince;
      this.hiddenSince = null;
      this.figures.style.visibility = "";
      this.box.hidden = true;
      return;
    }
    this.hiddenSince ??= now;
    this.figures.style.visibility = "hidden";
    this.box.innerHTML = this.messages[reason] ?? this.messages.other;
    this.box.hidden = false;
  }

  hidden(): boolean {
    return this.hiddenSince !== null;
  }

  /** Milliseconds the figures were hidden so far, rounded. */
  hiddenMs(): number {
    const open = this.hiddenSince === null ? 0 : performance.now() - this.hiddenSince;
    return Math.round(this.hiddenTotal + open);
  }

  remove() {
    this.box.remove();
  }
}
