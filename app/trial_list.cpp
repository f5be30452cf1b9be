// SPDX-License-Identifier: MIT
#include "app/trial_list.h"

#include <string>
#include <vector>

#include "app/plan_run.h"
#include "plan/load_plan.h"
#include "plan/trial_list.h"
#include "plan/trial_order.h"

namespace baldwin {

int list_trials(const Options& options, std::uint32_t clock_seed, std::ostream& out, std::ostream& err) {
  const plan::RunSettings run = run_settings(options, clock_seed);
  const plan::Checked<plan::Plan> loaded = plan::load_plan(*options.plan_path);
  // A plan that failed to load passes its problem on as the listing's problem, so the single check
  // below covers both failures.
  const plan::Checked<std::vector<plan::PlannedTrial>> listed =
      loaded.value ? plan::plan_trials(*loaded.value, run, window_starts())
                   : plan::Checked<std::vector<plan::PlannedTrial>>{std::nullopt, loaded.problem};
  if (!listed.value) {
    err << "baldwin: " << listed.problem << "\n";
    return 2;
  }
  // The flush makes a failed write show in the stream's state before it is checked.
  out << plan::list_csv(*listed.value, run.seed) << std::flush;
  if (!out) {
    err << "baldwin: the list could not be written to standard output\n";
    return 1;
  }
  // The seed is named only when it came from the clock and the order is random, so that the same
  // drawn order can be run again with --seed.
  if (!options.seed && run.order == plan::Order::random) {
    err << "baldwin: the order was drawn from seed " << run.seed << " (from the clock); give --seed " << run.seed
        << " to run this order\n";
  }
  return 0;
}

}  // namespace baldwin
