// SPDX-License-Identifier: MIT
#pragma once
// A run of a plan (--plan), decided before any window or record file is opened: the
// plan checked, its trials in their order, and with --resume the trials the record
// still lacks. No Qt here: every refusal is checked without a display.
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "fileio/byte_lock.h"
#include "plan/plan_file.h"
#include "plan/trial_order.h"
#include "record/trial_row.h"

namespace baldwin {

struct PlanRun {
  plan::Plan plan;
  plan::RunSettings run;
  std::vector<plan::PlannedTrial> trials;  // the whole run, in its order
  std::vector<std::size_t> to_run;         // indices into trials, in order
  int first_trial = 1;                     // the `trial` number of the first row this program writes
  std::optional<int> resumed_at;           // the position a resumed run goes on from
  // This observer's runs of this plan with this record are ours while it is held: no
  // other program starts or resumes one meanwhile. None where the file system takes no
  // locks (a warning said so).
  std::shared_ptr<const fileio::ByteLock> lock;

  // What ties the row of a trial to this run.
  record::PlanPlace place_of(const plan::PlannedTrial& trial) const;
  // Whether a row of the record is one of this run: the observer's, of this plan's text
  // (in any of its forms), made with this run's seed, order and repetitions.
  bool holds(const record::TrialRow& row, std::string_view observer) const;
};

// The record's start_box of a planned trial: Edit4, Edit13, or plan for a row's own.
std::string_view start_box_of(const plan::PlannedTrial& trial);

// The two start boxes' values as the window opens: the starts of a condition without
// its own start length.
plan::Starts window_starts();

// How a new run is made: --seed (or `clock_seed`), --order and --repetitions, or their
// defaults.
plan::RunSettings run_settings(const Options& options, std::uint32_t clock_seed);

// Reads the plan and the record, without writing to either: a new run is refused while
// the observer has an unfinished run of the plan in the record, a resumed one goes on
// with it. Takes the lock of this observer's runs of the plan in the lock file beside the
// record (FILE.lock, made if it is not there), and refuses while another program holds
// it. When the run cannot be made, says why on err in one line and returns none (the
// caller exits with 2). `clock_seed` is the seed of a new run given no --seed.
std::optional<PlanRun> prepare_plan_run(const Options& options, std::uint32_t clock_seed, std::ostream& err);

// The lock file of the record at `log_path`: the same path with ".lock" added.
std::string run_lock_path(const std::string& log_path);

// Why a record file of `version` cannot take the rows of a plan (empty: it can), ending
// with `advice`, what to do instead.
inline constexpr std::string_view kNewLogAdvice = "give a new file to --log for a run of a plan";
std::string plan_refusal_for_version(const std::string& path, int version,
                                     std::string_view advice = kNewLogAdvice);

}  // namespace baldwin
