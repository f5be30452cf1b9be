// SPDX-License-Identifier: MIT
#include "stimulus/figure.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "stimulus/shape.h"

namespace stimulus {

namespace {

// Parameters wrap around at 32 bits; doing the sums unsigned keeps that free of
// signed overflow.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  // The sum is taken modulo 2^32 and the bits read back as signed: wrap_add(2147483647, 1) gives
  // -2147483648, which place_figure relies on for extreme L or S.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Gives the value 0 to 15 of a hexadecimal digit in either case, or -1, which read_integer turns
// into NotAnInteger.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// read_integer passes the whole original text, leading blanks included, so the message quotes
// exactly what was typed.
std::string not_an_integer_message(std::string_view text) {
  std::string message = "'";
  message += text;
  message += "' は整数ではありません";
  return message;
}

}  // namespace

NotAnInteger::NotAnInteger(std::string_view text)
    : std::runtime_error(not_an_integer_message(text)), text_(text) {}

std::int32_t read_integer(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Only blanks are skipped, and only in front: " 12" reads 12, but "12 " throws at the trailing
  // blank in the digit loop.
  std::string_view rest = text.substr(i);
  if (rest.empty()) throw NotAnInteger(text);

  // The prefix test comes before any sign is looked at, so "-$10" takes the decimal path and
  // throws at the '$'.
  std::size_t prefix = 0;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    prefix = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    prefix = 2;
  }

  if (prefix != 0) {
    std::string_view digits = rest.substr(prefix);
    if (digits.empty()) throw NotAnInteger(text);
    std::uint32_t value = 0;
    int significant = 0;
    for (char c : digits) {
      int d = hex_digit_value(c);
      if (d < 0) throw NotAnInteger(text);
      // Leading zeros are not counted, so "0x00000000FF" reads 255; a ninth significant digit
      // throws before the shift could push the top one out.
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) throw NotAnInteger(text);
      value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // The 32 bits are kept as they are, so "$FFFFFFFF" reads -1 and "$80000000" reads -2147483648.
    return static_cast<std::int32_t>(value);
  }

  bool negative = false;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  // A lone "+" or "-" has no digits left and throws here.
  if (rest.empty()) throw NotAnInteger(text);
  // The magnitude stops growing once it is past the range, so it never overflows.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (char c : rest) {
    if (!is_decimal_digit(c)) throw NotAnInteger(text);
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps the range exact: "2147483648" throws, while "-2147483648"
    // passes because the negative limit is one larger.
    if (magnitude > limit) throw NotAnInteger(text);
  }
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  // The negation is done unsigned: a magnitude of 2147483648 gives bits 0x80000000, and 0u minus
  // that is itself, read back as -2147483648 with no signed overflow.
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

// Only NotAnInteger becomes an empty result; any other exception still leaves the call.
std::optional<std::int32_t> read_integer_or_none(std::string_view text) {
  try {
    return read_integer(text);
  } catch (const NotAnInteger&) {
    return std::nullopt;
  }
}

std::int32_t half_even(std::int32_t n) {
  std::int32_t floor_half = n >> 1;  // arithmetic shift: rounds towards minus infinity
  // An even n needs no rounding. For an odd n the floor is kept when it is even and raised by one
  // when it is odd: -3 has floor -2, which is even, so -2; 79 has floor 39, which is odd, so 40.
  if ((n & 1) == 0 || (floor_half & 1) == 0) return floor_half;
  return floor_half + 1;  // cannot overflow: floor_half <= 2^30 - 1 here
}

// With L = 60 and S = 80: t = 61, xL = 200 - 30 = 170, xR = 231, yT = 160 and the bottom is 240,
// so the left box is (90, 160, 170, 240) and the right box is (231, 160, 311, 240).
FigurePlacement place_figure(std::int32_t length, std::int32_t size) {
  const std::int32_t t = wrap_add(length, 1);
  const std::int32_t x_left = wrap_sub(kFigureCentre, half_even(t));
  const std::int32_t x_right = wrap_add(x_left, t);
  const std::int32_t y_top = wrap_sub(kFigureCentre, half_even(size));
  const std::int32_t y_bottom = wrap_add(y_top, size);
  FigurePlacement p{};
  p.x_left = x_left;
  p.x_right = x_right;
  p.y_top = y_top;
  // The figures stand outside the line: the left box ends at xL and the right box starts at xR,
  // each S wide and S tall.
  p.left_box = Box{wrap_sub(x_left, size), y_top, x_left, y_bottom};
  p.right_box = Box{x_right, y_top, wrap_add(x_right, size), y_bottom};
  return p;
}

std::optional<std::int64_t> line_pixels(std::int32_t length) {
  // The result is widened to 64 bits, so L = 2147483647 gives 2147483648 instead of wrapping.
  if (length < 0) return std::nullopt;
  return std::int64_t{length} + 1;
}

namespace {

// The corners are put in order, because a negative S or a wrapped sum can leave x1 above x2.
Region normalised(const Box& b) {
  return {std::min(b.x1, b.x2), std::min(b.y1, b.y2), std::max(b.x1, b.x2), std::max(b.y1, b.y2)};
}

// An empty region adds nothing, so changed_region can start from the empty {0, 0, 0, 0} and fold
// parts into it.
Region bounding(const Region& a, const Region& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// The line's pixels, as draw_line paints them: from x_left towards x_right, the end left out.
Region line_pixels(const FigurePlacement& p) {
  // The ends are taken as 64-bit, so left + 1 and right + 1 cannot overflow at the 32-bit limits.
  const std::int64_t left = p.x_left, right = p.x_right;
  if (right > left) return {left, kFigureCentre, right, kFigureCentre + 1};
  // When the wrapped xR lies left of xL, the line runs leftward: columns xR + 1 to xL, with the
  // start included and the end left out.
  if (right < left) return {right + 1, kFigureCentre, left + 1, kFigureCentre + 1};
  // Equal ends paint no pixel. Every empty run is the same {0, 0, 0, 0}, so two empty runs compare
  // equal and add nothing.
  return {0, 0, 0, 0};
}

}  // namespace

// Each part is added only when it differs, so two equal placements give the empty region.
Region changed_region(const FigurePlacement& before, const FigurePlacement& after) {
  Region changed{0, 0, 0, 0};
  if (before.left_box != after.left_box) {
    changed = bounding(changed, bounding(normalised(before.left_box), normalised(after.left_box)));
  }
  if (before.right_box != after.right_box) {
    changed = bounding(changed, bounding(normalised(before.right_box), normalised(after.right_box)));
  }
  const Region a = line_pixels(before), b = line_pixels(after);
  // Disjoint, touching or empty runs are taken whole: the change is their bounding run, or nothing
  // when the two are the same.
  if (a.empty() || b.empty() || a.x2 <= b.x1 || b.x2 <= a.x1) {
    if (a != b) changed = bounding(changed, bounding(a, b));
  } else {
    // Overlapping runs of one row differ only between their starts and between their ends.
    const Region starts{std::min(a.x1, b.x1), kFigureCentre, std::max(a.x1, b.x1), kFigureCentre + 1};
    // When L goes from 60 to 62, the run moves from (170, 231) to (168, 231): starts covers
    // columns 168 and 169, ends is empty, so only those two columns change.
    const Region ends{std::min(a.x2, b.x2), kFigureCentre, std::max(a.x2, b.x2), kFigureCentre + 1};
    changed = bounding(changed, bounding(starts, ends));
  }
  return changed;
}

void draw_line(raster::Canvas& canvas, const FigurePlacement& placement) {
  // The pen moves to xL without drawing, and line_to then paints from there towards xR, which is
  // the run line_pixels describes.
  canvas.move_to(placement.x_left, kFigureCentre);
  canvas.line_to(placement.x_right, kFigureCentre);
}

void draw_inducing_figures(raster::Canvas& canvas, const FigurePlacement& placement,
                           std::int32_t shape) {
  const Box& l = placement.left_box;
  const Box& r = placement.right_box;
  // The row is looked up by index, so an unknown shape draws no figures and leaves the line alone;
  // the same member pointer draws both boxes.
  const Shape* row = find_shape(shape);
  if (row == nullptr) return;
  (canvas.*row->draw)(l.x1, l.y1, l.x2, l.y2);
  (canvas.*row->draw)(r.x1, r.y1, r.x2, r.y2);
}

}  // namespace stimulus
