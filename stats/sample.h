// SPDX-License-Identifier: MIT
#pragma once
// A sample of values described: its size, mean and standard deviation, and, for a mean
// over observers, its 95 % confidence interval. Computed from the values as they are (no
// rounding on the way); a figure that needs more values than there are is none.
#include <cstddef>
#include <optional>
#include <span>

namespace stats {

struct Description {
  std::size_t n = 0;
  std::optional<double> mean;  // none without values
  std::optional<double> sd;    // the sample standard deviation (n - 1); none for fewer than two
};

Description describe(std::span<const double> values);

// A mean with its 95 % confidence interval, mean -/+ t(0.975, n - 1) * sd / sqrt(n) with
// Student's t; none for fewer than two values.
struct MeanInterval {
  Description sample;
  std::optional<double> ci95_low, ci95_high;
};

MeanInterval mean_interval(std::span<const double> values);

}  // namespace stats
