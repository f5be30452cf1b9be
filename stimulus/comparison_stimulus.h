// SPDX-License-Identifier: MIT
#pragma once
// The comparison stimulus (a black line with white-filled, black-outlined inducing
// figures inside a black frame) and the rules of the control that adjusts its length.
#include <cstdint>
#include <string>
#include <string_view>

#include "raster/canvas.h"

namespace stimulus {

// Clears the canvas to white with a black frame, reads S from size_text and draws the
// line of length L and the figures. Throws NotAnInteger from the read of S, after the
// frame has been drawn.
void draw_comparison_stimulus(raster::Canvas& canvas, std::int32_t length,
                              std::string_view size_text, std::int32_t shape);

// The adjustment control's value: its text by the integer reading, 0 when that fails.
std::int32_t adjustment_value(std::string_view text);
// The text a value is shown as: plain decimal, "-" for a negative value.
std::string adjustment_text(std::int32_t value);
// The text after one step up (+1) or down (-1) from the text shown, wrapping around at
// the ends of the 32-bit range.
std::string adjustment_step(std::string_view text, int direction);

}  // namespace stimulus
