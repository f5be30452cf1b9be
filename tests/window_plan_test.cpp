// SPDX-License-Identifier: MIT
// A plan run through the window as the program runs it: each trial's boxes, shape and
// start are the plan's, the plan's controls are locked, the label counts the trials,
// every planned trial leaves exactly one row, and after the last one a message says the
// plan is complete and the window closes with the summary.
#include <QMessageBox>
#include <QTimer>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/plan_run.h"
#include "app/recording.h"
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
    recording = baldwin::Recording::open(options, err, fileio::system_file_io(), std::move(run));
    ASSERT_TRUE(recording) << err.str();
    recording->attach(f);
  }

  std::vector<Row> rows() const { return read_rows_with_python(*options.log_path); }

  // Runs the planned trials that remain, checking each as it starts, with (position mod 4)
  // presses of Up; answers the closing message and finishes the record.
  void run_to_the_end() {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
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
      for (int k = 0; k < t.position % 4; ++k) key(Qt::Key_Up);
      // The locked shape choice starts no trial.
      click(form->RadioGroup1->item(1 - form->RadioGroup1->item_index()));
      click(form->Button1);
    }
    EXPECT_FALSE(form->isVisible()) << "the window is still open after the last trial";
    status = recording->finish(*form, out, err);
  }

  TempFolder dir;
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

}  // namespace
}  // namespace test_support
