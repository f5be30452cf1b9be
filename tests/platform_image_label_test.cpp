// SPDX-License-Identifier: MIT
#include <QImage>
#include <QPaintEvent>

#include "platform/qt/image_control.h"
#include "platform/qt/label.h"
#include "support/platform_form.h"
#include "stimulus/comparison_stimulus.h"

namespace platform_test {
namespace {

using namespace test_support;

// Counts paint events, so a test can tell when a repaint has actually happened.
class CountingImage : public platform::ImageControl {
 public:
  using ImageControl::ImageControl;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    ImageControl::paintEvent(e);
  }
};

// canvas() creates the bitmap on its first call, white and sized to the control at that moment (40
// × 30); picture() stays null until then, and a later resize keeps the same 40-wide canvas.
TEST(ImageControl, TheBitmapIsMadeOnFirstDrawingAtTheControlsSizeAndKept) {
  platform::ImageControl image;
  image.resize(40, 30);
  EXPECT_EQ(image.picture(), nullptr);
  raster::Canvas& canvas = image.canvas();
  ASSERT_EQ(image.picture(), &canvas);
  EXPECT_EQ(canvas.width(), 40);
  EXPECT_EQ(canvas.height(), 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(canvas.bitmap().pixel(x, y), raster::kWhitePixel);
  image.resize(80, 80);
  EXPECT_EQ(&image.canvas(), &canvas);
  EXPECT_EQ(image.canvas().width(), 40);
  EXPECT_EQ(image.focusPolicy(), Qt::NoFocus);
}

TEST(ImageControl, ShowsTheBitmapUnscaledAtItsTopLeftAfterTheHandlerReturns) {
  QWidget window;
  window.resize(120, 120);
  auto* image = new CountingImage(&window);
  image->setGeometry(10, 10, 100, 100);
  show_active(&window);
  // Lets the first paints of the newly shown window finish before counting.
  QTest::qWait(20);

  image->resize(60, 50);  // the bitmap takes the size at the first drawing
  const int paints_after_resize = image->paints;
  stimulus::draw_comparison_stimulus(image->canvas(), 10, "4", 0);
  EXPECT_EQ(image->paints, paints_after_resize) << "no repaint while the handler runs";
  // The repaint arrives later through the event loop and is waited for up to 2 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->paints > paints_after_resize; }, 2000));

  const raster::Bitmap& bitmap = image->picture()->bitmap();
  // The grab is compared pixel by pixel with the 60 × 50 bitmap, so any scaling or offset would
  // show.
  const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(60, 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(shown.pixel(x, y), bitmap.pixel(x, y)) << x << "," << y;
  EXPECT_EQ(bitmap.pixel(0, 0), raster::kBlackPixel);  // the frame: really drawn
}

// The label is as wide as its text's horizontal advance and as tall as the number passed to
// design_font, first 19 and then 24, and changing text or font keeps its top-left at (300, 652).
TEST(Label, SizesItselfToItsTextKeepingLeftAndTop) {
  QWidget window;
  window.setFont(design_font(19));
  platform::Label label(QStringLiteral("pixels"), &window);
  label.move(300, 652);
  const QFontMetrics metrics(design_font(19));
  EXPECT_EQ(label.size(), QSize(metrics.horizontalAdvance(QStringLiteral("pixels")), 19));
  label.set_text(QStringLiteral("比較刺激の横の長さ"));
  EXPECT_EQ(label.pos(), QPoint(300, 652));
  EXPECT_EQ(label.width(), metrics.horizontalAdvance(QStringLiteral("比較刺激の横の長さ")));
  QFont big = design_font(24);
  label.setFont(big);
  EXPECT_EQ(label.height(), 24);
  EXPECT_EQ(label.pos(), QPoint(300, 652));
  EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace platform_test
