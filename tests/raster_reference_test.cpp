// Every measured record of the platform's drawing calls, redrawn by our raster and
// compared pixel for pixel over the whole 400 x 400 bitmap.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/raster/canvas.h"

namespace {

using raster::Canvas;
using raster::Pixel;

struct Record {
  std::string file;
  int line_number;
  std::string tag;
  std::int32_t c[4];
  // Expected colour class per painted pixel: 'O' pen, 'F' brush, 'R' red.
  std::map<std::pair<int, int>, char> painted;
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
        const int a = std::stoi(run.substr(1, dash - 1)), b = std::stoi(run.substr(dash + 1));
        for (int x = a; x <= b; ++x) r.painted[{x, y}] = run[0];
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
  Canvas canvas(400, 400);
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
  std::ostringstream out;
  int shown = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const auto it = r.painted.find({x, y});
      Pixel want = raster::kWhitePixel;
      if (it != r.painted.end()) {
        want = it->second == 'O' ? raster::kBlackPixel : it->second == 'F' ? kGreenPixel : kRedPixel;
      }
      const Pixel got = canvas.bitmap().pixel(x, y);
      if (got != want && shown++ < 5) out << " (" << x << "," << y << ") got " << std::hex << got << " want " << want << std::dec;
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
