// SPDX-License-Identifier: MIT
// The plans for the browser: the page hands over a plan file's bytes with the run's seed,
// repetitions and order, and gets back the run's trials as `baldwin --list` prints them,
// or the message with which the desktop program refuses that plan. The same reading and
// the same order as on the desktop; a refusal is a value, never an exception.
#include <cstdint>
#include <string>
#include <string_view>

#include "module_input.h"
#include "plan/plan_file.h"
#include "plan/trial_list.h"
#include "plan/trial_order.h"

#define BALDWIN_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// Mirrored in web/src/stimulus_module.ts.
enum PlanStatus : std::int32_t { kListed = 0, kRefused = 1, kNoInput = 2 };

ModuleInput input;
std::string output;

}  // namespace

// The largest plan file there is; the page hands over at most one byte more, which is
// enough to refuse a larger one.
BALDWIN_EXPORT("baldwin_plan_most_bytes")
std::int32_t baldwin_plan_most_bytes() { return static_cast<std::int32_t>(plan::kMostPlanBytes); }

// Room for the file's name and bytes, one after the other; 0 when there is no memory for
// them or they are more than a plan and its name can be.
BALDWIN_EXPORT("baldwin_plan_input")
char* baldwin_plan_input(std::int32_t size) { return input.make_room(size, plan::kMostPlanBytes + 1 + 4096); }

// The run of the plan in the input (the name's `name_size` bytes, then the file's): the
// list (kListed) or the refusal (kRefused), as text at baldwin_plan_output. `order` is 0
// for random, 1 for sequential.
BALDWIN_EXPORT("baldwin_plan_list")
std::int32_t baldwin_plan_list(std::int32_t name_size, std::uint32_t seed, std::int32_t repetitions,
                               std::int32_t order) {
  const std::string_view given = input.bytes();
  if (!input.given() || name_size < 0 || static_cast<std::size_t>(name_size) > given.size()) return kNoInput;
  const std::string_view name = given.substr(0, static_cast<std::size_t>(name_size));
  const std::string_view bytes = given.substr(static_cast<std::size_t>(name_size));
  output.clear();
  if (bytes.size() > plan::kMostPlanBytes) {
    output = std::string(name) + ": larger than " + std::to_string(plan::kMostPlanBytes / 1024 / 1024) +
             " MiB, which no plan is";
    return kRefused;
  }
  plan::Checked<std::vector<plan::Condition>> conditions = plan::parse_conditions(bytes, name);
  if (!conditions.value) {
    output = std::move(conditions.problem);
    return kRefused;
  }
  // The name as the record has it: without its folder.
  plan::Plan the_plan{std::string(name.substr(name.rfind('/') + 1)), {}, std::move(*conditions.value)};
  if (order != 0 && order != 1) {
    output = "the order must be random or sequential";
    return kRefused;
  }
  const plan::RunSettings run{seed, order == 1 ? plan::Order::sequential : plan::Order::random, repetitions};
  const plan::Checked<std::vector<plan::PlannedTrial>> trials = plan::plan_trials(the_plan, run, plan::Starts{});
  if (!trials.value) {
    output = trials.problem;
    return kRefused;
  }
  output = plan::list_csv(*trials.value, seed);
  return kListed;
}

BALDWIN_EXPORT("baldwin_plan_output")
const char* baldwin_plan_output() { return output.data(); }

BALDWIN_EXPORT("baldwin_plan_output_size")
std::int32_t baldwin_plan_output_size() { return static_cast<std::int32_t>(output.size()); }
