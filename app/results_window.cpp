// SPDX-License-Identifier: MIT
#include "app/results_window.h"

#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <ostream>

#include "app/app_setup.h"
#include "app/window_layout.h"
#include "chart/constant_error_chart.h"

namespace baldwin {

namespace {

// The window's texts. %1, %2, ... are filled in where they are used.
struct Texts {
  const char* title;       // %1 the observer
  const char* heading;     // %1 the observer, %2 the plan file, %3 its trials
  const char* incomplete;  // %1 the run's trials, %2 those in the record
  const char* explanation;
  const char* shape;
  const char* figure_size;
  const char* test_length;
  const char* trials;
  const char* pse;
  const char* constant_error;  // %1 the unit
  const char* sd;              // %1 the unit
  const char* close;
};

// Every text is Japanese and UTF-8; the headers' %1 is filled by unit_text, so each unit that is
// shown gets its own pair of headers.
constexpr Texts kTexts{
    "測定結果：観察者 %1",
    "観察者 %1 の結果（計画 %2、%3 試行）",
    "記録ファイルにあるのは計画の %1 試行のうち %2 試行です。表と図はその %2 試行によります。",
    "主観的等価点：設定した比較刺激の長さの平均。恒常誤差：設定した長さ − テスト刺激の長さ"
    "（% はテスト刺激の長さに対する割合）。標準偏差：設定値のばらつき。",
    "図形",
    "図形の大きさ\n(px)",
    "テスト刺激の長さ\n(px)",
    "試行数",
    "主観的等価点\n(px)",
    "恒常誤差\n(%1)",
    "標準偏差\n(%1)",
    "閉じる",
};

// QString::fromUtf8 reads the literals as UTF-8, which their Japanese text needs.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }
// The length is passed because a string_view need not end in a null character.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// A unit of the statistics as the table's headers write it.
QString unit_text(std::string_view name) {
  // "pct" becomes "%", "deg" becomes 度, and any other unit name is shown as it is spelled.
  return name == "pct" ? QStringLiteral("%") : name == "deg" ? QStringLiteral("度") : text(name);
}

// Two decimals (degrees, whose errors are hundredths, three) with a decimal point whatever
// the locale; a dash for a figure there is none of.
QString number(const std::optional<double>& value, int decimals = 2) {
  // The 'f' format keeps exactly `decimals` digits: 12.3456 with 2 decimals gives "12.35".
  return value ? QString::number(*value, 'f', decimals) : QStringLiteral("–");
}

// The table has five fixed columns, then a constant-error column and an SD column for each unit
// shown; it has one row per cell that has trials.
QTableWidget* results_table(const stats::Summary& summary, QWidget* parent) {
  QStringList headers{text(kTexts.shape), text(kTexts.figure_size), text(kTexts.test_length), text(kTexts.trials),
                      text(kTexts.pse)};
  // A unit no trial has a value in (degrees, without the screen's size and the viewing
  // distance) gets no columns.
  std::array<bool, stats::kUnitCount> shown{};
  for (const stats::ObserverCell& cell : summary.observers) {
    // A unit is shown as soon as one cell has a mean in it: the optional counts as true when it
    // holds a value.
    for (std::size_t u = 0; u < stats::kUnitCount; ++u) shown[u] = shown[u] || cell.all.constant_error[u].mean;
  }
  for (std::size_t u = 0; u < stats::kUnitCount; ++u) {
    if (!shown[u]) continue;
    const QString unit = unit_text(stats::kUnits[u].name);
    headers << text(kTexts.constant_error).arg(unit) << text(kTexts.sd).arg(unit);
  }
  // The column count follows the headers: with two units shown, 5 + 2 × 2 = 9 columns.
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->setVisible(false);
  // The table is read-only, takes no selection and no focus, so the keyboard stays with the close
  // button.
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  // A cell whose trials were all broken off has no figures: it is left out.
  for (const stats::ObserverCell& cell : summary.observers) {
    if (cell.all.trials == 0) continue;
    QStringList values{chart::shape_text(cell.condition.shape, chart::Language::ja), QString::number(cell.condition.figure_size),
                       QString::number(cell.condition.test_length), QString::number(cell.all.trials),
                       number(cell.all.pse)};
    for (std::size_t u = 0; u < stats::kUnitCount; ++u) {
      const int decimals = stats::kUnits[u].name == "deg" ? 3 : 2;
      // The values follow the same shown[] test and the same unit order as the headers, so each
      // figure lands under its own header.
      if (shown[u]) {
        values << number(cell.all.constant_error[u].mean, decimals) << number(cell.all.constant_error[u].sd, decimals);
      }
    }
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < values.size(); ++column) {
      auto* item = new QTableWidgetItem(values[column]);
      // The shape name in the first column is centred; every figure is right-aligned.
      item->setTextAlignment(column == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(row, column, item);
    }
  }
  table->resizeColumnsToContents();
  // Each column is widened by one average character width on each side of its contents.
  const int padding = table->fontMetrics().averageCharWidth();
  for (int column = 0; column < table->columnCount(); ++column) {
    table->setColumnWidth(column, table->columnWidth(column) + 2 * padding);
  }
  return table;
}

}  // namespace

ResultsWindow::ResultsWindow(const RunResults& results, int dpi, QWidget* parent) : QDialog(parent) {
  const QString observer = text(results.observer);
  setWindowTitle(text(kTexts.title).arg(observer));
  setWindowIcon(program_icon());
  // A dpi of 0 or less takes the screen's logical vertical resolution, rounded: 95.6 gives 96.
  if (dpi <= 0) dpi = static_cast<int>(std::lround(screen()->logicalDotsPerInchY()));
  setFont(window_font(window_font_height(dpi)));

  // The two-argument arg fills %1 and %2 in one pass, so a "%2" inside the observer's name is not
  // replaced; %3 is filled afterwards with the planned count.
  heading_ = new QLabel(text(kTexts.heading).arg(observer, text(results.plan_file)).arg(results.planned), this);
  QFont bold = font();
  bold.setBold(true);
  heading_->setFont(bold);
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  // The note appears only when fewer trials finished than were planned, for example 80 of 120.
  if (results.summary.finished < results.planned) {
    // The text uses %2 twice; arg replaces every occurrence of the lowest marker, so both get the
    // finished count.
    note_->setText(text(kTexts.incomplete).arg(results.planned).arg(results.summary.finished));
  } else {
    note_->setVisible(false);
  }
  table_ = results_table(results.summary, this);
  auto* explanation = new QLabel(text(kTexts.explanation), this);
  explanation->setWordWrap(true);

  // release() hands the chart over to the QChartView.
  chart_view_ = new QChartView(chart::constant_error_chart(results.summary, chart::Language::ja).chart.release(), this);
  chart_view_->setRenderHint(QPainter::Antialiasing);
  chart_view_->setMinimumSize(chart::kWidth / 2, chart::kHeight / 2);

  close_ = new QPushButton(text(kTexts.close), this);
  close_->setDefault(true);
  // Closing through the button accepts the dialog and ends the exec() in show_results.
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  // The table as tall as its rows, up to 14 of them and two fifths of the screen (more
  // scroll); the curve takes the rest.
  const QRect free = screen()->availableGeometry();
  // The minimum of 1 keeps the division below from dividing by zero.
  const int row_height = std::max(1, table_->verticalHeader()->defaultSectionSize());
  const int table_frame = table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth();
  // Worked example: a free height of 1000 gives 400; with a 30 px frame and 30 px rows, (400 − 30)
  // / 30 = 12 rows, which is kept because it lies within 3..14.
  const int rows_shown = std::clamp((free.height() * 2 / 5 - table_frame) / row_height, 3, 14);
  // With fewer rows than that, the table shrinks to its rows; with none, only the header and frame
  // remain.
  const int rows = std::min(table_->rowCount(), rows_shown);
  table_->setFixedHeight(table_frame + rows * row_height);
  // Room for the vertical scroll bar is added only when the rows will scroll.
  const int scroll_bar = table_->rowCount() > rows_shown ? table_->verticalScrollBar()->sizeHint().width() : 0;
  table_->setFixedWidth(table_->horizontalHeader()->length() + 2 * table_->frameWidth() + scroll_bar);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(note_);
  layout->addWidget(table_);
  layout->addWidget(explanation);
  // The stretch factor 1 gives the chart all the height the other widgets leave.
  layout->addWidget(chart_view_, 1);
  layout->addLayout(buttons);

  const int width = std::max(table_->width(), chart::kWidth) + layout->contentsMargins().left() +
                    layout->contentsMargins().right();
  // sizeHint counts the chart at its minimum, half the design height, so the difference up to
  // chart::kHeight is added to show it at full size.
  const QSize wanted(width, sizeHint().height() + chart::kHeight - chart_view_->minimumHeight());
  // The size is kept 40 × 80 px inside the screen's free area, but never below what the layout
  // needs.
  resize(wanted.boundedTo(free.size() - QSize(40, 80)).expandedTo(minimumSizeHint()));
  close_->setFocus();
}

void show_results(const RunResults& results, const std::string& record_path, std::ostream& err) {
  // A record that could not be read gets one line on err and no window.
  if (!results.problem.empty()) {
    err << "baldwin: " << record_path << ": the results cannot be shown: " << results.problem << "\n";
    return;
  }
  ResultsWindow window(results);
  window.exec();
}

}  // namespace baldwin
