// SPDX-License-Identifier: MIT
#include "app/plan_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/window_layout.h"
#include "fileio/file_io.h"
#include "plan/load_plan.h"
#include "plan/resume.h"
#include "plan/trial_list.h"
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
    throw Refusal(path + ": the file exists and " + read.problem + "; " + read.remedy);
  }
  const std::string refusal = plan_refusal_for_version(path, read.contents->format.version);
  if (!refusal.empty()) throw Refusal(refusal);
  RecordRows result;
  std::vector<record::UnreadLine>& unread = read.contents->unread;
  for (record::ReadRow& r : read.contents->rows) {
    plan::RecordedTrial row;
    row.observer = r.row.observer;
    row.run.seed = r.row.seed;
    row.finished = record::finished(r.row);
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
  // The end that a power cut tore is moved aside as the record is opened, which says so.
  std::erase_if(unread, [](const record::UnreadLine& u) { return u.kind == record::UnreadLine::torn; });
  if (!unread.empty()) {
    std::sort(unread.begin(), unread.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    err << "baldwin: warning: " << path << ": " << unread.size()
        << (unread.size() == 1 ? " line cannot be read and counts" : " lines cannot be read and count")
        << " as no trial recorded (" << lines_text(unread) << ")\n";
  }
  return result;
}

// The byte of the lock file that stands for one observer's runs of one plan: the same
// for every form of the plan's text (its form without a byte-order mark and with LF line
// ends names it).
std::uint32_t lock_byte(const plan::Plan& plan, const std::string& observer) {
  std::string text = plan.sha256;
  for (const plan::FormDigest& other : plan.other_forms) {
    if (other.form == plan::TextForm{}) text = other.sha256;
  }
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : observer + '\0' + text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211u;
  }
  return static_cast<std::uint32_t>(hash % 0x7FFFFFFFu);
}

std::shared_ptr<const fileio::ByteLock> lock_runs(const std::string& log, const plan::Plan& plan,
                                                  const std::string& observer, std::ostream& err) {
  const std::string path = run_lock_path(log);
  auto lock = std::make_shared<const fileio::ByteLock>(path, lock_byte(plan, observer));
  const std::string runs = "plan " + plan.file_name + " for observer '" + observer + "' with this record";
  switch (lock->state()) {
    case fileio::ByteLock::State::held:
      return lock;
    case fileio::ByteLock::State::held_elsewhere:
      throw Refusal(log + ": another program is running " + runs +
                    " now, on this machine or another one that shares the folder (it holds the lock in " + path +
                    "): let it finish, or close it, first; a program that has ended, even by a crash, holds "
                    "no lock");
    case fileio::ByteLock::State::unavailable:
      break;
  }
  // A missing folder is told when the record is opened.
  if (lock->error() != ENOENT && lock->error() != ENOTDIR) {
    err << "baldwin: warning: " << path << " cannot be locked (" << std::strerror(lock->error())
        << "); let no other program run " << runs << " meanwhile\n";
  }
  return nullptr;
}

// "LF line ends and CRLF line ends and a byte-order mark": the forms of the plan's text
// that earlier rows of the run were made with, when they are not the file's.
std::string earlier_forms(const PlanRun& run, const std::string& observer,
                          const std::vector<plan::RecordedTrial>& rows) {
  std::vector<std::string> forms;
  for (const plan::RecordedTrial& row : rows) {
    if (row.observer != observer || row.run != run.run) continue;
    if (const plan::FormDigest* other = run.plan.other_form(row.plan_sha256)) {
      const std::string form = plan::describe(other->form);
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }
  std::string text;
  for (const std::string& form : forms) text += (text.empty() ? "" : ", then ") + form;
  return text;
}

PlanRun make_run(const Options& options, std::uint32_t clock_seed, std::ostream& err) {
  PlanRun result;
  plan::Checked<plan::Plan> loaded = plan::load_plan(*options.plan_path);
  if (!loaded.value) throw Refusal(loaded.problem);
  result.plan = std::move(*loaded.value);
  result.run = run_settings(options, clock_seed);
  const std::string& log = *options.log_path;
  // Taken before the record is read: what the record says then holds while this program
  // runs, since no other program adds to or starts this observer's runs of the plan.
  result.lock = lock_runs(log, result.plan, options.observer, err);
  const std::optional<RecordRows> record = read_record(log, err);
  const std::vector<plan::RecordedTrial> no_rows;
  const std::vector<plan::RecordedTrial>& rows = record ? record->rows : no_rows;

  if (!options.resume) {
    plan::Checked<std::vector<plan::PlannedTrial>> trials =
        plan::plan_trials(result.plan, result.run, window_starts());
    if (!trials.value) throw Refusal(trials.problem);
    result.trials = std::move(*trials.value);
    for (std::size_t i = 0; i < result.trials.size(); ++i) result.to_run.push_back(i);
    const std::string refusal =
        plan::new_run_refusal(result.plan, window_starts(), options.observer, result.run, rows);
    if (!refusal.empty()) throw Refusal(log + ": " + refusal);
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
  for (const record::ReadRow& read : record->read) {
    if (result.holds(read.row, options.observer) && (last == nullptr || read.row.trial > last->row.trial)) {
      last = &read;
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
  // The same text saved again (a spreadsheet's CRLF, an editor's byte-order mark) is the
  // same plan; the rows from now on carry the file's own SHA-256.
  if (const std::string then = earlier_forms(result, options.observer, record->rows); !then.empty()) {
    err << "baldwin: " << *options.plan_path << " differs from the plan file of the earlier rows of this run "
        << "only in its line ends or byte-order mark (then " << then << ", now " << plan::describe(result.plan.form)
        << "): the text is the same, so the run goes on, and its new rows carry the file's present plan_sha256 "
        << result.plan.sha256 << "\n";
  }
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

bool PlanRun::holds(const record::TrialRow& row, std::string_view observer) const {
  return row.observer == observer && row.plan && plan.same_text(row.plan->sha256) && row.seed == run.seed &&
         row.plan->order == plan::order_name(run.order) && row.plan->repetitions == run.repetitions;
}

std::string_view start_box_of(const plan::PlannedTrial& trial) { return plan::start_box_name(trial.start_from); }

plan::RunSettings run_settings(const Options& options, std::uint32_t clock_seed) {
  return {options.seed.value_or(clock_seed), options.order.value_or(plan::Order::random),
          options.repetitions.value_or(1)};
}

std::string run_lock_path(const std::string& log_path) { return log_path + ".lock"; }

plan::Starts window_starts() { return {stored_text_value("Edit4"), stored_text_value("Edit13")}; }

std::string plan_refusal_for_version(const std::string& path, int version, std::string_view advice) {
  if (version >= record::kPlanRecordVersion) return {};
  return path + ": the file is a record of version " + std::to_string(version) +
         ", whose columns cannot tie a row to a plan (it has no plan_file, plan_position and the like); " +
         std::string(advice);
}

std::optional<PlanRun> prepare_plan_run(const Options& options, std::uint32_t clock_seed, std::ostream& err) {
  try {
    return make_run(options, clock_seed, err);
  } catch (const std::exception& e) {  // a Refusal, or anything else that stops the run
    err << "baldwin: " << e.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace baldwin
