// SPDX-License-Identifier: MIT
#pragma once
// The inducing figures, one row each. The drawing, the window's shape group, the record
// and the renderer (its --shape, file names and help) all read this table, so a new
// shape is a new row here.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "raster/canvas.h"

namespace stimulus {

struct Shape {
  // The shape group's item index, which is what the window hands to the drawing.
  std::int32_t index;
  // How the record, the renderer's --shape and its file names write the shape.
  std::string_view name;
  // The shape group's item text (UTF-8).
  std::string_view radio_text;
  // Draws one figure in a box's pixel area with the canvas's current pen and brush.
  void (raster::Canvas::*draw)(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
};

inline constexpr std::array kShapes = {
    Shape{0, "square", "正方形", &raster::Canvas::rectangle},
    Shape{1, "circle", "円", &raster::Canvas::ellipse},
};

// The row of an index, or null: an index with no row draws the line alone.
constexpr const Shape* find_shape(std::int32_t index) {
  for (const Shape& s : kShapes) {
    if (s.index == index) return &s;
  }
  return nullptr;
}
constexpr const Shape* find_shape(std::string_view name) {
  for (const Shape& s : kShapes) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The window numbers the shape group's items from 0, in this order.
static_assert([] {
  for (std::size_t i = 0; i < kShapes.size(); ++i) {
    if (kShapes[i].index != static_cast<std::int32_t>(i)) return false;
  }
  return true;
}());

// The index of a shape the code names; a name with no row does not compile.
consteval std::int32_t shape_index(std::string_view name) {
  const Shape* shape = find_shape(name);
  if (shape == nullptr) throw "no shape of that name";
  return shape->index;
}
// For code that draws one particular shape (tests, benchmarks).
inline constexpr std::int32_t kSquare = shape_index("square");
inline constexpr std::int32_t kCircle = shape_index("circle");

// The names in table order with `separator` between them: "square|circle".
std::string shape_names(std::string_view separator);

}  // namespace stimulus
