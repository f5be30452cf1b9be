// SPDX-License-Identifier: MIT
#pragma once
// The drawing rules both stimuli share: reading a box's text as a whole number,
// half-even halving, and the figure rule that places the line and the two inducing
// figures about the figure centre (200, 200).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "raster/canvas.h"

namespace stimulus {

// Raised when a box's text is not a whole number. what() is
// "'<text>' は整数ではありません" (UTF-8), the text exactly as typed.
class NotAnInteger : public std::runtime_error {
 public:
  explicit NotAnInteger(std::string_view text);
  // The text that failed, exactly as it was read.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The integer reading of a box's text (UTF-8): leading blanks (code 32 only) skipped,
// then either an optionally signed decimal number within the 32-bit range, or (unsigned)
// a hexadecimal number after $, x, X, 0x or 0X with at most eight significant digits.
// Throws NotAnInteger for anything else.
std::int32_t read_integer(std::string_view text);
// The same reading, with no value where read_integer throws.
std::optional<std::int32_t> read_integer_or_none(std::string_view text);

// n / 2 to the nearest integer, ties to the even neighbour: half(61) = 30, half(79) = 40.
std::int32_t half_even(std::int32_t n);

struct Box {
  std::int32_t x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};

// Where the figure for line length L and figure size S lies. All sums wrap around
// at 32 bits, as the raster takes them.
struct FigurePlacement {
  std::int32_t x_left;   // xL: where the line starts
  std::int32_t x_right;  // xR = xL + L + 1: where the line ends (left out)
  std::int32_t y_top;    // yT = 200 - half(S)
  Box left_box;
  Box right_box;
  bool operator==(const FigurePlacement&) const = default;
};

inline constexpr std::int32_t kFigureCentre = 200;

FigurePlacement place_figure(std::int32_t length, std::int32_t size);

// The pixels a line of length L covers from its first column to its last, L + 1, which
// is also the gap between the two inducing figures; none for a negative length.
std::optional<std::int64_t> line_pixels(std::int32_t length);

// A part of an image: columns x1..x2-1, rows y1..y2-1, empty when x1 >= x2 or y1 >= y2.
// It may reach beyond the image.
struct Region {
  std::int64_t x1, y1, x2, y2;
  bool empty() const { return x1 >= x2 || y1 >= y2; }
  bool operator==(const Region&) const = default;
};

// Where drawings of the two placements with the same shape and colours can differ: the
// inducing figures that moved, where they were and where they are, and the ends of the
// line that moved. Everywhere else the two drawings have the same pixels. One step of the
// adjustment moves one end, so this is about one figure's box.
Region changed_region(const FigurePlacement& before, const FigurePlacement& after);

// Line, then the two inducing figures as the shape's row in kShapes draws them (nothing
// for an index with no row), with the canvas's current pen and brush.
void draw_line(raster::Canvas& canvas, const FigurePlacement& placement);
void draw_inducing_figures(raster::Canvas& canvas, const FigurePlacement& placement,
                           std::int32_t shape);

}  // namespace stimulus
