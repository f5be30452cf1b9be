// SPDX-License-Identifier: MIT
#include "plan/resume.h"

#include <algorithm>
#include <array>

namespace plan {

namespace {

// The settings as messages show them, such as "seed 7, order random, repetitions 2".
std::string settings_text(const RunSettings& run) {
  return "seed " + std::to_string(run.seed) + ", order " + std::string(order_name(run.order)) +
         ", repetitions " + std::to_string(run.repetitions);
}

ResumeResult refused(std::string reason) { return {std::nullopt, std::move(reason)}; }

std::string quoted_id(std::string_view id) { return "'" + std::string(id) + "'"; }

// The ways in which observer IDs are told apart by mistake, each with the form of an ID
// it leaves out.
std::string without_blanks(std::string_view id) {
  // Drops ASCII spaces, tabs and the three-byte UTF-8 full-width space; i += 2 plus the loop's ++
  // steps over all three bytes.
  std::string out;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (id[i] == ' ' || id[i] == '\t') continue;
    if (id.substr(i).starts_with("\xE3\x80\x80")) {  // the full-width space
      i += 2;
      continue;
    }
    out += id[i];
  }
  return out;
}

// ASCII letters only; the bytes of other characters stay as they are.
std::string lower_case(std::string_view id) {
  std::string out(id);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string without_leading_zeros(std::string_view id) {
  std::string out;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool starts_number = i == 0 || !is_digit(id[i - 1]);
    // At the start of each run of digits, a zero followed by another digit is dropped: "001"
    // becomes "1" and "a007b" becomes "a7b", while "0" and "100" stay.
    if (starts_number) {
      while (id[i] == '0' && i + 1 < id.size() && is_digit(id[i + 1])) ++i;
    }
    out += id[i];
  }
  return out;
}

struct Likeness {
  const char* name;
  std::string (*ignore)(std::string_view);
};
constexpr std::array<Likeness, 3> kLikenesses = {{
    {"blanks", without_blanks},
    {"upper and lower case", lower_case},
    {"leading zeros", without_leading_zeros},
}};

// The ID with every likeness but the one at `skipped` left out.
std::string ignoring_all_but(std::string_view id, std::size_t skipped) {
  // With skipped at kLikenesses.size() no likeness is spared, so all three are left out, in the
  // array's order.
  std::string out(id);
  for (std::size_t k = 0; k < kLikenesses.size(); ++k) {
    if (k != skipped) out = kLikenesses[k].ignore(out);
  }
  return out;
}

// The observers other than `observer` with rows of the plan, in the order of the record.
std::vector<std::string> other_observers(const Plan& plan, const std::string& observer,
                                         std::span<const RecordedTrial> rows) {
  std::vector<std::string> others;
  for (const RecordedTrial& row : rows) {
    // Only rows of this plan, in any of its text forms, count, and each other observer is listed
    // once.
    if (row.observer != observer && plan.same_text(row.plan_sha256) &&
        std::find(others.begin(), others.end(), row.observer) == others.end()) {
      others.push_back(row.observer);
    }
  }
  return others;
}

}  // namespace

std::string near_miss(std::string_view given, std::string_view recorded) {
  // Empty when the IDs are equal, or when they still differ with all three likenesses left out.
  if (given == recorded || ignoring_all_but(given, kLikenesses.size()) != ignoring_all_but(recorded, kLikenesses.size())) {
    return {};
  }
  // Those without which the two would still differ.
  std::vector<std::string> differences;
  // A likeness is named when sparing it alone keeps the IDs apart: "P01" against "p1" gives "upper
  // and lower case and leading zeros", and "p01" against "p1" gives "leading zeros".
  for (std::size_t k = 0; k < kLikenesses.size(); ++k) {
    if (ignoring_all_but(given, k) != ignoring_all_but(recorded, k)) differences.emplace_back(kLikenesses[k].name);
  }
  return and_list(differences);
}

std::string describe(const RecordedRun& run) {
  return settings_text(run.run) + ": " + std::to_string(run.recorded) + " of " + std::to_string(run.trials) +
         " trials recorded";
}

std::vector<RecordedRun> recorded_runs(const Plan& plan, Starts starts, const std::string& observer,
                                       std::span<const RecordedTrial> rows) {
  // Rows are grouped by their run settings; runs keeps the order of first appearance, and has_row
  // is kept parallel to it by index.
  std::vector<RecordedRun> runs;
  std::vector<std::vector<bool>> has_row;  // per run, per position
  for (const RecordedTrial& row : rows) {
    if (row.observer != observer || !plan.same_text(row.plan_sha256)) continue;
    auto run = std::find_if(runs.begin(), runs.end(), [&row](const RecordedRun& r) { return r.run == row.run; });
    if (run == runs.end()) {
      // The run's trial count comes from planning it again with the row's settings; when that
      // fails the count is 0, so no row of that run is counted.
      const Checked<std::vector<PlannedTrial>> trials = plan_trials(plan, row.run, starts);
      runs.push_back({row.run, trials.value ? trials.value->size() : 0, 0});
      has_row.emplace_back(runs.back().trials, false);
      run = runs.end() - 1;
    }
    std::vector<bool>& positions = has_row[static_cast<std::size_t>(run - runs.begin())];
    // Only a finished row with a position inside the run counts, and each position once, so a
    // trial recorded twice adds one.
    if (row.finished && row.position >= 1 && static_cast<std::size_t>(row.position) <= positions.size() &&
        !positions[static_cast<std::size_t>(row.position) - 1]) {
      positions[static_cast<std::size_t>(row.position) - 1] = true;
      ++run->recorded;
    }
  }
  return runs;
}

std::string new_run_refusal(const Plan& plan, Starts starts, const std::string& observer, const RunSettings& run,
                            std::span<const RecordedTrial> rows) {
  const std::string whose = "observer " + quoted_id(observer);
  std::vector<RecordedRun> unfinished;
  bool same_settings = false;
  for (const RecordedRun& r : recorded_runs(plan, starts, observer, rows)) {
    // A run no plan can have (an edited record) cannot be resumed either: it blocks nothing.
    if (r.trials > 0 && !r.finished()) unfinished.push_back(r);
    // A finished run with these very settings also refuses the new run, but only when no run is
    // unfinished.
    same_settings = same_settings || r.run == run;
  }
  if (unfinished.size() == 1) {
    return whose + " has an unfinished run of plan " + plan.file_name + " in the record (" + describe(unfinished[0]) +
           "): add --resume to go on with it, or give another file to --log for a new run";
  }
  if (!unfinished.empty()) {
    std::string runs;
    // Runs are joined with "; " between them, with nothing before the first.
    for (const RecordedRun& r : unfinished) runs += (runs.empty() ? "" : "; ") + describe(r);
    return whose + " has " + std::to_string(unfinished.size()) + " unfinished runs of plan " + plan.file_name +
           " in the record (" + runs +
           "): add --resume and --seed to go on with one, or give another file to --log for a new run";
  }
  if (same_settings) {
    return "the record holds a run of plan " + plan.file_name + " for " + whose + " with " + settings_text(run) +
           " already: give another --seed for another run";
  }
  return {};
}

ResumeResult resume(const Plan& plan, Starts starts, const ResumeRequest& request,
                    std::span<const RecordedTrial> rows) {
  const std::string whose = "observer " + quoted_id(request.observer);
  const std::string of_plan = "plan " + plan.file_name;

  const std::vector<RecordedRun> runs = recorded_runs(plan, starts, request.observer, rows);
  // With no run of this plan for the observer, the refusal gives in turn a changed file, a
  // differently typed ID, or other plans.
  if (runs.empty()) {
    bool other_contents = false;
    std::vector<std::string> other_plans;
    for (const RecordedTrial& row : rows) {
      // Rows without a plan (an empty digest) say nothing about plans and are skipped.
      if (row.observer != request.observer || row.plan_sha256.empty()) continue;
      // The same file name with none of this plan's digests means the rows were made from other
      // contents of the file.
      if (row.plan_file == plan.file_name) {
        other_contents = true;
      } else if (std::find(other_plans.begin(), other_plans.end(), row.plan_file) == other_plans.end()) {
        other_plans.push_back(row.plan_file);
      }
    }
    if (other_contents) {
      return refused("the record's rows of " + of_plan + " for " + whose +
                     " were made from other contents of that file: resume with the file as it "
                     "was then, or start a new record");
    }
    // An ID typed otherwise (or changed by a spreadsheet) would start the run over.
    const std::vector<std::string> others = other_observers(plan, request.observer, rows);
    if (!others.empty()) {
      // At most ten IDs are listed: with 13 other observers, ten are shown and then "3 more".
      constexpr std::size_t kShown = 10;
      std::vector<std::string> shown;
      for (std::size_t i = 0; i < others.size() && i < kShown; ++i) {
        const std::string likeness = near_miss(request.observer, others[i]);
        shown.push_back(quoted_id(others[i]) + (likeness.empty() ? "" : " (the same but for " + likeness + ")"));
      }
      if (others.size() > kShown) shown.push_back(std::to_string(others.size() - kShown) + " more");
      return refused("the record holds no rows of " + of_plan + " for " + whose + ", only for " +
                     (others.size() == 1 ? "observer " : "observers ") + and_list(shown) +
                     ": to go on with a run, give --observer as the record has it; start without --resume "
                     "only for a new observer");
    }
    std::string others_plans;
    // Gives ", only of plan a.csv" with each later name joined by " and ", or nothing when the
    // observer has no rows of any plan.
    for (const std::string& name : other_plans) others_plans += (others_plans.empty() ? ", only of plan " : " and ") + name;
    return refused("the record holds no rows of " + of_plan + " for " + whose + others_plans +
                   ": start without --resume");
  }

  std::vector<RecordedRun> chosen;
  for (const RecordedRun& r : runs) {
    // An option not given matches any run; each given one must equal the run's setting.
    if ((!request.seed || *request.seed == r.run.seed) && (!request.order || *request.order == r.run.order) &&
        (!request.repetitions || *request.repetitions == r.run.repetitions)) {
      chosen.push_back(r);
    }
  }
  // found lists all the observer's runs of the plan, not only the chosen ones, so a refusal shows
  // what the record holds.
  std::string found;
  for (const RecordedRun& r : runs) found += (found.empty() ? "" : "; ") + settings_text(r.run);
  if (chosen.empty()) {
    return refused("the record's rows of " + of_plan + " for " + whose + " were made with " + found +
                   ", not as the options say: leave out the options that differ");
  }
  // Of several runs, the one not finished: a finished run has nothing to resume.
  if (chosen.size() > 1) {
    std::vector<RecordedRun> unfinished;
    for (const RecordedRun& r : chosen) {
      // A run whose settings no plan allows has 0 trials and so counts as unfinished here; it is
      // refused below when planned again.
      if (!r.finished()) unfinished.push_back(r);
    }
    if (unfinished.size() > 1) {
      std::string list;
      for (const RecordedRun& r : unfinished) list += (list.empty() ? "" : "; ") + describe(r);
      return refused("the record holds " + std::to_string(unfinished.size()) + " unfinished runs of " + of_plan +
                     " for " + whose + " (" + list + "): choose one with --seed, --order or --repetitions");
    }
    if (unfinished.empty()) {
      return refused("all " + std::to_string(chosen.size()) + " runs of " + of_plan + " for " + whose + " (" +
                     found + ") are recorded already: nothing to resume");
    }
    chosen = unfinished;
  }

  // A single chosen run is taken even when finished; that case is refused below, when no trial is
  // missing.
  const RunSettings run = chosen.front().run;
  Checked<std::vector<PlannedTrial>> trials = plan_trials(plan, run, starts);
  if (!trials.value) {
    return refused("the record's rows of " + of_plan + " for " + whose + " were made with " + settings_text(run) +
                   ", which no run of this plan can have: the record was changed");
  }
  // missing starts empty and recorded at 0; both are filled from has_row below.
  Resumption resumption{run, std::move(*trials.value), {}, 0};
  std::vector<bool> has_row(resumption.trials.size(), false);
  for (const RecordedTrial& row : rows) {
    if (row.observer != request.observer || !plan.same_text(row.plan_sha256) || row.run != run) continue;
    // Unlike recorded_runs, which passes over such rows, a position outside the run refuses the
    // resume, whether the row is finished or not.
    if (row.position < 1 || static_cast<std::size_t>(row.position) > has_row.size()) {
      return refused("the record has a row of " + of_plan + " for " + whose + " at trial " +
                     std::to_string(row.position) + ", but the run has " + std::to_string(has_row.size()) +
                     " trials: the record was changed");
    }
    // An unfinished row marks nothing, so its trial is given again, and a second finished row of a
    // position sets the same flag.
    if (row.finished) has_row[static_cast<std::size_t>(row.position) - 1] = true;
  }
  // Indices are pushed in ascending order, so missing.front() is the first planned trial without a
  // finished row.
  for (std::size_t i = 0; i < has_row.size(); ++i) {
    if (has_row[i]) {
      ++resumption.recorded;
    } else {
      resumption.missing.push_back(i);
    }
  }
  if (resumption.missing.empty()) {
    return refused("all " + std::to_string(has_row.size()) + " trials of " + of_plan + " for " + whose +
                   " are recorded already: nothing to resume");
  }
  return {std::move(resumption), {}};
}

}  // namespace plan
