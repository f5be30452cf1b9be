#pragma once
// A bitmap with its drawing state (pen colour, brush colour, current position), kept
// between operations. The operations take any 32-bit coordinates: what falls outside
// the bitmap is dropped, and the work done grows with the pixels painted inside it,
// never with the size of the shape.
//
// Operations are held back as runs of pixels and painted when the bitmap is next read,
// latest first, each pixel once: what a later shape covers is never painted by an
// earlier one. A stimulus whose figures cover the whole image therefore costs no more
// than one that leaves most of it to the background.
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "colour.h"

namespace raster {

class Canvas {
 public:
  Canvas(int width, int height) : bitmap_(width, height) {}

  // The pixels, with every operation so far painted.
  const Bitmap& bitmap() const;
  int width() const { return bitmap_.width(); }
  int height() const { return bitmap_.height(); }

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

  std::int32_t current_x() const { return cur_x_; }
  std::int32_t current_y() const { return cur_y_; }

  // One operation's pixels inside the bitmap: runs of one colour, by ascending row.
  struct Run {
    int y, first, last;
    Pixel pixel;
  };

 private:
  void add_run(std::int64_t y, std::int64_t first, std::int64_t last, Pixel pixel);
  void finish_operation();
  void paint_pending() const;

  mutable Bitmap bitmap_;
  mutable std::vector<std::vector<Run>> pending_;
  std::vector<Run> current_;
  Colour pen_ = clBlack;
  Colour brush_ = clWhite;
  std::int32_t cur_x_ = 0;
  std::int32_t cur_y_ = 0;
};

}  // namespace raster
