// SPDX-License-Identifier: MIT
#include "app/trial_list.h"

#include <string>
#include <vector>

#include "app/plan_run.h"
#include "plan/load_plan.h"
#include "plan/trial_order.h"
#include "record/trial_row.h"

namespace baldwin {

namespace {

// The record's names for what a row of the list holds.
constexpr const char* kListHeader =
    "plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed\n";

}  // namespace

int list_trials(const Options& options, std::uint32_t clock_seed, std::ostream& out, std::ostream& err) {
  const plan::RunSettings run = run_settings(options, clock_seed);
  const plan::Checked<plan::Plan> loaded = plan::load_plan(*options.plan_path);
  const plan::Checked<std::vector<plan::PlannedTrial>> listed =
      loaded.value ? plan::plan_trials(*loaded.value, run, window_starts())
                   : plan::Checked<std::vector<plan::PlannedTrial>>{std::nullopt, loaded.problem};
  if (!listed.value) {
    err << "baldwin: " << listed.problem << "\n";
    return 2;
  }
  const std::vector<plan::PlannedTrial>& trials = *listed.value;
  std::string text = kListHeader;
  const std::string seed = std::to_string(run.seed);
  for (const plan::PlannedTrial& t : trials) {
    text += std::to_string(t.position) + ',' + std::to_string(t.repetition) + ',' + std::to_string(t.condition) +
            ',' + std::string(record::shape_name(t.shape)) + ',' + std::to_string(t.figure_size) + ',' +
            std::to_string(t.test_length) + ',' + std::to_string(t.start_length) + ',' +
            std::string(start_box_of(t)) + ',' + seed + '\n';
  }
  out << text << std::flush;
  if (!out) {
    err << "baldwin: the list could not be written to standard output\n";
    return 1;
  }
  if (!options.seed && run.order == plan::Order::random) {
    err << "baldwin: the order was drawn from seed " << seed << " (from the clock); give --seed " << seed
        << " to run this order\n";
  }
  return 0;
}

}  // namespace baldwin
