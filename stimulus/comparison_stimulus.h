// SPDX-License-Identifier: MIT
#pragma once
// The comparison stimulus: a black line with white-filled, black-outlined inducing
// figures inside a black frame.
#include <cstdint>
#include <string_view>

#include "raster/canvas.h"

namespace stimulus {

// Clears the canvas to white with a black frame, reads S from size_text and draws the
// line of length L and the figures. Throws NotAnInteger from the read of S, after the
// frame has been drawn.
void draw_comparison_stimulus(raster::Canvas& canvas, std::int32_t length,
                              std::string_view size_text, std::int32_t shape);

}  // namespace stimulus
