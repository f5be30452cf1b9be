// SPDX-License-Identifier: MIT
#pragma once
// The test stimulus: a black line with a filled red inducing figure at each end, on a
// white field. The texts are those of the boxes for L and S, read at the step where
// the drawing needs them, so a failed read leaves what was drawn before it.
#include <cstdint>
#include <string_view>

#include "raster/canvas.h"

namespace stimulus {

// Clears the whole canvas (clNone pen: a black ring; white inside), then reads L and
// S, draws the line and the red figures. Throws NotAnInteger from either read.
void draw_test_stimulus(raster::Canvas& canvas, std::string_view length_text,
                        std::string_view size_text, std::int32_t shape);

// The random choice between the two start values of a new trial.
class TrialRandom {
 public:
  explicit TrialRandom(std::uint32_t seed = 0) : state_(seed) {}
  // Advances the state and returns 0 or 1 (its top bit).
  int next_choice();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

// Milliseconds since midnight from a UTC time of day.
std::uint32_t seed_from_time_of_day(int hour, int minute, int second, int millisecond);
// The seed for this moment: the system clock's UTC time of day in milliseconds.
std::uint32_t seed_from_clock();

}  // namespace stimulus
