// SPDX-License-Identifier: MIT
#pragma once
// What the window tells the record while trials run: a trial has started, the observer
// stepped or typed, the comparison read a figure size, the trial has ended. A trial
// that ends becomes one row of the record file.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/record_file.h"
#include "record/trial_row.h"

namespace record {

// What every row of one run shares.
struct RunInfo {
  std::string observer;
  TimePoint session{};
  std::uint32_t seed = 0;
  int image_width = 0;
  int image_height = 0;
  int dpi = 0;
  std::string program_version;
  std::optional<measure::ScreenSize> screen;
  std::optional<std::int64_t> viewing_distance_mm;  // thousandths
};

// What a trial drew when it started.
struct TrialStart {
  std::int32_t shape = 0;
  std::int32_t test_length = 0;
  std::int32_t figure_size = 0;
  std::int32_t start_length = 0;
  std::string_view start_box;
};

class TrialRecorder {
 public:
  // The wall clock gives the times of day; the steady clock, which nothing sets, the
  // durations.
  using Clock = std::function<TimePoint()>;
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

  TrialRecorder(RecordFile& file, RunInfo run, Clock clock = [] { return std::chrono::system_clock::now(); },
                SteadyClock steady_clock = [] { return std::chrono::steady_clock::now(); });

  RunInfo& run() { return run_; }
  const RecordFile& file() const { return file_; }

  // The first trial's number, 1 unless a resumed plan goes on from its earlier rows.
  void number_from(int first_trial) { first_trial_ = first_trial; }

  // A trial has completed its start; from now on it is measured. `plan`: where the
  // trial stands in a plan being run.
  void trial_started(const TrialStart& start, std::optional<PlanPlace> plan = std::nullopt);
  bool trial_running() const { return running_.has_value(); }

  // One step of the adjustment control (+1 up, -1 down), a typed or pasted edit.
  void stepped(int direction);
  void typed();
  // The figure size the comparison drawing read; none when its box was not a number.
  void comparison_size(std::optional<std::int32_t> size) { comparison_size_ = size; }

  // Ends the running trial, if there is one: its row goes to the file. The final length
  // is none when the adjustment box did not hold a whole number. Throws
  // CannotWriteRecord; the row is then kept by the file and still counts as measured.
  void end_trial(EndedBy ended_by, std::optional<std::int32_t> final_length);

  // Every trial ended in this run, in order.
  const std::vector<TrialRow>& finished() const { return finished_; }

 private:
  RecordFile& file_;
  RunInfo run_;
  Clock clock_;
  SteadyClock steady_clock_;
  int first_trial_ = 1;
  std::optional<TrialRow> running_;
  std::chrono::steady_clock::time_point running_since_;
  std::optional<std::int32_t> comparison_size_;
  std::vector<TrialRow> finished_;
};

// Where the rows of a run ended up, for the exit summary: in the record file, in the
// file they were saved to instead, or nowhere.
struct RowsKept {
  std::string path;
  std::size_t unwritten = 0;
  std::string other_path;  // empty when none were saved elsewhere
  std::size_t saved_elsewhere = 0;
};

// The exit summary: how many trials were recorded and where, and, per condition (shape,
// test length, figure size), their number and the mean and standard deviation of the
// constant error.
std::string summary(const std::vector<TrialRow>& rows, const RowsKept& where);

}  // namespace record
