// SPDX-License-Identifier: MIT
#include "app/plan_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/window_layout.h"
#include "fileio/file_io.h"
#include "plan/resume.h"
#include "record/record_reader.h"
#include "stimulus/figure.h"

namespace baldwin {

namespace {

std::int32_t stored_text_value(std::string_view control) {
  for (const ControlLayout& c : kControls) {
    if (c.name == control) return stimulus::read_integer(std::string(c.text));
  }
  return 0;
}

// The record's rows as far as a resume needs them, each with its trial number and line.
// A file that is missing holds no rows.
struct RecordRows {
  std::vector<plan::RecordedTrial> rows;
  std::vector<record::ReadRow> read;  // the same rows as the record holds them
};

class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "line 7 (why); line 12 (why)", at most the first ten.
std::string lines_text(const std::vector<record::UnreadLine>& lines) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) {
    text += (i == 0 ? "line " : "; line ") + std::to_string(lines[i].line) + ": " + lines[i].reason;
  }
  if (lines.size() > kShown) text += "; and " + std::to_string(lines.size() - kShown) + " more";
  return text;
}

std::optional<RecordRows> read_record(const std::string& path, std::ostream& err) {
  const fileio::FileBytes file = fileio::read_whole_file(path);
  if (file.error == ENOENT) return std::nullopt;
  if (file.error != 0) throw Refusal(path + ": cannot read it: " + std::strerror(file.error));
  record::RecordRead read = record::read_record(file.bytes);
  if (!read.contents) {
    throw Refusal(path + ": the file exists and " + read.problem + "; give a new file or one written by baldwin");
  }
  const std::string refusal = plan_refusal_for_version(path, read.contents->format.version);
  if (!refusal.empty()) throw Refusal(refusal);
  RecordRows result;
  std::vector<record::UnreadLine>& unread = read.contents->unread;
  for (record::ReadRow& r : read.contents->rows) {
    plan::RecordedTrial row;
    row.observer = r.row.observer;
    row.run.seed = r.row.seed;
    row.finished = r.row.ended_by != record::EndedBy::window_closed;
    if (const std::optional<record::PlanPlace>& place = r.row.plan) {
      const std::optional<plan::Order> order = plan::order_from_name(place->order);
      if (!order) {
        unread.push_back({record::UnreadLine::unreadable, r.line, 0, 0,
                          "plan_order '" + place->order + "' is no order of a plan"});
        continue;
      }
      row.plan_file = place->file;
      row.plan_sha256 = place->sha256;
      row.run.order = *order;
      row.run.repetitions = place->repetitions;
      row.position = place->position;
    }
    result.rows.push_back(std::move(row));
    result.read.push_back(std::move(r));
  }
  // A damaged line blocks nothing: its trial, whoever's it was, counts as not recorded.
  if (!unread.empty()) {
    std::sort(unread.begin(), unread.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    err << "baldwin: warning: " << path << ": " << unread.size()
        << (unread.size() == 1 ? " line cannot be read and counts" : " lines cannot be read and count")
        << " as no trial recorded (" << lines_text(unread) << ")\n";
  }
  return result;
}

std::string settings_text(const plan::RunSettings& run) {
  return "seed " + std::to_string(run.seed) + ", order " + std::string(plan::order_name(run.order)) +
         ", repetitions " + std::to_string(run.repetitions);
}

PlanRun make_run(const Options& options, std::uint32_t clock_seed, std::ostream& err) {
  PlanRun result;
  result.plan = plan::load_plan(*options.plan_path);
  result.run = run_settings(options, clock_seed);
  const std::optional<RecordRows> record = read_record(*options.log_path, err);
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
  const record::ReadRow* last = nullptr;
  for (std::size_t i = 0; i < record->rows.size(); ++i) {
    const plan::RecordedTrial& row = record->rows[i];
    if (row.observer == options.observer && row.plan_sha256 == result.plan.sha256 && row.run == result.run &&
        (last == nullptr || record->read[i].row.trial > last->row.trial)) {
      last = &record->read[i];
    }
  }
  // The trials still to run are numbered on from the record's last.
  const int still_to_run = static_cast<int>(result.to_run.size());
  if (last != nullptr && last->row.trial > std::numeric_limits<std::int32_t>::max() - still_to_run) {
    throw Refusal(log + ", line " + std::to_string(last->line) + ": trial " + std::to_string(last->row.trial) +
                  " leaves no numbers for the " + std::to_string(still_to_run) +
                  " trials still to run: the record was changed");
  }
  result.first_trial = last != nullptr ? last->row.trial + 1 : 1;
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

plan::RunSettings run_settings(const Options& options, std::uint32_t clock_seed) {
  return {options.seed.value_or(clock_seed), options.order.value_or(plan::Order::random),
          options.repetitions.value_or(1)};
}

plan::Starts window_starts() { return {stored_text_value("Edit4"), stored_text_value("Edit13")}; }

std::string plan_refusal_for_version(const std::string& path, int version) {
  if (version >= record::kPlanRecordVersion) return {};
  return path + ": the file is a record of version " + std::to_string(version) +
         ", whose columns cannot tie a row to a plan (it has no plan_file, plan_position and the like); "
         "give a new file to --log for a run of a plan";
}

std::optional<PlanRun> prepare_plan_run(const Options& options, std::uint32_t clock_seed, std::ostream& err) {
  try {
    return make_run(options, clock_seed, err);
  } catch (const std::exception& e) {  // PlanError, Refusal
    err << "baldwin: " << e.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace baldwin
