// SPDX-License-Identifier: MIT
#include "tools/report_chart.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace tools {
namespace {

// Copies the array's bytes as they are, with no text conversion, so the PNG and SVG data pass
// through unchanged.
std::string to_bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

// The chart is laid out once in a scene, and that same scene is painted twice: to a raster for the
// PNG and to an SVG generator.
ReportChart draw_report_chart(const stats::Summary& summary, chart::Language language) {
  chart::ConstantErrorChart drawn = chart::constant_error_chart(summary, language);
  ReportChart result;
  result.title = drawn.title;
  result.error_bars = drawn.error_bars;
  // Laid out in a scene of its own, never shown: no window, no display.
  QGraphicsScene scene;
  // Ownership moves from the returned chart to the scene, which deletes it when the scene goes out
  // of scope at the end.
  QChart* laid_out = drawn.chart.release();
  scene.addItem(laid_out);  // the scene owns it now
  const QRectF area(0, 0, chart::kWidth, chart::kHeight);
  laid_out->setGeometry(area);
  scene.setSceneRect(area);
  QCoreApplication::processEvents();  // lays the chart out at that size

  QImage image(chart::kWidth, chart::kHeight, QImage::Format_RGB32);
  // A new QImage's pixels are uninitialised. The white fill gives the chart an opaque background,
  // which RGB32 without alpha needs.
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
  }
  QBuffer png;
  png.open(QIODevice::WriteOnly);
  image.save(&png, "PNG");
  result.png = to_bytes(png.data());

  QBuffer svg;
  QSvgGenerator generator;
  generator.setOutputDevice(&svg);
  generator.setSize(QSize(chart::kWidth, chart::kHeight));
  generator.setViewBox(QRect(0, 0, chart::kWidth, chart::kHeight));
  generator.setTitle(QString::fromStdString(result.title));
  {
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, area, area);
  }
  result.svg = to_bytes(svg.data());
  return result;
}

}  // namespace tools
