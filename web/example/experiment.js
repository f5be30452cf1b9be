// SPDX-License-Identifier: MIT
// A complete online session of the Baldwin illusion experiment: instructions, full
// screen, the trials of a plan file in an order drawn from a seed, and every trial saved the
// moment it ends (inside JATOS, to the lab's server, or in the browser until the CSV is saved
// at the end). A reload, a closed tab or a crash goes on with the first unfinished trial.
// The closing page shows the participant's results: a table per condition and the curve.

// The design: the plan file beside this page, in the desktop program's --plan format, each
// row twice (as --repetitions 2 gives it), each repetition in its own order drawn from the
// seed. The plan is read and ordered by the desktop program's own code (in the plugin's
// module): `baldwin --plan plan.csv --repetitions 2 --seed N --list` lists the same run.
// `file` names the plan in the data and messages, as the desktop record does; `url` is where
// the page fetches it (a full address where it lies elsewhere, as on Cognition.run).
const plan = { file: "plan.csv", url: "plan.csv", repetitions: 2, order: "random" };
// <script src="experiment.js" data-save-url="save.php"> saves each trial on the lab's server.
const saveUrl = document.currentScript?.dataset.saveUrl || null;
const seedParameter = new URLSearchParams(window.location.search).get("seed");

const page = (html) => {
  const content = document.querySelector(".jspsych-content") ?? document.body;
  content.innerHTML = `<div class="baldwin-example-message">${html}</div>`;
};
const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
const failureHead = (saved) => `<p>申し訳ありません。問題が起きたため、実験を${saved === null ? "開始できませんでした" : "途中で終了しました"}。<br>
  ${saved === null ? "" : `ここまでの結果（${saved} 試行）を保存しました。`}実験の担当者にお知らせください。</p>`;

/** The plan file's bytes and the SHA-256 that names it in the data ("" where the page has no Web Crypto: plain http). */
async function fetchPlan() {
  const response = await fetch(plan.url, { cache: "no-store" });
  if (!response.ok) throw new Error(`${plan.url}: the server answered ${response.status}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  const digest = window.crypto?.subtle ? new Uint8Array(await window.crypto.subtle.digest("SHA-256", bytes)) : null;
  const sha256 = digest === null ? "" : [...digest].map((b) => b.toString(16).padStart(2, "0")).join("");
  return { bytes, sha256 };
}

/** The run's trials in order, as the desktop program would run them with this seed. */
const planTrials = (seed) => jsPsychBaldwinAdjustment.planTrials(plan.file, plan.bytes, { seed, repetitions: plan.repetitions, order: plan.order });

// The columns that tie a row to the plan, as the desktop record of a plan run has them.
const planColumns = (trial) => ({
  start_box: trial.start_box,
  plan_file: plan.file,
  plan_sha256: plan.sha256,
  plan_order: plan.order,
  plan_repetitions: plan.repetitions,
  plan_trials: session.total,
  plan_position: trial.plan_position,
  plan_condition: trial.plan_condition,
  plan_repetition: trial.plan_repetition,
});

let jsPsych;
let session;

async function start() {
  // Before any page: a browser that cannot run the drawing module (no WebAssembly, a strict
  // Content-Security-Policy) is told so now, not after the instructions.
  try {
    await jsPsychBaldwinAdjustment.loadDrawingModule();
  } catch (error) {
    console.error(`baldwin-adjustment: the drawing module could not be loaded (${error})`);
    page(`<p>申し訳ありません。このブラウザではこの実験を行うことができません。</p>
      <p>最新の Chrome、Edge、Firefox のいずれかで開き直してください。</p>
      <p class="baldwin-example-detail">${escapeHtml(error)}</p>`);
    return;
  }
  // A plan that cannot run is refused now, with the desktop program's reason, before any page.
  let check;
  try {
    Object.assign(plan, await fetchPlan());
    check = planTrials(0);
    if (check.refusal !== null) throw new Error(check.refusal);
  } catch (error) {
    console.error(`baldwin-example: the plan cannot run: ${error.message}`);
    page(`${failureHead(null)}<p class="baldwin-example-detail">${escapeHtml(error.message)}</p>`);
    return;
  }
  plan.total = check.trials.length;
  try {
    await BaldwinSession.loadJatos();
  } catch (error) {
    console.error(`baldwin-session: ${error}`);
  }
  jsPsych = initJsPsych();
  session = BaldwinSession.open({
    study: "baldwin-example",
    // Another plan file, or other settings, make another run; the journal keeps the order.
    design: { plan_file: plan.file, plan: plan.sha256 || new TextDecoder().decode(plan.bytes), repetitions: plan.repetitions, order: plan.order },
    order: (seed) => {
      const run = planTrials(seed);
      if (run.refusal !== null) throw new Error(run.refusal);
      return run.trials;
    },
    columns: jsPsychBaldwinAdjustment.recordColumns(),
    saveUrl,
    seed: seedParameter === null ? null : Number(seedParameter) >>> 0,
  });
  if (session.resumed && !session.unfinished) return finish();  // saving was cut short
  await jsPsych.run(session.resumed ? resumedTimeline() : newTimeline());
  // Both after the last trial and after an abort (a trial that could not run).
  return finish();
}

const storageNote = () => session.storage === "local" ? "" :
  `<p style="color: rgb(160, 0, 0)">このブラウザでは途中経過を保存できません（プライベートモードなど）。
   実験が終わるまで、ページを再読み込みしたり閉じたりしないでください。</p>`;

function newTimeline() {
  const observerQuestion = {
    type: jsPsychSurveyText,
    preamble: storageNote(),
    questions: [{ prompt: "参加者IDを入力してください（実験者から伝えられたもの）。", name: "observer", required: true }],
    button_label: "次へ",
    on_finish: (data) => {
      session.begin(data.response.observer.trim());
      labelData();
    },
  };
  const total = plan.total;
  const instructions = {
    type: jsPsychInstructions,
    pages: [
      `<p>この実験では、2 本の線の長さを比べていただきます。</p>
       <p>画面の左に「テスト刺激」、右に「比較刺激」が表示されます。<br>
       どちらも、両端に図形（正方形または円）のついた水平な線です。</p>`,
      `<p>右の比較刺激の線の長さを、キーボードの <b>↑ キー</b>（長くする）と <b>↓ キー</b>（短くする）で<br>
       1 ピクセルずつ変えることができます。キーを押し続けると続けて変わります。<br>
       スマートフォンやタブレットでは、比較刺激の下の <b>＋</b> と <b>−</b> のボタンを使います。</p>
       <p>左右の<b>線の部分</b>が同じ長さに見えるまで調整し、<br>
       同じに見えたら「次の試行」ボタンを押してください。時間の制限はありません。</p>`,
      `<p>全部で ${total} 試行です。各試行の結果は、終わるたびに保存されます。</p>
       <p>ブラウザの表示倍率（ズーム）は 100% のままにし、実験中は変えないでください。<br>
       次の画面で全画面表示に切り替わります。</p>`,
    ],
    show_clickable_nav: true,
    button_label_previous: "戻る",
    button_label_next: "次へ",
  };
  const enterFullscreen = {
    type: jsPsychFullscreen,
    fullscreen_mode: true,
    message: `<p>実験は全画面表示で行います。下のボタンを押すと全画面になります。</p>
      <p>${canMeasureScreen() ? "画面の大きさと画面からの距離を測ってから、" : ""}最初の試行が始まります。</p>`,
    button_label: "全画面で始める",
  };
  return [observerQuestion, instructions, enterFullscreen, screenMeasure, ...trialsAndEnd()];
}

// jsPsych's own data carry the run too, for hosts that store them (Cognition.run).
const labelData = () => {
  const run = session.run;
  jsPsych.data.addProperties({ observer: run.observer, session: run.started_at, run_id: run.run_id, seed: run.seed });
};

function resumedTimeline() {
  const run = session.run;
  labelData();
  const resume = {
    type: jsPsychFullscreen,
    fullscreen_mode: true,
    message: `${storageNote()}<p>前回の実験が途中で終わっています（参加者 ${escapeHtml(run.observer)}、
      全 ${session.total} 試行のうち ${session.done} 試行まで終了）。</p>
      <p>第 ${session.done + 1} 試行から続けます。下のボタンを押すと全画面になり、${canMeasureScreen() ? "画面の大きさと画面からの距離を測り直してから、" : ""}試行が始まります。</p>`,
    button_label: "全画面で続ける",
  };
  return [resume, screenMeasure, ...trialsAndEnd()];
}

// The screen's pixels per millimetre (a card's width matched on the screen) and the viewing
// distance (the blind spot), which the trials after it read from its data for their sizes in
// millimetres and degrees. Nothing is rescaled afterwards (resize_units "none"): the figures
// stay one figure pixel on one screen pixel. It needs a mouse to size the card and the space
// bar for the blind spot: on a phone or tablet it is left out, and the sizes stay empty.
const canMeasureScreen = () => !window.matchMedia("(pointer: coarse), (any-hover: none)").matches;
const screenMeasure = {
  conditional_function: canMeasureScreen,
  timeline: [{
    type: jsPsychVirtualChinrest,
    resize_units: "none",
    blindspot_reps: 5,
    adjustment_prompt: `<div style="text-align: left">
      <p>クレジットカードや会員証など、同じ大きさのカード（幅 85.6 mm）を画面に当て、
      灰色の四角の右下の角をドラッグして、四角がカードとちょうど同じ大きさになるようにしてください。</p>
      <p>カードがない場合は、定規で四角の幅を 85.6 mm に合わせてください。</p></div>`,
    adjustment_button_prompt: "カードと同じ大きさになりました",
    blindspot_prompt: `<p>次に、画面からの距離を測ります。実験のときと同じ姿勢で座ってください。</p>
      <div style="text-align: left"><ol>
        <li>左手をキーボードの<b>スペースキー</b>に置いてください。</li>
        <li>右手で右目をおおってください。</li>
        <li>左目で黒い四角を見つめ続けてください。</li>
        <li><span style="color: red; font-weight: bold">赤い丸</span>が右から左へ動きます。赤い丸が見えなくなったら、すぐにスペースキーを押してください。</li>
      </ol></div>
      <p>準備ができたら、スペースキーを押して始めてください。</p>`,
    blindspot_measurements_prompt: "残りの測定回数：",
    viewing_distance_report: `<p>画面からの距離は約 <span id="distance-estimate" style="font-weight: bold"></span> と推定されました。</p>
      <p>だいたい合っていますか？</p>`,
    redo_measurement_button_label: "いいえ、もう一度測ります",
    blindspot_done_prompt: "はい",
  }],
};

function trialsAndEnd() {
  const parameter = (name) => () => session.next()[name];
  const trial = {
    type: jsPsychBaldwinAdjustment,
    shape: parameter("shape"),
    figure_size: parameter("figure_size"),
    start_length: parameter("start_length"),
    test_length: parameter("test_length"),
    // The figures only while each of their pixels lies on one screen pixel; otherwise a
    // message says what to do (zoom back to 100 %, turn the phone sideways, ...).
    require_exact: true,
    // Each trial is in the journal (and sent) before the next is drawn, with its place in the plan.
    on_finish: (data) => {
      Object.assign(data, planColumns(session.next()));
      session.record(data);
    },
  };
  const trials = {
    timeline: [trial],
    conditional_function: () => session.unfinished,
    loop_function: () => session.unfinished,
  };
  const exitFullscreen = { type: jsPsychFullscreen, fullscreen_mode: false, delay_after: 0 };
  const thanks = {
    type: jsPsychHtmlButtonResponse,
    stimulus: "<p>実験は以上です。ご協力ありがとうございました。</p><p>下のボタンを押すと、結果が保存されます。</p>",
    choices: ["結果を保存して終了"],
  };
  return [trials, exitFullscreen, thanks];
}

async function finish() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  const run = session.run;
  if (run === null) return;  // ended before a run began
  // A trial that could not run ended the experiment: jsPsych's data say why.
  const failure = run.failure ?? jsPsych?.data.get().values().find((d) => typeof d.error === "string")?.error ?? null;
  if (failure !== null && run.failure === null) session.fail(failure);
  page("<p>結果を保存しています。このままお待ちください…</p>");
  const result = await session.finish();
  const saved = result.file === null
    ? "<p>結果は保存されました。このウィンドウを閉じてかまいません。</p>"
    : `<p>結果をファイル <b>${escapeHtml(result.file)}</b> としてダウンロードしました。このウィンドウを閉じてかまいません。</p>
       <p><button class="jspsych-btn baldwin-example-download">もう一度ダウンロードする</button></p>`;
  const head = failure === null
    ? "<p>実験は以上です。ご協力ありがとうございました。</p>"
    : `${failureHead(result.trials)}<p class="baldwin-example-detail">${escapeHtml(failure)}</p>`;
  const fallback = result.fallback === null ? "" :
    `<p class="baldwin-example-detail">サーバーに保存できなかったため（${escapeHtml(result.fallback)}）、ファイルに保存しました。</p>`;
  page(head + saved + fallback);
  document.querySelector(".baldwin-example-download")?.addEventListener("click", () => session.download());
  // The participant's own results (results.js), from the rows just saved.
  showResults(document.querySelector(".baldwin-example-message").parentElement, session.csv());
}

start();
