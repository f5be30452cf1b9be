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

}  // namespace stimulus
