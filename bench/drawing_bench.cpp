// SPDX-License-Identifier: MIT
// One whole comparison stimulus on a 400 x 400 canvas, with everyday and with extreme
// parameters, against the floor: filling the same bitmap, every pixel once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "raster/canvas.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/test_stimulus.h"

namespace {

void PlainFill(benchmark::State& state) {
  // White, as most of a stimulus is: the same stores the drawing makes.
  raster::Bitmap bitmap(400, 400);
  for (auto _ : state) {
    bitmap.fill(raster::kWhitePixel);
    benchmark::DoNotOptimize(bitmap.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PlainFill);

// Arguments: shape (0 square, 1 circle), extreme (0 or 1).
void ComparisonStimulus(benchmark::State& state) {
  const auto shape = static_cast<std::int32_t>(state.range(0));
  const bool extreme = state.range(1) != 0;
  const std::int32_t length = extreme ? 2147483647 : 150;
  const std::string size = extreme ? "2147483647" : "80";
  raster::Canvas canvas(400, 400);
  for (auto _ : state) {
    stimulus::draw_comparison_stimulus(canvas, length, size, shape);
    benchmark::DoNotOptimize(canvas.bitmap().data());  // reading paints what was drawn
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ComparisonStimulus)->ArgNames({"shape", "extreme"})->ArgsProduct({{0, 1}, {0, 1}});

void TestStimulus(benchmark::State& state) {
  raster::Canvas canvas(400, 400);
  for (auto _ : state) {
    stimulus::draw_test_stimulus(canvas, "60", "80", static_cast<std::int32_t>(state.range(0)));
    benchmark::DoNotOptimize(canvas.bitmap().data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(TestStimulus)->ArgName("shape")->Arg(0)->Arg(1);

}  // namespace
