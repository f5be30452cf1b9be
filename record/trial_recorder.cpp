// SPDX-License-Identifier: MIT
#include "record/trial_recorder.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

namespace record {

TrialRecorder::TrialRecorder(RecordFile& file, RunInfo run, Clock clock)
    : file_(file), run_(std::move(run)), clock_(std::move(clock)) {}

void TrialRecorder::trial_started(const TrialStart& start) {
  TrialRow row;
  row.trial = static_cast<int>(finished_.size()) + 1;
  row.started_at = clock_();
  row.shape = start.shape;
  row.test_length = start.test_length;
  row.figure_size = start.figure_size;
  row.start_length = start.start_length;
  row.start_box = std::string(start.start_box);
  running_ = std::move(row);
}

void TrialRecorder::stepped(int direction) {
  if (!running_) return;
  ++(direction > 0 ? running_->up_steps : running_->down_steps);
}

void TrialRecorder::typed() {
  if (running_) running_->edited_by_typing = true;
}

void TrialRecorder::end_trial(EndedBy ended_by, std::int32_t final_length) {
  if (!running_) return;
  TrialRow row = std::move(*running_);
  running_.reset();
  row.ended_at = clock_();
  row.ended_by = ended_by;
  row.final_length = final_length;
  row.figure_size_at_end = comparison_size_;
  row.observer = run_.observer;
  row.session = run_.session;
  row.seed = run_.seed;
  row.image_width = run_.image_width;
  row.image_height = run_.image_height;
  row.dpi = run_.dpi;
  row.program_version = run_.program_version;
  finished_.push_back(row);
  file_.append(format_row(row));
}

namespace {

struct Stats {
  int n = 0;
  double sum = 0, sum_sq = 0;
  void add(double x) {
    ++n;
    sum += x;
    sum_sq += x * x;
  }
  double mean() const { return sum / n; }
  // Sample standard deviation; none for a single trial.
  std::optional<double> sd() const {
    if (n < 2) return std::nullopt;
    return std::sqrt(std::max(0.0, (sum_sq - sum * sum / n) / (n - 1)));
  }
};

std::string cell(std::optional<double> value) {
  if (!value) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", *value);
  return buffer;
}

}  // namespace

std::string summary(const std::vector<TrialRow>& rows, const std::string& path) {
  using Condition = std::tuple<std::string, std::int32_t, std::int32_t>;
  std::map<Condition, std::pair<Stats, Stats>> by_condition;
  for (const TrialRow& row : rows) {
    auto& [px, pct] = by_condition[{std::string(shape_name(row.shape)), row.test_length, row.figure_size}];
    px.add(static_cast<double>(constant_error_px(row)));
    if (const std::optional<double> p = constant_error_pct(row)) pct.add(*p);
  }
  std::string out = "baldwin: " + std::to_string(rows.size()) +
                    (rows.size() == 1 ? " trial" : " trials") + " recorded in " + path + "\n";
  if (rows.empty()) return out;
  char line[160];
  std::snprintf(line, sizeof line, "%-7s %11s %11s %6s %9s %9s %9s %9s\n", "shape", "test_length",
                "figure_size", "trials", "mean_px", "sd_px", "mean_pct", "sd_pct");
  out += line;
  for (const auto& [condition, stats] : by_condition) {
    const auto& [shape, test_length, figure_size] = condition;
    const Stats& px = stats.first;
    const Stats& pct = stats.second;
    std::snprintf(line, sizeof line, "%-7s %11d %11d %6d %9s %9s %9s %9s\n", shape.c_str(),
                  test_length, figure_size, px.n, cell(px.mean()).c_str(), cell(px.sd()).c_str(),
                  cell(pct.n > 0 ? std::optional(pct.mean()) : std::nullopt).c_str(),
                  cell(pct.sd()).c_str());
    out += line;
  }
  return out;
}

}  // namespace record
