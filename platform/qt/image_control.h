// SPDX-License-Identifier: MIT
#pragma once
// Shows one bitmap at its top-left corner, unscaled, one bitmap pixel per device pixel.
#include <memory>

#include <QWidget>

#include "raster/canvas.h"

namespace platform {

class ImageControl : public QWidget {
  Q_OBJECT
 public:
  explicit ImageControl(QWidget* parent = nullptr);
  ~ImageControl() override;

  // The bitmap to draw on. The first call makes it at the control's current size, all
  // white; it is kept, at that size, for the control's life. Every call schedules a
  // repaint, which runs once the event loop gets control back.
  raster::Canvas& canvas();
  // Null until the first drawing.
  const raster::Canvas* picture() const { return canvas_.get(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<raster::Canvas> canvas_;
};

}  // namespace platform
