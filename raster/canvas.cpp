// SPDX-License-Identifier: MIT
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

#include "ellipse_rows.h"

namespace raster {
namespace {

using i128 = __int128;

// floor(n / d) for d > 0.
i128 floor_div(i128 n, i128 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// Operations held back at most before they are painted anyway, so that a canvas that
// is drawn on and never read keeps a bounded list.
constexpr std::size_t kMaxPending = 64;

}  // namespace

const Bitmap& Canvas::bitmap() const {
  paint_pending();
  return bitmap_;
}

void Canvas::hold(Operation op, bool covers_bitmap) {
  if (op.kind == Operation::Kind::kRuns ? op.runs.empty() : op.first_row > op.last_row) return;  // all outside
  if (covers_bitmap) pending_.clear();     // it would all be painted over
  pending_.push_back(std::move(op));
  if (pending_.size() >= kMaxPending) paint_pending();
}

void Canvas::paint_pending() const {
  for (const auto& op : pending_) paint(op);
  pending_.clear();
}

void Canvas::set_clip(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  paint_pending();
  clip_left_ = static_cast<int>(std::clamp<std::int64_t>(std::min(x1, x2), 0, width()));
  clip_right_ = static_cast<int>(std::clamp<std::int64_t>(std::max(x1, x2), 0, width())) - 1;
  clip_top_ = static_cast<int>(std::clamp<std::int64_t>(std::min(y1, y2), 0, height()));
  clip_bottom_ = static_cast<int>(std::clamp<std::int64_t>(std::max(y1, y2), 0, height())) - 1;
}

void Canvas::paint_run(std::int64_t y, std::int64_t first, std::int64_t last, Pixel p) const {
  if (y < clip_top_ || y > clip_bottom_) return;
  first = std::max<std::int64_t>(first, clip_left_);
  last = std::min<std::int64_t>(last, clip_right_);
  if (first <= last) bitmap_.fill_run(static_cast<int>(y), static_cast<int>(first), static_cast<int>(last), p);
}

void Canvas::paint(const Operation& op) const {
  switch (op.kind) {
    case Operation::Kind::kRectangle: paint_rectangle(op); break;
    case Operation::Kind::kEllipse: paint_ellipse(op); break;
    case Operation::Kind::kFill:
      if (clip_left_ == 0 && clip_top_ == 0 && clip_right_ == width() - 1 && clip_bottom_ == height() - 1) {
        bitmap_.fill(op.brush);
      } else {
        for (int y = clip_top_; y <= clip_bottom_; ++y) paint_run(y, clip_left_, clip_right_, op.brush);
      }
      break;
    case Operation::Kind::kRuns:
      for (const Run& run : op.runs) paint_run(run.y, run.first, run.last, op.pen);
      break;
  }
}

void Canvas::paint_ellipse(const Operation& op) const {
  const int first_row = std::max(op.first_row, clip_top_), last_row = std::min(op.last_row, clip_bottom_);
  if (first_row > last_row) return;
  // Each row's outline depends on the rows above and below it.
  const auto insets = EllipseRows(op.width, op.height).insets(first_row - 1 - op.top, last_row + 1 - op.top);
  const std::int64_t last_column = op.width - 1;
  for (int y = first_row; y <= last_row; ++y) {
    // A pixel is on the outline when one of its four neighbours lies outside; within a
    // row that is the end pixel and every pixel beyond the span of the row above or
    // below.
    const auto i = static_cast<std::size_t>(y - first_row + 1);
    const std::int64_t inset = insets[i];
    if (inset == EllipseRows::kEmptyRow) continue;
    auto span_start = [&](std::size_t j) { return insets[j] == EllipseRows::kEmptyRow ? last_column + 1 : insets[j]; };
    const std::int64_t outline_end =
        std::min(std::max(inset, std::max(span_start(i - 1), span_start(i + 1)) - 1), last_column - inset);
    paint_run(y, op.left + inset, op.left + outline_end, op.pen);
    paint_run(y, op.left + outline_end + 1, op.left + last_column - outline_end - 1, op.brush);
    paint_run(y, op.left + std::max(last_column - outline_end, inset), op.left + last_column - inset, op.pen);
  }
}

void Canvas::paint_rectangle(const Operation& op) const {
  const std::int64_t right = op.left + op.width - 1, bottom = op.top + op.height - 1;
  if (right < 0 || op.left >= width()) return;
  // Ring rows in the pen; the rows between: pen, brush, pen.
  for (std::int64_t y : {op.top, bottom}) {
    if (y >= op.first_row && y <= op.last_row) paint_run(y, op.left, right, op.pen);
  }
  const int mid_first = static_cast<int>(std::max<std::int64_t>({op.first_row, op.top + 1, clip_top_}));
  const int mid_last = static_cast<int>(std::min<std::int64_t>({op.last_row, bottom - 1, clip_bottom_}));
  if (mid_first > mid_last) return;
  if (op.left <= 0 && right >= width() - 1 && clip_left_ == 0 && clip_right_ == width() - 1) {
    // Full-width rows lie end to end in memory: one fill, then the side pixels.
    bitmap_.fill_rows(mid_first, mid_last, op.brush);
    for (int y = mid_first; y <= mid_last; ++y) {
      if (op.left == 0) bitmap_.set_pixel(0, y, op.pen);
      if (right == width() - 1) bitmap_.set_pixel(width() - 1, y, op.pen);
    }
    return;
  }
  for (int y = mid_first; y <= mid_last; ++y) {
    paint_run(y, op.left, op.left, op.pen);
    paint_run(y, op.left + 1, right - 1, op.brush);
    paint_run(y, right, right, op.pen);
  }
}

namespace {

// The box of two corners in either order (sizes up to 2^32 - 1) and the rows of the
// bitmap it reaches.
template <typename Operation>
Operation box_operation(typename Operation::Kind kind, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                        std::int32_t y2, int bitmap_height, Pixel pen, Pixel brush) {
  Operation op{};
  op.kind = kind;
  op.left = std::min(x1, x2);
  op.top = std::min(y1, y2);
  op.width = std::abs(std::int64_t{x2} - x1);
  op.height = std::abs(std::int64_t{y2} - y1);
  op.first_row = static_cast<int>(std::max<std::int64_t>(op.top, 0));
  // Clamped before narrowing: the bottom of an empty box at the top of the range lies
  // below INT32_MIN.
  op.last_row = static_cast<int>(std::clamp<std::int64_t>(op.top + op.height - 1, -1, bitmap_height - 1));
  if (op.width == 0 || op.height == 0) op.last_row = -1;
  op.pen = pen;
  op.brush = brush;
  return op;
}

}  // namespace

void Canvas::rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  Operation op = box_operation<Operation>(Operation::Kind::kRectangle, x1, y1, x2, y2, height(),
                                          pixel_of(to_raster_colour(pen_)), pixel_of(to_raster_colour(brush_)));
  // Does the box reach `margin` pixels beyond every side of the bitmap?
  auto reaches_beyond = [&](std::int64_t margin) {
    return op.left <= -margin && op.top <= -margin && op.left + op.width >= width() + margin &&
           op.top + op.height >= height() + margin;
  };
  if (reaches_beyond(1)) op.kind = Operation::Kind::kFill;  // its ring lies outside
  hold(std::move(op), reaches_beyond(0));
}

void Canvas::ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  Operation op = box_operation<Operation>(Operation::Kind::kEllipse, x1, y1, x2, y2, height(),
                                          pixel_of(to_raster_colour(pen_)), pixel_of(to_raster_colour(brush_)));
  if (op.first_row > op.last_row) return;
  // The ellipse is convex and its rows nest, the widest in the middle: it covers the
  // bitmap's columns in every row from `top` to `bottom` when it covers them in those
  // two rows.
  const EllipseRows shape(op.width, op.height);
  auto spans = [&](std::int64_t top, std::int64_t bottom, std::int64_t margin) {
    for (std::int64_t y : {top, bottom}) {
      const std::int64_t inset = shape.inset(y - op.top);
      if (inset == EllipseRows::kEmptyRow || op.left + inset > -margin ||
          op.left + op.width - inset < width() + margin) {
        return false;
      }
    }
    return true;
  };
  // With a pixel to spare all round, no outline pixel falls inside: just the brush.
  if (spans(-1, height(), 1)) op.kind = Operation::Kind::kFill;
  hold(std::move(op), spans(0, height() - 1, 0));
}

void Canvas::line_to(std::int32_t x, std::int32_t y) {
  const std::int64_t x0 = cur_x_, y0 = cur_y_;
  cur_x_ = x;
  cur_y_ = y;
  const std::int64_t dx = std::int64_t{x} - x0, dy = std::int64_t{y} - y0;
  if (dx == 0 && dy == 0) return;
  Operation op{};
  op.kind = Operation::Kind::kRuns;
  op.pen = pixel_of(to_raster_colour(pen_));
  auto add = [&](std::int64_t ry, std::int64_t first, std::int64_t last) {
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, width() - 1);
    if (ry < 0 || ry >= height() || first > last) return;
    op.runs.push_back({static_cast<int>(ry), static_cast<int>(first), static_cast<int>(last)});
  };

  if (dy == 0) {  // the common case: a horizontal line, its end point left out
    if (dx > 0) add(y0, x0, x - 1);
    else add(y0, x + 1, x0);
  } else {
    // One pixel per step along the major axis (end point left out), the minor
    // coordinate rounded to the nearest, halves towards the smaller coordinate.
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
    const std::int64_t d_major = x_major ? dx : dy, d_minor = x_major ? dy : dx;
    const std::int64_t steps = std::llabs(d_major), direction = d_major > 0 ? 1 : -1;
    const std::int64_t major_limit = (x_major ? width() : height()) - 1;
    // Only the steps whose major coordinate lies inside the bitmap.
    const std::int64_t t_first = std::max<std::int64_t>(0, direction > 0 ? -major0 : major0 - major_limit);
    const std::int64_t t_last = std::min(steps - 1, direction > 0 ? major_limit - major0 : major0);
    for (std::int64_t t = t_first; t <= t_last; ++t) {
      // round-half-down(d_minor * t / steps) = ceil((2 d_minor t - steps) / (2 steps))
      const i128 numerator = 2 * static_cast<i128>(d_minor) * t - steps;
      const i128 minor = minor0 - floor_div(-numerator, 2 * static_cast<i128>(steps));
      const std::int64_t major = major0 + direction * t;
      if (minor < INT32_MIN || minor > INT32_MAX) continue;
      const auto m = static_cast<std::int64_t>(minor);
      if (x_major) add(m, major, major);
      else add(major, m, m);
    }
  }
  hold(std::move(op), false);
}

}  // namespace raster
