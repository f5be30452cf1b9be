// SPDX-License-Identifier: MIT
#pragma once
// baldwin-report's curve (chart::constant_error_chart) laid out off screen at its
// designed size and painted into a PNG and an SVG image. Needs a QApplication.
#include <string>

#include "chart/constant_error_chart.h"
#include "stats/summary.h"

namespace tools {

struct ReportChart {
  std::string png, svg;  // the files' bytes
  std::string title;
  std::string error_bars;  // what the error bars are, as the legend says it
};

ReportChart draw_report_chart(const stats::Summary& summary, chart::Language language);

}  // namespace tools
