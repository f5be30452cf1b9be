// SPDX-License-Identifier: MIT
// A complete online session of the Baldwin illusion experiment: instructions, full
// screen, a balanced design in random order, and the data as CSV at the end.

// The design: every combination, each twice, in random order (24 trials).
const design = {
  shape: ["square", "circle"],
  figure_size: [40, 80, 120],
  start_length: [30, 150],
};
const repetitions = 2;
const testLength = 60;

const jsPsych = initJsPsych({
  on_finish: () => {
    const data = jsPsych.data.get().filter({ trial_type: "baldwin-adjustment" });
    const observer = jsPsych.data.get().values()[0]?.observer ?? "";
    if (typeof jatos !== "undefined") {
      // JATOS keeps the data on its server and shows its own end page.
      jatos.endStudy(data.csv());
    } else {
      const stamp = new Date().toISOString().replace(/[:.]/g, "-");
      data.localSave("csv", `baldwin_${observer || "anonymous"}_${stamp}.csv`);
    }
  },
});

const sessionStart = new Date().toISOString();
let trialNumber = 0;

const observerQuestion = {
  type: jsPsychSurveyText,
  questions: [{ prompt: "参加者IDを入力してください（実験者から伝えられたもの）。", name: "observer", required: true }],
  button_label: "次へ",
  on_finish: (data) => {
    jsPsych.data.addProperties({ observer: data.response.observer.trim(), session: sessionStart });
  },
};

const instructions = {
  type: jsPsychInstructions,
  pages: [
    `<p>この実験では、2 本の線の長さを比べていただきます。</p>
     <p>画面の左に「テスト刺激」、右に「比較刺激」が表示されます。<br>
     どちらも、両端に図形（正方形または円）のついた水平な線です。</p>`,
    `<p>右の比較刺激の線の長さを、キーボードの <b>↑ キー</b>（長くする）と <b>↓ キー</b>（短くする）で<br>
     1 ピクセルずつ変えることができます。キーを押し続けると続けて変わります。</p>
     <p>左右の<b>線の部分</b>が同じ長さに見えるまで調整し、<br>
     同じに見えたら「次の試行」ボタンを押してください。時間の制限はありません。</p>`,
    `<p>全部で ${design.shape.length * design.figure_size.length * design.start_length.length * repetitions} 試行です。</p>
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
  message: "<p>実験は全画面表示で行います。下のボタンを押すと全画面になり、最初の試行が始まります。</p>",
  button_label: "全画面で始める",
};

const trials = {
  timeline: [
    {
      type: jsPsychBaldwinAdjustment,
      shape: jsPsych.timelineVariable("shape"),
      figure_size: jsPsych.timelineVariable("figure_size"),
      start_length: jsPsych.timelineVariable("start_length"),
      test_length: testLength,
      // The figures only while each of their pixels lies on one screen pixel; otherwise a
      // message says what to do (zoom back to 100 %, turn the phone sideways, ...).
      require_exact: true,
      on_finish: (data) => {
        data.trial = ++trialNumber;
      },
    },
  ],
  timeline_variables: jsPsych.randomization.factorial(design),
  sample: { type: "fixed-repetitions", size: repetitions },
};

const exitFullscreen = {
  type: jsPsychFullscreen,
  fullscreen_mode: false,
  delay_after: 0,
};

const thanks = {
  type: jsPsychHtmlButtonResponse,
  stimulus: "<p>実験は以上です。ご協力ありがとうございました。</p><p>下のボタンを押すと、結果が保存されます。</p>",
  choices: ["結果を保存して終了"],
};

const timeline = [observerQuestion, instructions, enterFullscreen, trials, exitFullscreen, thanks];
if (typeof jatos !== "undefined") {
  jatos.onLoad(() => jsPsych.run(timeline));
} else {
  jsPsych.run(timeline);
}
