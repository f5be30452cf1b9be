// SPDX-License-Identifier: MIT
#pragma once
// The pictures the window must show with the stored texts (S = 80, squares), built
// pixel by pixel from their description, and a readable account of where two differ.
#include <QImage>
#include <QString>

#include "platform/qt/image_control.h"
#include "support/stimulus_pixels.h"

namespace test_support {

inline void paint_box(QImage& image, int x1, int y1, int x2, int y2, QRgb outline, QRgb inside) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const bool edge = x == x1 || x == x2 || y == y1 || y == y2;
      image.setPixel(x, y, 0xFF000000 | (edge ? outline : inside));
    }
  }
}

inline void paint_row(QImage& image, int y, int first, int last, QRgb colour) {
  for (int x = first; x <= last; ++x) image.setPixel(x, y, 0xFF000000 | colour);
}

// A picture from a pixel rule.
template <typename PixelAt>
QImage picture_from(PixelAt pixel_at) {
  QImage image(400, 400, QImage::Format_RGB32);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const raster::Pixel p = pixel_at(x, y);
      image.setPixel(x, y, qRgb(raster::red_of(p), raster::green_of(p), raster::blue_of(p)));
    }
  }
  return image;
}

// White inside a black ring: both stimuli clear this way.
inline QImage cleared() { return picture_from(cleared_pixel); }

// The test stimulus with the stored texts.
inline QImage default_test_stimulus() { return picture_from(default_test_stimulus_pixel); }

// The comparison with S = 80 and squares whose line covers first..last of row 200: the
// squares touch the line's ends from outside.
inline QImage comparison_with_line(int first, int last) {
  QImage image = cleared();
  paint_box(image, first - 80, 160, first - 1, 239, 0x000000, 0xFFFFFF);
  paint_box(image, last + 1, 160, last + 80, 239, 0x000000, 0xFFFFFF);
  paint_row(image, 200, first, last, 0x000000);
  return image;
}

// The comparison for a start value of the stored layout.
inline QImage comparison_for(int length) {
  return length == 150 ? comparison_with_line(124, 274) : comparison_with_line(184, 214);
}

// The bitmap an image control holds, as a picture (null image before its first drawing).
inline QImage picture_of(const platform::ImageControl* control) {
  const raster::Canvas* canvas = control->picture();
  if (canvas == nullptr) return {};
  const raster::Bitmap& bitmap = canvas->bitmap();
  return QImage(reinterpret_cast<const uchar*>(bitmap.data()), bitmap.width(), bitmap.height(),
                4 * bitmap.width(), QImage::Format_RGB32)
      .copy();
}

// Empty when the pictures are equal; otherwise how many pixels differ and the first.
inline QString differences(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) {
    return QStringLiteral("size %1 x %2, expected %3 x %4")
        .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
  }
  int count = 0;
  QString first;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = actual.pixel(x, y) & 0xFFFFFF, e = expected.pixel(x, y) & 0xFFFFFF;
      if (a == e) continue;
      if (count++ == 0) {
        first = QStringLiteral("(%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(a, 6, 16, QChar('0')).arg(e, 6, 16, QChar('0'));
      }
    }
  }
  if (count == 0) return {};
  return QStringLiteral("%1 pixels differ, first %2").arg(count).arg(first);
}

}  // namespace test_support
