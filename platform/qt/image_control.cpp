// SPDX-License-Identifier: MIT
#include "platform/qt/image_control.h"

#include <QImage>
#include <QPainter>

namespace platform {

// Drawing only: the control never takes the focus, so Tab and the window's focus order pass over
// it.
ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
}

ImageControl::~ImageControl() = default;

raster::Canvas& ImageControl::canvas() {
  // The canvas is created lazily at the size the control has on the first call, and a later resize
  // never changes it; a control still 0 wide or high gets an empty canvas, which paintEvent skips.
  if (!canvas_) canvas_ = std::make_unique<raster::Canvas>(width(), height());
  update();
  return *canvas_;
}

void ImageControl::paintEvent(QPaintEvent*) {
  if (!canvas_ || canvas_->width() <= 0 || canvas_->height() <= 0) return;
  const raster::Bitmap& bitmap = canvas_->bitmap();
  // The image wraps the bitmap's memory without copying; rows are packed at 4 bytes per pixel.
  QImage image(reinterpret_cast<const uchar*>(bitmap.data()), bitmap.width(), bitmap.height(),
               static_cast<qsizetype>(bitmap.width()) * 4, QImage::Format_RGB32);
  // One bitmap pixel per device pixel, whatever the device pixel ratio.
  image.setDevicePixelRatio(devicePixelRatioF());
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), image);
}

}  // namespace platform
