// SPDX-License-Identifier: MIT
// The closing page's results: the participant's own table per condition and the curve of
// the constant error against the figure size, one line per shape. The statistics are the
// desktop's (baldwin-summary's code in the plugin's module), worked out of the session's
// CSV; here they are only shown. The curve is drawn by Chart.js with its error-bars module.

const shapeNames = { square: "正方形", circle: "円" };
// Colour and point style of each shape's line, so that the two differ without colour too.
const shapeLooks = {
  square: { color: "rgb(0, 90, 190)", pointStyle: "rect" },
  circle: { color: "rgb(210, 95, 0)", pointStyle: "circle" },
};

const fixed = (value, digits = 2) => value === null ? "—" : value.toFixed(digits);

function resultsTable(observers) {
  // Degrees where the trials know the screen's size and the viewing distance.
  const degrees = observers.some((r) => r.constant_error_deg !== null && r.constant_error_deg !== undefined);
  const head = ["図形", "図形の大きさ (px)", "テスト刺激の長さ (px)", "試行数", "PSE (px)",
    "恒常誤差 (px)", "SD (px)", "恒常誤差 (%)", "SD (%)", ...(degrees ? ["恒常誤差 (度)", "SD (度)"] : [])];
  const rows = observers.map((r) => [shapeNames[r.shape] ?? r.shape, r.figure_size, r.test_length, r.trials,
    fixed(r.pse_px), fixed(r.constant_error_px), fixed(r.sd_px), fixed(r.constant_error_pct), fixed(r.sd_pct),
    ...(degrees ? [fixed(r.constant_error_deg ?? null, 3), fixed(r.sd_deg ?? null, 3)] : [])]);
  const cells = (row, tag) => row.map((cell) => `<${tag}>${cell}</${tag}>`).join("");
  return `<table class="baldwin-example-results">
    <thead><tr>${cells(head, "th")}</tr></thead>
    <tbody>${rows.map((row) => `<tr>${cells(row, "td")}</tr>`).join("")}</tbody>
  </table>`;
}

function drawCurve(canvas, observers) {
  const testLengths = new Set(observers.map((r) => r.test_length));
  const lines = new Map();
  for (const r of observers) {
    if (r.constant_error_pct === null) continue;
    // One line per shape; per shape and test length where a plan has more than one.
    const key = testLengths.size > 1 ? `${r.shape} ${r.test_length}` : r.shape;
    if (!lines.has(key)) {
      const label = `${shapeNames[r.shape] ?? r.shape}${testLengths.size > 1 ? `（テスト刺激 ${r.test_length} px）` : ""}`;
      const look = shapeLooks[r.shape] ?? { color: "rgb(80, 80, 80)", pointStyle: "triangle" };
      lines.set(key, {
        label, data: [], showLine: true, borderColor: look.color, backgroundColor: look.color, pointStyle: look.pointStyle,
        pointRadius: 5, errorBarColor: look.color, errorBarWhiskerColor: look.color,
      });
    }
    // The bars: the standard deviation of the settings (none for a single trial).
    const sd = r.sd_pct ?? 0;
    lines.get(key).data.push({ x: r.figure_size, y: r.constant_error_pct, yMin: r.constant_error_pct - sd, yMax: r.constant_error_pct + sd });
  }
  for (const line of lines.values()) line.data.sort((a, b) => a.x - b.x);
  // The figure sizes as the ticks, with room beside the outer ones for their bars.
  const sizes = [...new Set(observers.map((r) => r.figure_size))].sort((a, b) => a - b);
  const room = sizes.length > 1 ? (sizes[sizes.length - 1] - sizes[0]) / 10 : 10;
  Chart.register(ChartErrorBars.ScatterWithErrorBarsController, ChartErrorBars.PointWithErrorBar);
  return new Chart(canvas, {
    type: "scatterWithErrorBars",
    data: { datasets: [...lines.values()] },
    options: {
      animation: false,
      responsive: false,
      plugins: {
        title: { display: true, text: "恒常誤差（平均 ± SD）" },
        legend: { labels: { usePointStyle: true } },
      },
      scales: {
        x: {
          type: "linear", min: sizes[0] - room, max: sizes[sizes.length - 1] + room,
          afterBuildTicks: (axis) => { axis.ticks = sizes.map((value) => ({ value })); },
          title: { display: true, text: "図形の大きさ (px)" },
        },
        y: { title: { display: true, text: "恒常誤差 (%)" } },
      },
    },
  });
}

/**
 * Shows the results of the session's trials (its CSV) at the end of `container`; nothing
 * where there are none. Needs the plugin's module loaded.
 */
function showResults(container, csv) {
  const summary = jsPsychBaldwinAdjustment.summarize(csv);
  if (summary.problem !== null) {
    console.error(`baldwin-example: no results to show: ${summary.problem}`);
    return;
  }
  const observers = summary.observers.filter((r) => r.trials > 0);
  if (observers.length === 0) return;
  const section = document.createElement("div");
  section.className = "baldwin-example-message baldwin-example-wide";
  section.innerHTML = `<h3>あなたの結果</h3>
    <p class="baldwin-example-detail">条件ごとの試行数、主観的等価点（PSE）、恒常誤差（比較刺激の線の長さ − テスト刺激の線の長さ）と、その標準偏差（SD）です。
    度は視角で、測った画面の大きさと画面からの距離によります。</p>
    ${resultsTable(observers)}
    <canvas class="baldwin-example-curve" width="640" height="360"></canvas>`;
  container.append(section);
  drawCurve(section.querySelector("canvas"), observers);
}
