// SPDX-License-Identifier: MIT
#pragma once
// The window that shows the observer their own results once their run of a plan is
// complete (--results): per condition a row of the table, and the curve of the constant
// error against the figure size. Closing it (閉じる, Enter, Escape, the title bar) ends
// it; a signal closes it unanswered, like every box.
#include <QDialog>
#include <ostream>
#include <string>

#include "app/run_results.h"

class QChartView;
class QLabel;
class QPushButton;
class QTableWidget;

namespace baldwin {

class ResultsWindow : public QDialog {
  Q_OBJECT

 public:
  // dpi: the screen's vertical resolution the font is sized for; 0 asks the screen.
  explicit ResultsWindow(const RunResults& results, int dpi = 0, QWidget* parent = nullptr);

  QTableWidget* table() const { return table_; }
  QChartView* chart_view() const { return chart_view_; }
  QLabel* heading() const { return heading_; }
  QLabel* note() const { return note_; }  // hidden when the record holds the whole run
  QPushButton* close_button() const { return close_; }

 private:
  QTableWidget* table_ = nullptr;
  QChartView* chart_view_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* close_ = nullptr;
};

// Shows the results until the window is closed. A record that cannot be read shows no
// window: one line on err says why.
void show_results(const RunResults& results, const std::string& record_path, std::ostream& err);

}  // namespace baldwin
