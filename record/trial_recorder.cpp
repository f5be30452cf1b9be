// SPDX-License-Identifier: MIT
#include "record/trial_recorder.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

namespace record {

// The recorder keeps a reference to the file, so the RecordFile must outlive it. The run info and
// both clocks are moved in and kept for the whole run.
TrialRecorder::TrialRecorder(RecordFile& file, RunInfo run, Clock clock, SteadyClock steady_clock)
    : file_(file), run_(std::move(run)), clock_(std::move(clock)), steady_clock_(std::move(steady_clock)) {}

void TrialRecorder::trial_started(const TrialStart& start, std::optional<PlanPlace> plan) {
  TrialRow row;
  // Trials are numbered on from number_from by the count already ended in this run. For example,
  // number_from(7) with two trials ended gives trial 9.
  row.trial = first_trial_ + static_cast<int>(finished_.size());
  row.started_at = clock_();
  // The duration is taken from the steady clock and not from the two wall-clock times, so a change
  // to the system clock during a trial does not change it.
  running_since_ = steady_clock_();
  row.shape = start.shape;
  row.test_length = start.test_length;
  row.figure_size = start.figure_size;
  row.start_length = start.start_length;
  row.start_box = std::string(start.start_box);
  row.plan = std::move(plan);
  // A call made while a trial is still running replaces that trial's row, which is never written.
  running_ = std::move(row);
}

void TrialRecorder::stepped(int direction) {
  if (!running_) return;
  // Any direction not above zero counts as a down step.
  ++(direction > 0 ? running_->up_steps : running_->down_steps);
}

void TrialRecorder::typed() {
  if (running_) running_->edited_by_typing = true;
}

void TrialRecorder::end_trial(EndedBy ended_by, std::optional<std::int32_t> final_length) {
  if (!running_) return;
  // The row is moved out and running_ is cleared before anything that can throw. If file_.append
  // fails, no trial is left running.
  TrialRow row = std::move(*running_);
  running_.reset();
  row.ended_at = clock_();
  row.duration = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock_() - running_since_);
  row.ended_by = ended_by;
  row.final_length = final_length;
  // This is the size from the last comparison_size call. It is not cleared between trials.
  row.figure_size_at_end = comparison_size_;
  row.observer = run_.observer;
  row.session = run_.session;
  row.seed = run_.seed;
  row.image_width = run_.image_width;
  row.image_height = run_.image_height;
  row.dpi = run_.dpi;
  row.program_version = run_.program_version;
  row.screen = run_.screen;
  row.viewing_distance_mm = run_.viewing_distance_mm;
  // The row joins finished_ before the append. A row that the file cannot take, and that throws
  // CannotWriteRecord, still counts as ended, and the next trial's number moves past it.
  finished_.push_back(row);
  file_.append(row);
}

namespace {

// This keeps running sums rather than the values, so each condition needs constant memory however
// many trials it has.
struct Stats {
  int n = 0;
  double sum = 0, sum_sq = 0;
  void add(double x) {
    ++n;
    sum += x;
    sum_sq += x * x;
  }
  // None without a value.
  std::optional<double> mean() const { return n > 0 ? std::optional(sum / n) : std::nullopt; }
  // Sample standard deviation; none for a single trial.
  std::optional<double> sd() const {
    if (n < 2) return std::nullopt;
    // This uses the one-pass formula (Σx² − (Σx)²/n)/(n−1). For example, 1 and 3 give (10 −
    // 16/2)/1 = 2, so sd ≈ 1.41. The max with 0 keeps rounding from taking a square root of a tiny
    // negative.
    return std::sqrt(std::max(0.0, (sum_sq - sum * sum / n) / (n - 1)));
  }
};

// Two decimals with a point whatever the locale: std::to_chars, not printf.
std::string cell(std::optional<double> value) {
  if (!value) return "-";
  char buffer[400];
  // Fixed notation with two places turns 1.4142 into "1.41". A failed conversion shows as "-", the
  // same as a missing value.
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, *value, std::chars_format::fixed, 2);
  return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string("-");
}

std::string trials(std::size_t n) { return std::to_string(n) + (n == 1 ? " trial" : " trials"); }

}  // namespace

std::string summary(const std::vector<TrialRow>& rows, const RowsKept& where) {
  struct Condition {
    int trials = 0;
    Stats px, pct;
  };
  // The key is the shape's name, not its index. The std::map therefore orders the table by shape
  // name, then test length, then figure size.
  std::map<std::tuple<std::string, std::int32_t, std::int32_t>, Condition> by_condition;
  // Only finished trials are counted: not a plan's trial that the closing window broke off
  // (--resume gives it again), nor one without a setting.
  std::size_t broken_off = 0, no_setting = 0;
  for (const TrialRow& row : rows) {
    if (!finished(row)) {
      // A row that is not finished but has a final length can only be a plan trial closed by the
      // window. A row with no final length counts as without a setting.
      ++(row.final_length ? broken_off : no_setting);
      continue;
    }
    Condition& c = by_condition[{std::string(shape_name(row.shape)), row.test_length, row.figure_size}];
    ++c.trials;
    if (const std::optional<std::int64_t> px = constant_error_px(row)) c.px.add(static_cast<double>(*px));
    // The per cents as the rows hold them, so that the means are those of the file.
    if (const std::optional<std::int64_t> p = constant_error_pct_thousandths(row)) {
      // Thousandths become per cents, for example 12345 becomes 12.345.
      c.pct.add(static_cast<double>(*p) / 1000);
    }
  }
  // This counts the rows that are neither unwritten nor saved to the other path.
  const std::size_t written = rows.size() - where.unwritten - where.saved_elsewhere;
  std::string out = "baldwin: ";
  if (where.unwritten == 0 && where.saved_elsewhere == 0) {
    out += trials(rows.size()) + " recorded in " + where.path;
  } else {
    out += trials(rows.size()) + ": " + std::to_string(written) + " written to " + where.path;
    if (where.saved_elsewhere > 0) {
      out += ", " + std::to_string(where.saved_elsewhere) + " saved to " + where.other_path;
    }
    if (where.unwritten > 0) out += ", " + std::to_string(where.unwritten) + " not written";
  }
  const std::size_t counted = rows.size() - broken_off - no_setting;
  if (counted < rows.size()) {
    std::vector<std::string> left_out;
    if (no_setting > 0) left_out.push_back(std::to_string(no_setting) + " without a final length");
    if (broken_off > 0) {
      left_out.push_back(std::to_string(broken_off) + " broken off by the closing window, which --resume gives again");
    }
    // no_setting is pushed first, so with both kinds present the message reads "(left out: 1
    // without a final length, 2 broken off …)".
    out += (counted == 0 ? "; none finished" : "; the table counts the " + std::to_string(counted) + " finished") +
           " (left out: " + left_out.front() + (left_out.size() > 1 ? ", " + left_out.back() : "") + ")";
  }
  out += "\n";
  // With nothing finished there is no table, only the line above.
  if (counted == 0) return out;
  char line[160];
  std::snprintf(line, sizeof line, "%-7s %11s %11s %6s %9s %9s %9s %9s\n", "shape", "test_length",
                "figure_size", "trials", "mean_px", "sd_px", "mean_pct", "sd_pct");
  out += line;
  for (const auto& [condition, c] : by_condition) {
    const auto& [shape, test_length, figure_size] = condition;
    const Stats& px = c.px;
    const Stats& pct = c.pct;
    std::snprintf(line, sizeof line, "%-7s %11d %11d %6d %9s %9s %9s %9s\n", shape.c_str(),
                  test_length, figure_size, c.trials,
                  cell(px.mean()).c_str(), cell(px.sd()).c_str(),
                  cell(pct.mean()).c_str(),
                  cell(pct.sd()).c_str());
    out += line;
  }
  return out;
}

}  // namespace record
