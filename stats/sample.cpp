// SPDX-License-Identifier: MIT
#include "stats/sample.h"

#include <cmath>

#include "stats/student_t.h"

namespace stats {

Description describe(std::span<const double> values) {
  Description d;
  d.n = values.size();
  if (values.empty()) return d;
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(d.n);
  d.mean = mean;
  if (d.n < 2) return d;
  // Two passes: the squares of the deviations, not of the values, so that settings far
  // from zero lose no digits.
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  d.sd = std::sqrt(squares / static_cast<double>(d.n - 1));
  return d;
}

MeanInterval mean_interval(std::span<const double> values) {
  MeanInterval m{describe(values), std::nullopt, std::nullopt};
  if (!m.sample.sd) return m;
  const double n = static_cast<double>(m.sample.n);
  const double half = student_t_quantile(0.975, static_cast<int>(m.sample.n - 1)) * *m.sample.sd / std::sqrt(n);
  m.ci95_low = *m.sample.mean - half;
  m.ci95_high = *m.sample.mean + half;
  return m;
}

}  // namespace stats
