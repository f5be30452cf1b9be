// SPDX-License-Identifier: MIT
#include "app/plan_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <map>

#include "app/window_layout.h"
#include "plan/resume.h"
#include "plan/spreadsheet_csv.h"
#include "stimulus/figure.h"

namespace baldwin {

namespace {

std::int32_t stored_text_value(std::string_view control) {
  for (const ControlLayout& c : kControls) {
    if (c.name == control) return stimulus::read_integer(std::string(c.text));
  }
  return 0;
}

// The record's rows as far as a resume needs them, with the largest trial number of
// each run. A file that is missing holds no rows.
struct RecordRows {
  std::vector<plan::RecordedTrial> rows;
  std::vector<int> trial_numbers;  // one per row
};

class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::optional<RecordRows> read_record(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (errno == ENOENT) return std::nullopt;
    throw Refusal(path + ": cannot read it: " + std::strerror(errno));
  }
  std::string bytes;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw Refusal(path + ": cannot read it");
  std::vector<plan::CsvRecord> records;
  try {
    records = plan::read_spreadsheet_csv(bytes);
  } catch (const plan::CsvError& e) {
    throw Refusal(path + ", line " + std::to_string(e.line()) + ": " + e.what() +
                  "; it is no baldwin record: give a new file");
  }
  RecordRows result;
  if (records.empty() || (records.size() == 1 && records[0].fields == std::vector<std::string>{""})) {
    return result;
  }
  const std::vector<std::string>& header = records[0].fields;
  const std::optional<int> version = record::version_of_columns(header);
  if (!version) {
    throw Refusal(path + ": the file exists and its header is not that of a baldwin record; give a new file "
                  "or one written by baldwin");
  }
  const std::string refusal = plan_refusal_for_version(path, *version);
  if (!refusal.empty()) throw Refusal(refusal);
  std::map<std::string_view, std::size_t> column;
  for (std::size_t k = 0; k < header.size(); ++k) column[header[k]] = k;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const std::vector<std::string>& f = records[r].fields;
    if (f.size() != header.size()) continue;  // a blank line, or a row cut short
    auto at = [&](std::string_view name) -> const std::string& { return f[column.at(name)]; };
    auto whole = [&](std::string_view name) {
      return plan::read_whole_number(at(name), {0, std::numeric_limits<std::int32_t>::max()}).value.value_or(0);
    };
    plan::RecordedTrial row;
    row.observer = at("observer");
    row.plan_file = at("plan_file");
    row.plan_sha256 = at("plan_sha256");
    row.run.seed = static_cast<std::uint32_t>(std::strtoul(at("seed").c_str(), nullptr, 10));
    row.run.order = plan::order_from_name(at("plan_order")).value_or(plan::Order::random);
    row.run.repetitions = whole("plan_repetitions");
    row.position = whole("plan_position");
    row.finished = at("ended_by") != record::ended_by_name(record::EndedBy::window_closed);
    result.rows.push_back(row);
    result.trial_numbers.push_back(whole("trial"));
  }
  return result;
}

std::string settings_text(const plan::RunSettings& run) {
  return "seed " + std::to_string(run.seed) + ", order " + std::string(plan::order_name(run.order)) +
         ", repetitions " + std::to_string(run.repetitions);
}

PlanRun make_run(const Options& options, std::uint32_t clock_seed) {
  PlanRun result;
  result.plan = plan::load_plan(*options.plan_path);
  result.run.seed = options.seed.value_or(clock_seed);
  result.run.order = options.order.value_or(plan::Order::random);
  result.run.repetitions = options.repetitions.value_or(1);
  const std::optional<RecordRows> record = read_record(*options.log_path);
  const std::string& log = *options.log_path;

  if (!options.resume) {
    result.trials = plan::plan_trials(result.plan, result.run, window_starts());
    for (std::size_t i = 0; i < result.trials.size(); ++i) result.to_run.push_back(i);
    // The same run twice in one record could not be told apart when it is resumed.
    if (record) {
      for (const plan::RecordedTrial& row : record->rows) {
        if (row.observer == options.observer && row.plan_sha256 == result.plan.sha256 && row.run == result.run) {
          throw Refusal(log + ": the record holds rows of plan " + result.plan.file_name + " for observer '" +
                        options.observer + "' with " + settings_text(result.run) +
                        " already: add --resume to go on with them, or give another seed");
        }
      }
    }
    return result;
  }

  if (!record) throw Refusal(log + ": no such record file, so nothing to resume: start without --resume");
  const plan::ResumeResult resumed =
      plan::resume(result.plan, window_starts(),
                   {options.observer, options.seed, options.order, options.repetitions}, record->rows);
  if (!resumed.resumption) throw Refusal(log + ": " + resumed.refusal);
  const plan::Resumption& r = *resumed.resumption;
  result.run = r.run;
  result.trials = r.trials;
  result.to_run = r.missing;
  result.resumed_at = result.trials[r.missing.front()].position;
  int last_trial = 0;
  for (std::size_t i = 0; i < record->rows.size(); ++i) {
    const plan::RecordedTrial& row = record->rows[i];
    if (row.observer == options.observer && row.plan_sha256 == result.plan.sha256 && row.run == result.run) {
      last_trial = std::max(last_trial, record->trial_numbers[i]);
    }
  }
  result.first_trial = last_trial + 1;
  return result;
}

}  // namespace

record::PlanPlace PlanRun::place_of(const plan::PlannedTrial& trial) const {
  return {plan.file_name,
          plan.sha256,
          std::string(plan::order_name(run.order)),
          run.repetitions,
          static_cast<int>(trials.size()),
          trial.position,
          trial.condition,
          trial.repetition};
}

std::string_view start_box_of(const plan::PlannedTrial& trial) {
  switch (trial.start_from) {
    case plan::StartFrom::first_box: return "Edit4";
    case plan::StartFrom::second_box: return "Edit13";
    case plan::StartFrom::plan_row: return "plan";
  }
  return "plan";
}

plan::Starts window_starts() { return {stored_text_value("Edit4"), stored_text_value("Edit13")}; }

std::string plan_refusal_for_version(const std::string& path, int version, std::string_view advice) {
  if (version >= record::kPlanRecordVersion) return {};
  return path + ": the file is a record of version " + std::to_string(version) +
         ", whose columns cannot tie a row to a plan (it has no plan_file, plan_position and the like); " +
         std::string(advice);
}

std::optional<PlanRun> prepare_plan_run(const Options& options, std::uint32_t clock_seed, std::ostream& err) {
  try {
    return make_run(options, clock_seed);
  } catch (const std::exception& e) {  // PlanError, Refusal
    err << "baldwin: " << e.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace baldwin
