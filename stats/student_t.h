// SPDX-License-Identifier: MIT
#pragma once
// Student's t distribution, for the confidence interval of a mean over few observers.
// Computed, not looked up, so that any number of observers has its exact quantile; no
// library beyond the C++ one, and nothing thrown (the browser's build takes it too).

namespace stats {

// The t with P(T <= t) = p for `df` degrees of freedom: 12.706... for p 0.975 and df 1.
// For 0 < p < 1 and df >= 1; NaN otherwise.
double student_t_quantile(double p, int df);

}  // namespace stats
