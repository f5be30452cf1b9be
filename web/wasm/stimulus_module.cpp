// SPDX-License-Identifier: MIT
// The drawing code's interface to the browser, with the record's rule for the constant
// error in per cent: C functions on 32-bit integers, so that no C++ exception (which
// this build cannot carry) ever crosses it. Every input is checked here, before the
// drawing code sees it, and a failure is a status code. The page reads the drawn image
// as RGBA bytes straight from the module's memory; after a step of the comparison only
// the part that changed is drawn and converted, and the page copies just that part.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "measure/constant_error.h"
// The raster's Canvas comes with the stimulus headers, wherever the raster lives.
#include "stimulus/comparison_stimulus.h"
#include "stimulus/figure.h"
#include "stimulus/test_stimulus.h"

#define BALDWIN_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

// Mirrored in web/src/stimulus_module.ts.
enum Status : std::int32_t {
  kOk = 0,
  kBadImageSize = 1,   // width or height below 1 or above kMaxSide
  kImageTooLarge = 2,  // more than kMaxPixels
  kOutOfMemory = 3,
};

// Browsers refuse larger canvases (16384 is Safari's side limit); the pixel limit keeps
// both images and their copies within a few hundred megabytes.
constexpr std::int64_t kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = 4096 * 4096;

enum Image : std::int32_t { kTestImage = 0, kComparisonImage = 1 };

// Each image keeps its canvas, and so its pen and brush, from one drawing to the next,
// as the window's images do; a new size makes a new canvas.
struct ImageState {
  std::unique_ptr<raster::Canvas> canvas;
  std::unique_ptr<std::uint8_t[]> rgba;
  // What the canvas shows now, when it is a comparison drawn whole or step by step.
  std::optional<stimulus::FigurePlacement> placement;
  std::int32_t size = 0, shape = 0;
  // The part of the image the last drawing changed: x, y, width, height.
  std::int32_t changed[4] = {0, 0, 0, 0};
};
ImageState images[2];

// Whether the heap can give `bytes` now. The drawing code allocates with plain new,
// which in this build aborts instead of throwing: asking malloc first keeps that away.
bool can_allocate(std::size_t bytes) {
  void* probe = std::malloc(bytes);
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

Status prepare(ImageState& image, std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return kBadImageSize;
  const std::int64_t pixels = std::int64_t{width} * height;
  if (pixels > kMaxPixels) return kImageTooLarge;
  if (image.canvas && image.canvas->width() == width && image.canvas->height() == height) return kOk;
  image.canvas.reset();
  image.rgba.reset();
  image.placement.reset();
  const auto bytes = static_cast<std::size_t>(pixels) * 4;
  image.rgba.reset(new (std::nothrow) std::uint8_t[bytes]);
  if (!image.rgba || !can_allocate(bytes)) {
    image.rgba.reset();
    return kOutOfMemory;
  }
  image.canvas = std::make_unique<raster::Canvas>(width, height);
  return kOk;
}

// Draws with the drawing clipped to `region` (the whole image when it has none), then
// converts that part to RGBA and remembers it as the part changed.
template <typename Draw>
void draw_region(ImageState& image, std::optional<stimulus::Region> region, Draw draw) {
  raster::Canvas& canvas = *image.canvas;
  const std::int64_t w = canvas.width(), h = canvas.height();
  const stimulus::Region r = region.value_or(stimulus::Region{0, 0, w, h});
  const std::int64_t x1 = std::clamp<std::int64_t>(r.x1, 0, w), x2 = std::clamp<std::int64_t>(r.x2, x1, w);
  const std::int64_t y1 = std::clamp<std::int64_t>(r.y1, 0, h), y2 = std::clamp<std::int64_t>(r.y2, y1, h);
  canvas.set_clip(x1, y1, x2, y2);
  draw(canvas);
  canvas.clear_clip();
  const raster::Bitmap& bitmap = canvas.bitmap();
  for (std::int64_t y = y1; y < y2; ++y) {
    const raster::Pixel* pixel = bitmap.row(static_cast<int>(y)) + x1;
    std::uint8_t* out = image.rgba.get() + (y * w + x1) * 4;
    for (std::int64_t x = x1; x < x2; ++x, ++pixel, out += 4) {
      out[0] = raster::red_of(*pixel);
      out[1] = raster::green_of(*pixel);
      out[2] = raster::blue_of(*pixel);
      out[3] = 255;
    }
  }
  image.changed[0] = static_cast<std::int32_t>(x1);
  image.changed[1] = static_cast<std::int32_t>(y1);
  image.changed[2] = static_cast<std::int32_t>(x2 - x1);
  image.changed[3] = static_cast<std::int32_t>(y2 - y1);
}

}  // namespace

// Both draw with the sizes given and any 32-bit length, figure size and shape index
// (0 square, 1 circle, any other: the line alone), as the window does.
BALDWIN_EXPORT("baldwin_draw_test")
std::int32_t baldwin_draw_test(std::int32_t width, std::int32_t height, std::int32_t length,
                               std::int32_t size, std::int32_t shape) {
  ImageState& image = images[kTestImage];
  if (const Status s = prepare(image, width, height); s != kOk) return s;
  // Decimal text always reads back, so the drawing's integer reading cannot fail.
  draw_region(image, std::nullopt, [&](raster::Canvas& canvas) {
    stimulus::draw_test_stimulus(canvas, std::to_string(length), std::to_string(size), shape);
  });
  return kOk;
}

BALDWIN_EXPORT("baldwin_draw_comparison")
std::int32_t baldwin_draw_comparison(std::int32_t width, std::int32_t height, std::int32_t length,
                                     std::int32_t size, std::int32_t shape) {
  ImageState& image = images[kComparisonImage];
  if (const Status s = prepare(image, width, height); s != kOk) return s;
  // On the comparison drawn before with the same figures, only what moved is redrawn.
  const stimulus::FigurePlacement placement = stimulus::place_figure(length, size);
  std::optional<stimulus::Region> region;
  if (image.placement && image.size == size && image.shape == shape) {
    region = stimulus::changed_region(*image.placement, placement);
  }
  draw_region(image, region, [&](raster::Canvas& canvas) {
    stimulus::draw_comparison_stimulus(canvas, length, std::to_string(size), shape);
  });
  image.placement = placement;
  image.size = size;
  image.shape = shape;
  return kOk;
}

// Where the last successful drawing's RGBA bytes start (width * height * 4 of them);
// 0 for an image not drawn yet or an unknown one.
BALDWIN_EXPORT("baldwin_rgba")
std::uint8_t* baldwin_rgba(std::int32_t which) {
  if (which != kTestImage && which != kComparisonImage) return nullptr;
  return images[which].rgba.get();
}

// The part of the image that its last successful drawing changed, as four 32-bit
// integers x, y, width, height (width or height 0: nothing changed); 0 for an unknown
// image. Only these pixels of the RGBA bytes are new.
BALDWIN_EXPORT("baldwin_changed_region")
const std::int32_t* baldwin_changed_region(std::int32_t which) {
  if (which != kTestImage && which != kComparisonImage) return nullptr;
  return images[which].changed;
}

// The constant error of a setting in per cent of the test length, by the record's rule
// (measure/constant_error.h): the three-decimal value as the nearest double, which
// JavaScript prints as that decimal; NaN for a test length of 0.
BALDWIN_EXPORT("baldwin_constant_error_pct")
double baldwin_constant_error_pct(std::int32_t final_length, std::int32_t test_length) {
  const std::optional<std::int64_t> thousandths = measure::constant_error_pct_thousandths(final_length, test_length);
  return thousandths ? static_cast<double>(*thousandths) / 1000 : std::numeric_limits<double>::quiet_NaN();
}
