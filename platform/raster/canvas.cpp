#include "canvas.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ellipse_rows.h"

namespace raster {
namespace {

using i128 = __int128;

// A box normalised from two corners in either order; sizes up to 2^32 - 1.
struct NormalBox {
  std::int64_t left, top, width, height;
};

NormalBox normalise(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  return {std::min<std::int64_t>(x1, x2), std::min<std::int64_t>(y1, y2),
          std::abs(std::int64_t{x2} - x1), std::abs(std::int64_t{y2} - y1)};
}

// Rows of the box that lie inside the bitmap, as box-relative indices [first, last].
struct RowRange {
  std::int64_t first, last;
};
RowRange visible_rows(const NormalBox& box, const Bitmap& bitmap) {
  return {std::max<std::int64_t>(0, -box.top), std::min<std::int64_t>(box.height - 1, bitmap.height() - 1 - box.top)};
}

// floor(n / d) for d > 0.
i128 floor_div(i128 n, i128 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// The columns of one row that are already painted: sorted, disjoint intervals.
class CoveredColumns {
 public:
  void clear() { spans_.clear(); }

  // Calls paint(a, b) for each stretch of first..last not yet covered.
  template <typename Paint>
  void for_each_gap(int first, int last, Paint paint) const {
    int from = first;
    for (const auto& [a, b] : spans_) {
      if (b < from) continue;
      if (a > last) break;
      if (a > from) paint(from, a - 1);
      from = b + 1;
    }
    if (from <= last) paint(from, last);
  }

  void add(int first, int last) {
    joined_.clear();
    bool placed = false;
    for (const auto& [a, b] : spans_) {
      if (b + 1 < first) {
        joined_.emplace_back(a, b);
      } else if (a > last + 1) {
        if (!placed) joined_.emplace_back(first, last);
        placed = true;
        joined_.emplace_back(a, b);
      } else {  // touches or overlaps: one interval
        first = std::min(first, a);
        last = std::max(last, b);
      }
    }
    if (!placed) joined_.emplace_back(first, last);
    spans_.swap(joined_);
  }

 private:
  std::vector<std::pair<int, int>> spans_;
  std::vector<std::pair<int, int>> joined_;  // kept to reuse its memory
};

// Operations held back before they are painted anyway, so that a canvas that is
// drawn on and never read keeps a bounded list.
constexpr std::size_t kMaxPending = 64;

}  // namespace

const Bitmap& Canvas::bitmap() const {
  paint_pending();
  return bitmap_;
}

void Canvas::add_run(std::int64_t y, std::int64_t first, std::int64_t last, Pixel pixel) {
  if (y < 0 || y >= bitmap_.height()) return;
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, bitmap_.width() - 1);
  if (first > last) return;
  current_.push_back({static_cast<int>(y), static_cast<int>(first), static_cast<int>(last), pixel});
}

void Canvas::finish_operation() {
  if (current_.empty()) return;
  // Painting walks the rows downwards; a line may have come upwards.
  std::stable_sort(current_.begin(), current_.end(), [](const Run& a, const Run& b) { return a.y < b.y; });
  pending_.push_back(std::move(current_));
  current_.clear();
  if (pending_.size() >= kMaxPending) paint_pending();
}

void Canvas::paint_pending() const {
  if (pending_.empty()) return;
  // Row by row, the latest operation first, painting only what no later operation
  // has painted in that row.
  std::vector<std::size_t> cursor(pending_.size(), 0);
  CoveredColumns covered;
  int y = bitmap_.height();
  for (const auto& op : pending_) y = std::min(y, op.front().y);
  while (y < bitmap_.height()) {
    int next_y = bitmap_.height();
    covered.clear();
    for (std::size_t i = pending_.size(); i-- > 0;) {
      const auto& op = pending_[i];
      std::size_t& k = cursor[i];
      for (; k < op.size() && op[k].y == y; ++k) {
        const Run& run = op[k];
        covered.for_each_gap(run.first, run.last, [&](int a, int b) { bitmap_.fill_run(y, a, b, run.pixel); });
        covered.add(run.first, run.last);
      }
      if (k < op.size()) next_y = std::min(next_y, op[k].y);
    }
    y = next_y;
  }
  pending_.clear();
}

void Canvas::rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const NormalBox box = normalise(x1, y1, x2, y2);
  if (box.width == 0 || box.height == 0) return;
  const Pixel pen = pixel_of(to_raster_colour(pen_));
  const Pixel brush = pixel_of(to_raster_colour(brush_));
  const std::int64_t right = box.left + box.width - 1;
  const RowRange rows = visible_rows(box, bitmap_);
  for (std::int64_t r = rows.first; r <= rows.last; ++r) {
    const std::int64_t y = box.top + r;
    if (r == 0 || r == box.height - 1) {
      add_run(y, box.left, right, pen);
    } else {
      add_run(y, box.left, box.left, pen);
      add_run(y, box.left + 1, right - 1, brush);
      add_run(y, right, right, pen);
    }
  }
  finish_operation();
}

void Canvas::ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const NormalBox box = normalise(x1, y1, x2, y2);
  if (box.width == 0 || box.height == 0) return;
  const RowRange rows = visible_rows(box, bitmap_);
  if (rows.first > rows.last) return;
  const Pixel pen = pixel_of(to_raster_colour(pen_));
  const Pixel brush = pixel_of(to_raster_colour(brush_));
  const EllipseRows shape(box.width, box.height);

  // Each row's outline depends on the rows above and below it, so work out the insets
  // of the visible rows and one more on either side.
  std::vector<std::int64_t> insets;
  insets.reserve(static_cast<std::size_t>(rows.last - rows.first + 3));
  for (std::int64_t r = rows.first - 1; r <= rows.last + 1; ++r) insets.push_back(shape.inset(r));

  const std::int64_t last_column = box.width - 1;
  for (std::int64_t r = rows.first; r <= rows.last; ++r) {
    const std::size_t i = static_cast<std::size_t>(r - rows.first + 1);
    const std::int64_t inset = insets[i];
    if (inset == EllipseRows::kEmptyRow) continue;
    // A pixel is on the outline when one of its four neighbours lies outside the
    // ellipse; inside a row that is the end pixel, and every pixel beyond the span of
    // the row above or below.
    auto neighbour = [&](std::size_t j) { return insets[j] == EllipseRows::kEmptyRow ? last_column + 1 : insets[j]; };
    const std::int64_t outline_end =
        std::min(std::max(inset, std::max(neighbour(i - 1), neighbour(i + 1)) - 1), last_column - inset);
    const std::int64_t y = box.top + r;
    add_run(y, box.left + inset, box.left + outline_end, pen);
    add_run(y, box.left + outline_end + 1, box.left + last_column - outline_end - 1, brush);
    add_run(y, box.left + std::max(last_column - outline_end, inset), box.left + last_column - inset, pen);
  }
  finish_operation();
}

void Canvas::line_to(std::int32_t x, std::int32_t y) {
  const std::int64_t x0 = cur_x_, y0 = cur_y_;
  cur_x_ = x;
  cur_y_ = y;
  const std::int64_t dx = std::int64_t{x} - x0, dy = std::int64_t{y} - y0;
  if (dx == 0 && dy == 0) return;
  const Pixel pen = pixel_of(to_raster_colour(pen_));

  if (dy == 0) {  // the common case: a horizontal line, its end point left out
    if (dx > 0) add_run(y0, x0, x - 1, pen);
    else add_run(y0, x + 1, x0, pen);
    finish_operation();
    return;
  }

  // Any other line: one pixel per step along the major axis (end point left out), the
  // minor coordinate rounded to the nearest, halves towards the smaller coordinate.
  const bool x_major = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
  const std::int64_t d_major = x_major ? dx : dy, d_minor = x_major ? dy : dx;
  const std::int64_t steps = std::llabs(d_major), direction = d_major > 0 ? 1 : -1;
  const std::int64_t major_limit = (x_major ? bitmap_.width() : bitmap_.height()) - 1;
  // Only the steps whose major coordinate lies inside the bitmap.
  std::int64_t t_first, t_last;
  if (direction > 0) {
    t_first = std::max<std::int64_t>(0, -major0);
    t_last = std::min(steps - 1, major_limit - major0);
  } else {
    t_first = std::max<std::int64_t>(0, major0 - major_limit);
    t_last = std::min(steps - 1, major0);
  }
  for (std::int64_t t = t_first; t <= t_last; ++t) {
    // round-half-down(d_minor * t / steps) = ceil((2 d_minor t - steps) / (2 steps))
    const i128 numerator = 2 * static_cast<i128>(d_minor) * t - steps;
    const i128 offset = -floor_div(-numerator, 2 * static_cast<i128>(steps));
    const i128 minor = minor0 + offset;
    const std::int64_t major = major0 + direction * t;
    const i128 px = x_major ? major : minor, py = x_major ? minor : major;
    if (px >= 0 && px < bitmap_.width() && py >= 0 && py < bitmap_.height()) {
      add_run(static_cast<std::int64_t>(py), static_cast<std::int64_t>(px), static_cast<std::int64_t>(px), pen);
    }
  }
  finish_operation();
}

}  // namespace raster
