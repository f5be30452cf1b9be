// SPDX-License-Identifier: MIT
#pragma once
// baldwin-report's curve: the constant error in per cent against the figure size, one
// line per shape (and test length, where there are several), drawn with Qt Charts off
// screen into a PNG and an SVG image of the same size. Needs a QApplication.
#include <string>

#include "stats/summary.h"

namespace tools {

enum class Language { ja, en };

struct ReportChart {
  std::string png, svg;  // the files' bytes
  std::string error_bars;  // what the error bars are, as the legend says it
};

inline constexpr int kChartWidth = 960;
inline constexpr int kChartHeight = 640;

// Each point is the mean across observers with its 95 % confidence interval where two
// or more observers have the condition, else the one observer's mean with the standard
// deviation of their settings.
ReportChart draw_report_chart(const stats::Summary& summary, Language language);

}  // namespace tools
