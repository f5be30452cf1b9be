// SPDX-License-Identifier: MIT
#include "plan/load_plan.h"

#include <cerrno>
#include <cstring>

#include "digest/sha256.h"
#include "fileio/file_io.h"

namespace plan {

Checked<Plan> load_plan(const std::string& path) {
  const fileio::FileBytes file = fileio::read_whole_file(path, kMostPlanBytes);
  // An EFBIG from the read is taken as a file past kMostPlanBytes, reported with the limit in MiB
  // (1024 * 1024 / 1024 / 1024 = 1).
  if (file.error == EFBIG) {
    return {std::nullopt,
            path + ": larger than " + std::to_string(kMostPlanBytes / 1024 / 1024) + " MiB, which no plan is"};
  }
  if (file.error != 0) return {std::nullopt, path + ": cannot read it: " + std::strerror(file.error)};
  Checked<std::vector<Condition>> conditions = parse_conditions(file.bytes, path);
  if (!conditions.value) return {std::nullopt, std::move(conditions.problem)};

  // For a path without '/', rfind gives npos and npos + 1 wraps to 0, so the whole path becomes
  // the name.
  Plan plan{path.substr(path.rfind('/') + 1), digest::sha256_hex(file.bytes), std::move(*conditions.value)};
  plan.form = form_of(file.bytes);
  // These digests let rows made before the text was saved again with other line ends or mark still
  // match this plan.
  for (const TextForm& other : other_forms(plan.form)) {
    plan.other_forms.push_back({other, digest::sha256_hex(in_form(file.bytes, other))});
  }
  return {std::move(plan), {}};
}

}  // namespace plan
