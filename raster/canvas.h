// SPDX-License-Identifier: MIT
#pragma once
// A bitmap with its drawing state (pen colour, brush colour, current position), kept
// between operations. The operations take any 32-bit coordinates: what falls outside
// the bitmap is dropped, and the work done grows with the pixels painted inside it,
// never with the size of the shape.
//
// Operations are held back and painted, in order, when the bitmap is next read; one
// that covers the whole bitmap drops those before it unpainted. So a stimulus whose
// figures cover the whole image costs no more than one that leaves most of it white.
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "colour.h"

namespace raster {

class Canvas {
 public:
  Canvas(int width, int height)
      : bitmap_(width, height), clip_right_(bitmap_.width() - 1), clip_bottom_(bitmap_.height() - 1) {}

  // The pixels, with every operation so far painted.
  const Bitmap& bitmap() const;
  int width() const { return bitmap_.width(); }
  int height() const { return bitmap_.height(); }

  // The drawing only sets the pen and brush colours and the current position; the
  // getters are for the tests and the fuzz target, which check and copy that state.
  Colour pen_colour() const { return pen_; }
  Colour brush_colour() const { return brush_; }
  void set_pen_colour(Colour c) { pen_ = c; }
  void set_brush_colour(Colour c) { brush_ = c; }

  // Columns x1..x2-1, rows y1..y2-1 (corners in either order): outermost ring in the
  // pen colour, the inside in the brush colour. An empty box paints nothing.
  void rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  // The ellipse inscribed in the same pixel area: a one-pixel outline in the pen
  // colour, the inside in the brush colour, the rest of the box untouched.
  void ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  void move_to(std::int32_t x, std::int32_t y) { cur_x_ = x; cur_y_ = y; }
  // From the current position to (x, y), the end point itself left out; then (x, y)
  // becomes the current position.
  void line_to(std::int32_t x, std::int32_t y);

  // From now on painting reaches only columns x1..x2-1 and rows y1..y2-1 of the bitmap
  // (corners in either order); the pixels outside keep what they hold. For redrawing just
  // the part of an image that changes: drawn over the old image, the whole drawing gives
  // there exactly the pixels it gives on a fresh bitmap. What was drawn before is painted
  // first, with the clip it was drawn under.
  void set_clip(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
  // Painting reaches the whole bitmap again.
  void clear_clip() { set_clip(0, 0, width(), height()); }

  // Getters for the tests, as above.
  std::int32_t current_x() const { return cur_x_; }
  std::int32_t current_y() const { return cur_y_; }

 private:
  // A run of pixels of one row, inside the bitmap.
  struct Run {
    int y, first, last;
  };
  // An operation waiting to be painted: a box with its visible rows, loose runs, or
  // the brush over the whole bitmap (a shape whose outline lies wholly outside it).
  struct Operation {
    enum class Kind { kRectangle, kEllipse, kRuns, kFill } kind;
    std::int64_t left, top, width, height;  // the box, normalised
    int first_row, last_row;                // rows of the bitmap it reaches
    Pixel pen, brush;
    std::vector<Run> runs;                  // lines
  };

  void hold(Operation op, bool covers_bitmap);
  void paint(const Operation& op) const;
  void paint_rectangle(const Operation& op) const;
  void paint_ellipse(const Operation& op) const;
  void paint_pending() const;
  void paint_run(std::int64_t y, std::int64_t first, std::int64_t last, Pixel p) const;

  mutable Bitmap bitmap_;
  mutable std::vector<Operation> pending_;
  Colour pen_ = clBlack;
  Colour brush_ = clWhite;
  std::int32_t cur_x_ = 0;
  std::int32_t cur_y_ = 0;
  // The clip, inclusive and inside the bitmap; empty when left > right or top > bottom.
  int clip_left_ = 0, clip_top_ = 0, clip_right_, clip_bottom_;
};

}  // namespace raster
