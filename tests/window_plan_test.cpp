// SPDX-License-Identifier: MIT
// A plan run through the window as the program runs it: each trial's boxes, shape and
// start are the plan's, the plan's controls are locked, the label counts the trials,
// every planned trial leaves exactly one row, and after the last one a message says the
// plan is complete and the window closes with the summary; with --results, the results
// window then shows the run's rows as the record holds them.
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/plan_run.h"
#include "app/recording.h"
#include "app/results_window.h"
#include "support/faulty_io.h"
#include "support/record_files.h"
#include "support/temp_folder.h"
#include "support/window_fixture.h"

namespace test_support {
namespace {

using Row = std::map<std::string, std::string>;

class WindowPlan : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Two conditions from both starts and one with its own start, twice: 10 trials.
    write_text(dir.at("design.csv"),
               "shape,figure_size,test_length,start_length\r\n"
               "square,40,60,\r\n"
               "円,100,80,\r\n"
               "square,20,120,45\r\n");
    options.log_path = dir.at("trials.csv");
    options.observer = "P01";
    options.plan_path = dir.at("design.csv");
    options.repetitions = 2;
    options.seed = 11;
  }
  void before_create(TForm1& f) override {
    std::optional<baldwin::PlanRun> run = baldwin::prepare_plan_run(options, 0, err);
    ASSERT_TRUE(run) << err.str();
    planned = *run;
    recording = baldwin::Recording::open(options, err, *io, std::move(run));
    ASSERT_TRUE(recording) << err.str();
    recording->attach(f);
  }

  std::vector<Row> rows() const { return read_rows_with_python(*options.log_path); }

  // Runs the planned trials that remain, checking each as it starts, with (position mod 4)
  // presses of Up unless `adjust` sets them; answers the closing message and finishes the
  // record, giving up rows that are not on the disk.
  void run_to_the_end(const std::function<void(const plan::PlannedTrial&)>& adjust = {}) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      if (auto* discard = box->findChild<QPushButton*>("discard")) return discard->click();
      messages.push_back(box->text());
      box->accept();
    });
    poll.start(5);
    for (std::size_t i = 0; i < planned.to_run.size(); ++i) {
      const plan::PlannedTrial& t = planned.trials[planned.to_run[i]];
      SCOPED_TRACE("trial at position " + std::to_string(t.position));
      EXPECT_EQ(form->Edit1->text().toStdString(), std::to_string(t.test_length));
      EXPECT_EQ(form->Edit10->text().toStdString(), std::to_string(t.figure_size));
      EXPECT_EQ(form->RadioGroup1->item_index(), t.shape);
      EXPECT_EQ(form->SpinEdit1->text().toStdString(), std::to_string(t.start_length));
      if (t.shape == stimulus::kSquare) {
        EXPECT_EQ(centre_run(shown(form->Image2)), t.start_length + 3);
      }
      const std::string total = std::to_string(planned.trials.size());
      const std::string label =
          planned.resumed_at
              ? "試行 " + std::to_string(t.position) + "/" + total + "・" + std::to_string(*planned.resumed_at) + "から再開・"
              : "試行 " + std::to_string(t.position) + " / " + total + "　記録：";
      const std::string shown_label = form->Label32->text().toStdString();
      EXPECT_EQ(shown_label.rfind(label, 0), 0u) << shown_label;
      // The record's name is still there, whole.
      EXPECT_EQ(shown_label.substr(label.size()), "trials.csv") << shown_label;
      for (QWidget* locked : {static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->Edit10),
                              static_cast<QWidget*>(form->Edit4), static_cast<QWidget*>(form->Edit13),
                              static_cast<QWidget*>(form->RadioGroup1)}) {
        EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
      }
      EXPECT_EQ(focus_name(), "SpinEdit1");
      if (adjust) {
        adjust(t);
      } else {
        for (int k = 0; k < t.position % 4; ++k) key(Qt::Key_Up);
      }
      // The locked shape choice starts no trial.
      click(form->RadioGroup1->item(1 - form->RadioGroup1->item_index()));
      click(form->Button1);
    }
    EXPECT_FALSE(form->isVisible()) << "the window is still open after the last trial";
    status = recording->finish(*form, out, err);
  }

  TempFolder dir;
  fileio::FileIo* io = &fileio::system_file_io();
  baldwin::Options options;
  baldwin::PlanRun planned;
  std::unique_ptr<baldwin::Recording> recording;
  std::ostringstream out, err;
  std::vector<QString> messages;
  int status = -1;
};

TEST_F(WindowPlan, EachTrialIsThePlansAndEveryTrialHasOneRow) {
  open();
  ASSERT_EQ(planned.trials.size(), 10u);
  run_to_the_end();
  EXPECT_EQ(status, 0) << err.str();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].toStdString(), "計画の 10 試行がすべて終わりました。ご協力ありがとうございました。");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(out.str().rfind("baldwin: 10 trials recorded in " + *options.log_path + "\n", 0), 0u) << out.str();

  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 10u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const plan::PlannedTrial& t = planned.trials[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(r[i].at("trial"), std::to_string(i + 1));
    EXPECT_EQ(r[i].at("plan_position"), std::to_string(t.position));
    EXPECT_EQ(r[i].at("plan_condition"), std::to_string(t.condition));
    EXPECT_EQ(r[i].at("plan_repetition"), std::to_string(t.repetition));
    EXPECT_EQ(r[i].at("plan_trials"), "10");
    EXPECT_EQ(r[i].at("plan_repetitions"), "2");
    EXPECT_EQ(r[i].at("plan_order"), "random");
    EXPECT_EQ(r[i].at("plan_file"), "design.csv");
    EXPECT_EQ(r[i].at("plan_sha256"), planned.plan.sha256);
    EXPECT_EQ(r[i].at("seed"), "11");
    EXPECT_EQ(r[i].at("shape"), t.shape == stimulus::kSquare ? "square" : "circle");
    EXPECT_EQ(r[i].at("figure_size"), std::to_string(t.figure_size));
    EXPECT_EQ(r[i].at("test_length"), std::to_string(t.test_length));
    EXPECT_EQ(r[i].at("start_length"), std::to_string(t.start_length));
    EXPECT_EQ(r[i].at("start_box"), std::string(baldwin::start_box_of(t)));
    EXPECT_EQ(r[i].at("final_length"), std::to_string(t.start_length + t.position % 4));
    EXPECT_EQ(r[i].at("ended_by"), "next_trial");
  }
}

// Resumed after trial 4: the label says so, the rows go on from trial 5 with the
// positions still missing, and the run ends as a whole run does.
TEST_F(WindowPlan, AResumedRunGoesOnWhereTheRecordStops) {
  {
    std::optional<baldwin::PlanRun> first = baldwin::prepare_plan_run(options, 0, err);
    ASSERT_TRUE(first);
    record::RecordFile file(*options.log_path);
    record::TrialRecorder recorder(file, record::RunInfo{"P01", {}, 11, 400, 400, 96, "test", {}, {}});
    for (int i = 0; i < 4; ++i) {
      const plan::PlannedTrial& t = first->trials[static_cast<std::size_t>(i)];
      recorder.trial_started({t.shape, t.test_length, t.figure_size, t.start_length, baldwin::start_box_of(t)},
                             first->place_of(t));
      recorder.end_trial(record::EndedBy::next_trial, t.start_length);
    }
  }
  options.resume = true;
  options.seed.reset();  // taken from the record
  open();
  ASSERT_EQ(planned.resumed_at, 5);
  ASSERT_EQ(planned.to_run.size(), 6u);
  run_to_the_end();
  EXPECT_EQ(status, 0) << err.str();
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 10u);
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].at("trial"), std::to_string(i + 1));
    EXPECT_EQ(r[i].at("plan_position"), std::to_string(i + 1));
    EXPECT_EQ(r[i].at("seed"), "11");
  }
}

// --results: two conditions, each set twice, sequentially: the square (test 60) at 63
// and 66, the circle (test 80) at 78 and 76. The window shows them as the record holds
// them once every row is written: a resumed run's earlier rows with this program's, but
// not a broken-off trial's row (its retake counts) nor another observer's; without the
// last row, where a full disk lost it. Each way of closing the window ends it.
enum class Closing { enter, escape, button, title_bar };
struct ResultsCase {
  const char* name;
  bool resumed;    // after position 1 and a broken-off position 2, beside another observer's row
  bool last_lost;  // the disk is full for the last row, which is given up at the close
  Closing closing;
};
void PrintTo(const ResultsCase& c, std::ostream* out) { *out << c.name; }

class WindowResults : public WindowPlan, public ::testing::WithParamInterface<ResultsCase> {
 protected:
  void SetUp() override {
    WindowPlan::SetUp();
    write_text(dir.at("design.csv"), "shape,figure_size,test_length,start_length\nsquare,40,60,60\ncircle,100,80,80\n");
    options.order = plan::Order::sequential;
    options.results = true;
  }

  // Presses by position: +3, -2, +6, -4.
  void set(const plan::PlannedTrial& trial) {
    const int presses[] = {3, -2, 6, -4};
    const int n = presses[trial.position - 1];
    for (int k = 0; k < std::abs(n); ++k) key(n > 0 ? Qt::Key_Up : Qt::Key_Down);
  }

  // The rows of earlier programs: position 1 finished, position 2 broken off at a setting
  // that would spoil the circle's mean, and the square set far off by another observer.
  void record_earlier_rows() {
    std::optional<baldwin::PlanRun> first = baldwin::prepare_plan_run(options, 0, err);
    ASSERT_TRUE(first) << err.str();
    record::RecordFile file(*options.log_path);
    record::TrialRecorder p01(file, record::RunInfo{"P01", {}, 11, 400, 400, 96, "test", {}, {}});
    record::TrialRecorder p02(file, record::RunInfo{"P02", {}, 11, 400, 400, 96, "test", {}, {}});
    const auto write = [&](record::TrialRecorder& recorder, const plan::PlannedTrial& t, record::EndedBy ended_by,
                           int final_length) {
      recorder.trial_started({t.shape, t.test_length, t.figure_size, t.start_length, baldwin::start_box_of(t)},
                             first->place_of(t));
      recorder.end_trial(ended_by, final_length);
    };
    write(p01, first->trials[0], record::EndedBy::next_trial, 63);
    write(p01, first->trials[1], record::EndedBy::window_closed, 150);
    write(p02, first->trials[0], record::EndedBy::next_trial, 200);
  }

  struct Shown {
    QString title, heading;
    QString note;  // empty when hidden
    std::vector<std::vector<std::string>> table;
    std::map<std::string, std::vector<QPointF>> curve;  // the named lines' points
    std::size_t rows_in_record = 0;
    bool closed = false;
  };

  // Shows the results as the program does once the window has closed; reads what the
  // results window shows, then closes it as the case says.
  test_support::FaultyIo disk;

  Shown show_results() {
    Shown shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* window = qobject_cast<baldwin::ResultsWindow*>(QApplication::activeModalWidget());
      if (window == nullptr || !window->isVisible() || !shown.title.isEmpty()) return;
      shown.title = window->windowTitle();
      shown.heading = window->heading()->text();
      if (window->note()->isVisible()) shown.note = window->note()->text();
      const QTableWidget* table = window->table();
      for (int r = 0; r < table->rowCount(); ++r) {
        std::vector<std::string>& row = shown.table.emplace_back();
        for (int c = 0; c < table->columnCount(); ++c) row.push_back(table->item(r, c)->text().toStdString());
      }
      for (QAbstractSeries* series : window->chart_view()->chart()->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        if (line != nullptr && !line->name().isEmpty() && line->count() > 0) {
          const QList<QPointF> points = line->points();
          shown.curve[line->name().toStdString()] = std::vector<QPointF>(points.begin(), points.end());
        }
      }
      shown.rows_in_record = rows().size();
      switch (GetParam().closing) {
        case Closing::enter: QTest::keyClick(window->windowHandle(), Qt::Key_Return); break;
        case Closing::escape: QTest::keyClick(window->windowHandle(), Qt::Key_Escape); break;
        case Closing::button: QTest::mouseClick(window->close_button(), Qt::LeftButton); break;
        case Closing::title_bar: window->windowHandle()->close(); break;
      }
      QApplication::processEvents();
      shown.closed = !window->isVisible();
      if (!shown.closed) window->reject();  // so that the test goes on to say so
    });
    poll.start(5);
    baldwin::show_results(recording->results(), *options.log_path, err);
    return shown;
  }
};

TEST_P(WindowResults, ShowTheRunsFinishedTrialsAsTheRecordHoldsThem) {
  const ResultsCase& c = GetParam();
  if (c.resumed) {
    record_earlier_rows();
    options.resume = true;
  }
  io = &disk;
  open();
  run_to_the_end([&](const plan::PlannedTrial& t) {
    if (c.last_lost && t.position == 4) disk.fail_after = disk.written;
    set(t);
  });
  ASSERT_EQ(status, c.last_lost ? baldwin::kExitRowsUnwritten : 0) << err.str();
  ASSERT_TRUE(form->plan_completed());
  const Shown shown = show_results();

  EXPECT_EQ(shown.title.toStdString(), "測定結果：観察者 P01");
  EXPECT_EQ(shown.heading.toStdString(), "観察者 P01 の結果（計画 design.csv、4 試行）");
  EXPECT_EQ(shown.note.toStdString(),
            c.last_lost ? "記録ファイルにあるのは計画の 4 試行のうち 3 試行です。表と図はその 3 試行によります。" : "");
  // Every row that could be written was on the disk before the window opened.
  EXPECT_EQ(shown.rows_in_record, (c.resumed ? 6u : 4u) - (c.last_lost ? 1u : 0u));
  const std::vector<std::string> circle =
      c.last_lost ? std::vector<std::string>{"円", "100", "80", "1", "78.00", "-2.00", "–", "-2.50", "–"}
                  : std::vector<std::string>{"円", "100", "80", "2", "77.00", "-3.00", "1.41", "-3.75", "1.77"};
  const std::vector<std::vector<std::string>> table = {
      circle,
      {"正方形", "40", "60", "2", "64.50", "4.50", "2.12", "7.50", "3.54"},
  };
  EXPECT_EQ(shown.table, table);
  // One line per shape and test length, as the test lengths differ.
  const std::map<std::string, std::vector<QPointF>> curve = {
      {"円, 線分 80 px", {QPointF(100, c.last_lost ? -2.5 : -3.75)}}, {"正方形, 線分 60 px", {QPointF(40, 7.5)}}};
  EXPECT_EQ(shown.curve, curve);
  EXPECT_TRUE(shown.closed) << "the window stayed open";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowResults,
    ::testing::Values(ResultsCase{"Enter", false, false, Closing::enter},
                      ResultsCase{"Escape", false, false, Closing::escape},
                      ResultsCase{"Button", false, false, Closing::button},
                      ResultsCase{"ResumedTitleBar", true, false, Closing::title_bar},
                      ResultsCase{"LastRowLost", false, true, Closing::enter}),
    [](const ::testing::TestParamInfo<ResultsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test_support
