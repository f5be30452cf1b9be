// SPDX-License-Identifier: MIT
// Every measured record of the platform's drawing calls, redrawn by our raster and
// compared pixel for pixel over the whole 400 x 400 bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raster/canvas.h"

namespace {

using raster::Canvas;
using raster::Pixel;

struct Record {
  std::string file;
  int line_number;
  std::string tag;
  std::int32_t c[4];
  // The painted runs of row y, columns first..last, by colour class: 'O' pen, 'F' brush,
  // 'R' red.
  struct Run {
    char colour;
    int y, first, last;
  };
  std::vector<Run> painted;
};

std::vector<Record> load(const std::string& name) {
  std::ifstream in(std::string(BALDWIN_TEST_DATA_DIR) + "/" + name);
  EXPECT_TRUE(in) << "missing test data " << name;
  std::vector<Record> records;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    Record r{name, n, {}, {}, {}};
    const auto bar = line.find('|');
    std::istringstream head(line.substr(0, bar));
    head >> r.tag >> r.c[0] >> r.c[1] >> r.c[2] >> r.c[3];
    std::istringstream body(line.substr(bar + 1));
    std::string token;
    while (body >> token) {
      const auto colon = token.find(':');
      const int y = std::stoi(token.substr(0, colon));
      std::istringstream runs(token.substr(colon + 1));
      std::string run;
      while (std::getline(runs, run, ',')) {
        const auto dash = run.find('-');
        r.painted.push_back({run[0], y, std::stoi(run.substr(1, dash - 1)), std::stoi(run.substr(dash + 1))});
      }
    }
    records.push_back(std::move(r));
  }
  return records;
}

constexpr raster::Colour kGreen = 0x0000FF00;  // a brush colour the background can't be mistaken for
const Pixel kGreenPixel = raster::make_pixel(0, 255, 0);
const Pixel kRedPixel = raster::make_pixel(255, 0, 0);

enum class Op { kEllipse, kRectangle, kLine };

// Draws one record on a fresh white bitmap and lists the pixels that differ.
std::string mismatches(const Record& r, Op op) {
  // One canvas for every record, made fresh again by assignment: a new bitmap per record
  // costs more than the drawing (fresh pages every time, under the sanitizers above all).
  static const Canvas fresh(400, 400);
  static Canvas canvas(400, 400);
  canvas = fresh;
  const bool red = r.tag == "EQ";
  canvas.set_pen_colour(red ? raster::clRed : raster::clBlack);
  canvas.set_brush_colour(red ? raster::clRed : kGreen);
  switch (op) {
    case Op::kEllipse: canvas.ellipse(r.c[0], r.c[1], r.c[2], r.c[3]); break;
    case Op::kRectangle: canvas.rectangle(r.c[0], r.c[1], r.c[2], r.c[3]); break;
    case Op::kLine:
      canvas.move_to(r.c[0], r.c[1]);
      canvas.line_to(r.c[2], r.c[3]);
      break;
  }
  static std::vector<Pixel> expected(400 * 400);
  std::fill(expected.begin(), expected.end(), raster::kWhitePixel);
  for (const Record::Run& run : r.painted) {
    const Pixel p = run.colour == 'O' ? raster::kBlackPixel : run.colour == 'F' ? kGreenPixel : kRedPixel;
    if (run.y < 0 || run.y >= 400) continue;  // recorded beyond the bitmap
    for (int x = std::max(run.first, 0); x <= std::min(run.last, 399); ++x) expected[run.y * 400 + x] = p;
  }
  const raster::Bitmap& bitmap = canvas.bitmap();
  std::ostringstream out;
  int shown = 0;
  for (int y = 0; y < 400; ++y) {
    const Pixel* got = bitmap.row(y);
    const Pixel* want = expected.data() + y * 400;
    if (std::equal(got, got + 400, want)) continue;
    for (int x = 0; x < 400; ++x) {
      if (got[x] != want[x] && shown++ < 5) {
        out << " (" << x << "," << y << ") got " << std::hex << got[x] << " want " << want[x] << std::dec;
      }
    }
  }
  return out.str();
}

void check_file(const std::string& name, Op op, std::size_t expected_count) {
  const auto records = load(name);
  EXPECT_EQ(records.size(), expected_count);
  for (const auto& r : records) {
    EXPECT_EQ(mismatches(r, op), "") << name << ":" << r.line_number << " " << r.tag << " " << r.c[0] << " " << r.c[1]
                                     << " " << r.c[2] << " " << r.c[3];
  }
}

TEST(RasterReference, EveryEllipseRecordMatches) { check_file("ellipses.txt", Op::kEllipse, 1699); }
TEST(RasterReference, EveryRectangleRecordMatches) { check_file("rects.txt", Op::kRectangle, 112); }
TEST(RasterReference, EveryLineRecordMatches) { check_file("lines.txt", Op::kLine, 43); }

}  // namespace
