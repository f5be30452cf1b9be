// SPDX-License-Identifier: MIT
#include "chart/constant_error_chart.h"

#include <QFont>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "stimulus/shape.h"

namespace chart {
namespace {

// The chart's strings in one language; kJapanese or kEnglish is chosen by the language argument.
struct Texts {
  const char* title;
  const char* x_axis;
  const char* y_axis;
  const char* ci_bars;
  const char* sd_bars;
  const char* line;  // before a test length
};

constexpr Texts kJapanese{"図形の大きさと恒常誤差", "図形の大きさ (px)", "恒常誤差 (%)",
                          "誤差棒: 観察者間の95%信頼区間", "誤差棒: 設定値の標準偏差 (観察者1名)", "線分"};
constexpr Texts kEnglish{"Constant error by figure size", "Figure size (px)", "Constant error (%)",
                         "Error bars: 95% CI across observers", "Error bars: SD of the settings (one observer)",
                         "line"};

// Returns the index of the unit named "pct" in stats::kUnits; when there is none it returns 0, so
// the chart shows the first unit.
std::size_t pct_unit() {
  for (std::size_t i = 0; i < stats::kUnits.size(); ++i) {
    if (stats::kUnits[i].name == "pct") {
      return i;
    }
  }
  return 0;
}

struct Point {
  double x = 0, y = 0;
  // Set only when the point gets an error bar.
  std::optional<std::pair<double, double>> bar;  // low, high
};

// One observer's settings of a condition, for a condition only one observer has.
const stats::ObserverCell* only_observer(const stats::Summary& summary, const stats::Condition& condition) {
  // Returns the first cell for this condition that has any trials; the caller asks only when the
  // condition has fewer than two observers.
  for (const stats::ObserverCell& cell : summary.observers) {
    if (cell.condition == condition && cell.all.trials > 0) {
      return &cell;
    }
  }
  return nullptr;
}

QColor line_colour(const std::string& shape, std::size_t index) {
  if (shape == "square") {
    return QColor(220, 30, 30);
  }
  if (shape == "circle") {
    return QColor(30, 80, 220);
  }
  static const QColor others[] = {QColor(20, 150, 60), QColor(200, 120, 0), QColor(140, 40, 160)};
  // Shapes other than square and circle cycle through three colours by the line's overall index:
  // index 3 gets the first colour again.
  return others[index % std::size(others)];
}

}  // namespace

QString shape_text(const std::string& shape, Language language) {
  const stimulus::Shape* known = stimulus::find_shape(shape);
  // A shape that find_shape does not know is shown by its own string; a known one shows radio_text
  // in Japanese and name otherwise.
  const std::string_view text = known == nullptr             ? std::string_view(shape)
                                : language == Language::ja ? known->radio_text
                                                           : known->name;
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

ConstantErrorChart constant_error_chart(const stats::Summary& summary, Language language) {
  const Texts& texts = language == Language::ja ? kJapanese : kEnglish;
  const std::size_t pct = pct_unit();

  // Gathered first so that legend names mention the test length only when there is more than one.
  std::set<std::int32_t> test_lengths;
  for (const stats::ConditionCell& cell : summary.conditions) {
    test_lengths.insert(cell.condition.test_length);
  }
  // By shape, then test length; the conditions come sorted, so each line's sizes ascend.
  std::map<std::pair<std::string, std::int32_t>, std::vector<Point>> lines;
  bool any_ci = false, any_sd = false;
  for (const stats::ConditionCell& cell : summary.conditions) {
    const stats::MeanInterval& error = cell.constant_error[pct];
    // A condition with no mean is left out of the chart entirely: no point, no bar, no range.
    if (!error.sample.mean) {
      continue;
    }
    Point point{static_cast<double>(cell.condition.figure_size), *error.sample.mean, std::nullopt};
    // With two or more observers the bar is the 95% interval, drawn only if both ends exist;
    // otherwise it is the single observer's mean ± SD, e.g. a mean of 3 and an SD of 1.5 give 1.5
    // to 4.5, centred on that observer's mean.
    if (cell.observers >= 2) {
      if (error.ci95_low && error.ci95_high) {
        point.bar = std::pair{*error.ci95_low, *error.ci95_high};
        any_ci = true;
      }
    } else if (const stats::ObserverCell* observer = only_observer(summary, cell.condition)) {
      const stats::Description& settings = observer->all.constant_error[pct];
      if (settings.mean && settings.sd) {
        point.bar = std::pair{*settings.mean - *settings.sd, *settings.mean + *settings.sd};
        any_sd = true;
      }
    }
    lines[{cell.condition.shape, cell.condition.test_length}].push_back(point);
  }

  const QFont font(QStringLiteral("Ume P Gothic"), 11);
  QFont title_font = font;
  title_font.setPointSize(14);
  ConstantErrorChart result;
  result.chart = std::make_unique<QChart>();
  result.title = texts.title;
  QChart* chart = result.chart.get();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setTitle(QString::fromUtf8(texts.title));
  chart->setTitleFont(title_font);
  chart->legend()->setFont(font);
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setBackgroundRoundness(0);

  auto* x_axis = new QValueAxis;
  auto* y_axis = new QValueAxis;
  for (QValueAxis* axis : {x_axis, y_axis}) {
    axis->setLabelsFont(font);
    axis->setTitleFont(font);
    chart->addAxis(axis, axis == x_axis ? Qt::AlignBottom : Qt::AlignLeft);
  }
  x_axis->setTitleText(QString::fromUtf8(texts.x_axis));
  y_axis->setTitleText(QString::fromUtf8(texts.y_axis));
  x_axis->setLabelFormat(QStringLiteral("%g"));
  y_axis->setLabelFormat(QStringLiteral("%g"));

  auto add = [&](QLineSeries* series, bool in_legend) {
    chart->addSeries(series);
    series->attachAxis(x_axis);
    series->attachAxis(y_axis);
    // Bar series pass false here, so the legend lists only the lines and the notes.
    for (QLegendMarker* marker : chart->legend()->markers(series)) {
      marker->setVisible(in_legend);
    }
  };
  // The y range starts from 0, so zero is always in view; the x range starts at the first point.
  double x_low = 0, x_high = 0, y_low = 0, y_high = 0;  // zero stays in sight
  bool first_x = true;
  for (const auto& [key, points] : lines) {
    for (const Point& point : points) {
      x_low = first_x ? point.x : std::min(x_low, point.x);
      x_high = first_x ? point.x : std::max(x_high, point.x);
      first_x = false;
      y_low = std::min(y_low, point.bar ? point.bar->first : point.y);
      y_high = std::max(y_high, point.bar ? point.bar->second : point.y);
    }
  }
  // With no points or a single size, the x padding is 10 on each side; otherwise it is 8% of the
  // span, e.g. sizes 40 to 160 give 9.6, so 30.4 to 169.6 before nice numbers are applied.
  const double x_pad = first_x || x_high == x_low ? 10 : (x_high - x_low) * 0.08;
  const double y_pad = y_high == y_low ? 1 : (y_high - y_low) * 0.1;
  x_axis->setRange(x_low - x_pad, x_high + x_pad);
  y_axis->setRange(y_low - y_pad, y_high + y_pad);
  x_axis->applyNiceNumbers();
  y_axis->applyNiceNumbers();
  // Taken after applyNiceNumbers, so each cross line spans 1.6% of the final x range.
  const double cap = (x_axis->max() - x_axis->min()) * 0.008;  // half an error bar's cross line

  std::map<std::string, int> shade;  // the lines of a shape drawn so far: each a darker one
  std::size_t index = 0;
  for (const auto& [key, points] : lines) {
    // The first line of a shape keeps its colour (darker(100)); the second gets darker(170) and
    // the third darker(240).
    const QColor colour = line_colour(key.first, index++).darker(100 + 70 * shade[key.first]++);
    QString name = shape_text(key.first, language);
    if (test_lengths.size() > 1) {
      name += QStringLiteral(", %1 %2 px").arg(QString::fromUtf8(texts.line)).arg(key.second);
    }
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPen(QPen(colour, 2.5));
    series->setPointsVisible(true);
    series->setMarkerSize(9);
    for (const Point& point : points) {
      series->append(point.x, point.y);
    }
    add(series, true);
    for (const Point& point : points) {
      if (!point.bar) {
        continue;
      }
      // Each bar is one polyline: across the bottom, back to the centre, up the stem, then across
      // the top.
      auto* bar = new QLineSeries;
      bar->setPen(QPen(colour, 1.5));
      bar->append(point.x - cap, point.bar->first);
      bar->append(point.x + cap, point.bar->first);
      bar->append(point.x, point.bar->first);
      bar->append(point.x, point.bar->second);
      bar->append(point.x - cap, point.bar->second);
      bar->append(point.x + cap, point.bar->second);
      add(bar, false);
    }
  }
  // The legend says what the bars are: an entry with no points for each kind drawn.
  for (const auto& [used, text] : {std::pair{any_ci, texts.ci_bars}, std::pair{any_sd, texts.sd_bars}}) {
    if (!used) {
      continue;
    }
    // Has no points, so only its legend entry shows, drawn with the dark grey pen.
    auto* note = new QLineSeries;
    note->setName(QString::fromUtf8(text));
    note->setPen(QPen(Qt::darkGray, 1.5));
    add(note, true);
    // When both kinds of bar are drawn, their texts are joined with "; ".
    result.error_bars += (result.error_bars.empty() ? "" : "; ") + std::string(text);
  }
  return result;
}

}  // namespace chart
