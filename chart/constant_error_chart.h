// SPDX-License-Identifier: MIT
#pragma once
// The constant error in per cent against the figure size, one line per shape (and test
// length, where there are several), as a Qt Charts chart: shown in a view, or laid out
// off screen and painted into files.
#include <QChart>
#include <QString>
#include <memory>
#include <string>

#include "stats/summary.h"

namespace chart {

enum class Language { ja, en };

// The size the chart is designed for (a view may show it larger or smaller).
inline constexpr int kWidth = 960;
inline constexpr int kHeight = 640;

struct ConstantErrorChart {
  std::unique_ptr<QChart> chart;
  std::string title;
  std::string error_bars;  // what the error bars are, as the legend says it; empty without bars
};

// A shape as the chart names it: in Japanese as the window's shape group does, in
// English as the record does; a shape of no row as the data have it.
QString shape_text(const std::string& shape, Language language);

// Each point is the mean across observers with its 95 % confidence interval where two
// or more observers have the condition, else the one observer's mean with the standard
// deviation of their settings. Needs a QApplication.
ConstantErrorChart constant_error_chart(const stats::Summary& summary, Language language);

}  // namespace chart
