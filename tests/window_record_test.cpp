// SPDX-License-Identifier: MIT
// Recording through the window: trials driven with keys and clicks and the rows they
// leave, trials whose start failed, rows the disk refused, the label that names the
// file, and that recording changes nothing that is drawn.
#include <QLineEdit>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "record/record_file.h"
#include "record/trial_recorder.h"
#include "support/faulty_io.h"
#include "support/record_files.h"
#include "support/temp_folder.h"
#include "support/window_fixture.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;
using Row = std::map<std::string, std::string>;

// With the generator at 0 the trials choose Edit4, Edit4, Edit13, Edit4, Edit4, Edit13.
class WindowRecord : public WindowTest {
 protected:
  void before_create(TForm1& f) override {
    file = std::make_unique<record::RecordFile>(path, disk);
    recorder = std::make_unique<record::TrialRecorder>(
        *file, record::RunInfo{"P01", now, 0, 0, 0, 0, "test"}, [this] { return now; });
    f.set_seed(seed);
    f.record_to(*recorder);
  }

  std::vector<Row> rows() const {
    const auto records = read_csv_with_python(path);
    std::vector<Row> out;
    for (std::size_t r = 1; r < records.size(); ++r) {
      Row row;
      for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) {
        row[records[0][c]] = records[r][c];
      }
      out.push_back(row);
    }
    return out;
  }
  void next_trial() { click(form->Button1); }
  void close_window() {
    form->close();
    form->end_recording();
  }

  TempFolder dir;
  std::string path = dir.at("trials.csv");
  FaultyIo disk;
  std::unique_ptr<record::RecordFile> file;
  std::unique_ptr<record::TrialRecorder> recorder;
  record::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 9h;
  std::uint32_t seed = 0;
};

TEST_F(WindowRecord, KeysClicksAndTypingEndUpInOneRowPerTrial) {
  open();
  now += 1500ms;
  for (Qt::Key k : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) key(k);
  next_trial();  // trial 2 starts at 30 (Edit4)
  ASSERT_EQ(focus_name(), "SpinEdit1");
  type("75");  // replaces the selected start value
  key(Qt::Key_Up);
  now += 2s;
  click(form->RadioGroup1->item(1));  // the circle: trial 3, at 30
  ASSERT_EQ(form->SpinEdit1->text(), "30");
  click(form->SpinEdit1, form->SpinEdit1->up_rect().center());
  click(form->SpinEdit1, form->SpinEdit1->down_rect().center());
  click(form->SpinEdit1, form->SpinEdit1->down_rect().center());
  now += 250ms;
  EXPECT_EQ(rows().size(), 2u) << "the running trial has no row yet";
  close_window();
  EXPECT_TRUE(errors.empty());

  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 3u);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"trial", {"1", "2", "3"}},
      {"observer", {"P01", "P01", "P01"}},
      {"shape", {"square", "square", "circle"}},
      {"start_length", {"30", "30", "30"}},
      {"start_box", {"Edit4", "Edit4", "Edit4"}},
      {"final_length", {"32", "76", "29"}},
      {"constant_error_px", {"-28", "16", "-31"}},
      {"up_steps", {"3", "1", "1"}},
      {"down_steps", {"1", "0", "2"}},
      {"edited_by_typing", {"false", "true", "false"}},
      {"ended_by", {"next_trial", "shape_change", "window_closed"}},
      {"duration_ms", {"1500", "2000", "250"}},
      {"test_length", {"60", "60", "60"}},
      {"figure_size", {"80", "80", "80"}},
      {"seed", {"0", "0", "0"}},
      {"image_width", {"400", "400", "400"}},
      {"dpi", {"96", "96", "96"}},
  };
  for (const auto& [column, values] : expected) {
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].at(column), values[i]) << column << " of row " << i + 1;
  }
}

TEST_F(WindowRecord, FigureSizeAsTheComparisonLastReadIt) {
  open();
  form->Edit10->setText("100");
  key(Qt::Key_Up);  // the comparison now has figures of 100; the test keeps 80
  next_trial();
  form->Edit10->setText("abc");
  key(Qt::Key_Up);  // the drawing fails: an error box, the frame only
  ASSERT_EQ(errors.size(), 1u);
  close_window();
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].at("figure_size"), "80");
  EXPECT_EQ(r[0].at("figure_size_at_end"), "100");
  EXPECT_EQ(r[1].at("figure_size"), "100");
  EXPECT_EQ(r[1].at("figure_size_at_end"), "");
  EXPECT_EQ(r[1].at("final_length"), "31");
}

TEST_F(WindowRecord, ATrialWhoseStartFailedHasNoRow) {
  open();
  key(Qt::Key_Up);
  form->Edit4->setText("x");  // the next trial's start value cannot be read
  next_trial();
  // The focus stayed on Button1: the arrow buttons step.
  click(form->SpinEdit1, form->SpinEdit1->up_rect().center());
  click(form->SpinEdit1, form->SpinEdit1->up_rect().center());
  form->Edit4->setText("30");
  form->Edit1->setText("abc");  // fails after the start value is set
  next_trial();
  click(form->SpinEdit1, form->SpinEdit1->down_rect().center());
  form->Edit1->setText("60");
  next_trial();  // the third draw: Edit13, a measured trial
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].text, "'x' は整数ではありません.");
  EXPECT_EQ(errors[1].text, "'abc' は整数ではありません.");
  close_window();

  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].at("trial"), "1");
  EXPECT_EQ(r[0].at("up_steps"), "1");
  EXPECT_EQ(r[0].at("ended_by"), "next_trial");
  EXPECT_EQ(r[1].at("trial"), "2");
  EXPECT_EQ(r[1].at("start_box"), "Edit13");
  EXPECT_EQ(r[1].at("start_length"), "150");
  EXPECT_EQ(r[1].at("up_steps"), "0");
  EXPECT_EQ(r[1].at("down_steps"), "0");
  EXPECT_EQ(r[1].at("ended_by"), "window_closed");
}

TEST_F(WindowRecord, ARefusedRowIsReportedAndWrittenWithTheNextOne) {
  open();
  key(Qt::Key_Up);
  disk.fail_after = disk.written;
  next_trial();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text.toStdString(),
            "ファイル " + path + " に試行の記録を書き込めません（No space left on device）。"
            "記録は保持され、次の試行の記録と一緒に書き込まれます.");
  // The trial went on all the same.
  EXPECT_EQ(trials_since(0), 1);
  EXPECT_EQ(form->SpinEdit1->text(), "30");
  EXPECT_EQ(focus_name(), "SpinEdit1");
  EXPECT_TRUE(rows().empty());

  disk.fail_after = SIZE_MAX;
  key(Qt::Key_Down);
  next_trial();
  EXPECT_EQ(errors.size(), 1u);
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].at("final_length"), "31");
  EXPECT_EQ(r[1].at("final_length"), "29");
  EXPECT_EQ(r[1].at("trial"), "2");
}

// A signal closes the window even while the box of a refused row is open: no trial is
// started behind the closed window, so the refused row stays the only one.
TEST_F(WindowRecord, ClosedWhileTheBoxOfARefusedRowIsOpen) {
  open();
  key(Qt::Key_Up);
  disk.fail_after = disk.written;
  platform::set_error_sink([this](const QString&, const QString&) { form->close(); });
  next_trial();
  EXPECT_FALSE(recorder->trial_running());
  EXPECT_EQ(form->SpinEdit1->text(), "31");
  EXPECT_EQ(file->kept_rows(), 1u);
}

// After a signal nobody may be at the screen: the last row, refused, is kept (and printed
// by the caller) without a box waiting for OK.
TEST_F(WindowRecord, ARefusedLastRowAfterASignalOpensNoBox) {
  open();
  key(Qt::Key_Up);
  disk.fail_after = disk.written;
  form->close();
  form->end_recording(false);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(file->kept_rows(), 1u);
}

TEST_F(WindowRecord, AFullTmpfsShowsTheErrorBoxAndLosesNoRow) {
  SmallDisk small(dir.at("small"));
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  path = dir.at("small/trials.csv");
  open();
  small.fill();
  int trials = 1;
  while (errors.empty() && trials < 60) {
    key(Qt::Key_Up);
    next_trial();
    ++trials;
  }
  ASSERT_EQ(errors.size(), 1u) << "the disk never filled up";
  EXPECT_TRUE(errors[0].text.contains(QString::fromStdString(path)));
  EXPECT_EQ(rows().size(), static_cast<std::size_t>(trials - 2));
  small.make_room();
  next_trial();
  ++trials;
  EXPECT_EQ(errors.size(), 1u);
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), static_cast<std::size_t>(trials - 1));
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].at("trial"), std::to_string(i + 1));
}

TEST_F(WindowRecord, Label32NamesTheFileInPlaceOfTheNoSavingText) {
  TForm1 plain(96);
  path = "trials.csv";  // as given on the command line, relative to the working folder
  const std::filesystem::path start_folder = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  open();
  std::filesystem::current_path(start_folder);
  const platform::Label* label = form->Label32;
  EXPECT_EQ(plain.Label32->text(), "データの保存機能はありません");
  EXPECT_EQ(label->text().toStdString(), "設定値を記録中：" + path);
  EXPECT_EQ(label->toolTip().toStdString(), path);
  EXPECT_EQ(label->pos(), plain.Label32->pos());
  EXPECT_EQ(label->font(), plain.Label32->font());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), plain.Label32->palette().color(QPalette::WindowText));
  EXPECT_EQ(label->height(), plain.Label32->height());
}

// Too long for the room: the file's own name, shortened in the middle.
TEST_F(WindowRecord, ALongPathIsShortenedInsideTheWindow) {
  path = dir.at(std::string(200, 'd') + ".csv");
  open();
  const QString text = form->Label32->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("設定値を記録中：ddd"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("ddd.csv"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QChar(0x2026))) << text.toStdString();
  EXPECT_LE(form->Label32->geometry().right(), form->width() - 1);
  EXPECT_EQ(form->Label32->toolTip().toStdString(), path);
}

// Two runs with one seed: the same start values, and every picture the same as in a
// window that records nothing.
TEST_F(WindowRecord, OneSeedGivesOneSequenceAndRecordingChangesNoPixel) {
  seed = 20261215;
  TempFolder other_dir;
  record::RecordFile other_file(other_dir.at("second.csv"));
  record::TrialRecorder other(other_file, {"P02", now, 0, 0, 0, 0, "test"});
  TForm1 second(96), plain(96);
  second.set_seed(seed);
  second.record_to(other);
  plain.set_seed(seed);
  form = std::make_unique<TForm1>(96);
  before_create(*form);
  for (TForm1* f : {form.get(), &second, &plain}) start_up(*f);
  QApplication::processEvents();

  std::vector<std::string> shown_starts;
  for (int trial = 0; trial < 8; ++trial) {
    for (TForm1* f : {form.get(), &second, &plain}) {
      f->Button1Click(f->Button1);
      f->SpinEdit1->step(trial % 3 - 1);
    }
    QApplication::processEvents();
    shown_starts.push_back(plain.SpinEdit1->text().toStdString());
    EXPECT_EQ(shown(form->Image1), shown(plain.Image1)) << "trial " << trial;
    EXPECT_EQ(shown(form->Image2), shown(plain.Image2)) << "trial " << trial;
    EXPECT_EQ(form->Label32->font(), plain.Label32->font());
  }
  for (TForm1* f : {form.get(), &second}) f->end_recording();
  const auto first_rows = rows();
  const auto second_records = read_csv_with_python(other_dir.at("second.csv"));
  ASSERT_EQ(first_rows.size(), 9u);
  ASSERT_EQ(second_records.size(), 10u);
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < first_rows.size(); ++i) {
    EXPECT_EQ(first_rows[i].at("start_length"), second_records[i + 1][10]) << "trial " << i + 1;
    EXPECT_EQ(first_rows[i].at("seed"), "20261215");
    distinct.insert(first_rows[i].at("start_length"));
  }
  EXPECT_EQ(distinct.size(), 2u) << "both start values come up in nine trials";
}

}  // namespace
}  // namespace test_support
