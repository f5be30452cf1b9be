// SPDX-License-Identifier: MIT
// Recording through the window: trials driven with keys and clicks and the rows they
// leave, trials whose start failed, rows the disk refused, the label that names the
// file, that recording changes nothing that is drawn, and the close: the box for rows
// not on the disk, answered or left to a signal.
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "app/plan_run.h"
#include "app/recording.h"
#include "app/termination_signals.h"
#include "record/record_file.h"
#include "record/trial_recorder.h"
#include "support/faulty_io.h"
#include "support/needs_root.h"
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
        *file, record::RunInfo{"P01", now, 0, 0, 0, 0, "test", {}, {}}, [this] { return now; },
        [this] { return std::chrono::steady_clock::time_point(now.time_since_epoch()); });
    f.set_seed(seed);
    f.record_to(*recorder);
  }

  std::vector<Row> rows() const { return read_rows_with_python(path); }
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

// A box left without a whole number (emptied, a lone minus, a pasted "1.5") ends the
// trial with no final length and no constant error; that it was typed in is kept.
TEST_F(WindowRecord, ABoxWithoutAWholeNumberLeavesTheSettingEmpty) {
  open();
  ASSERT_EQ(focus_name(), "SpinEdit1");  // its start value selected
  key(Qt::Key_Delete);
  next_trial();
  type("-");
  next_trial();
  QApplication::clipboard()->setText(QStringLiteral("1.5"));
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(form->SpinEdit1->text(), "1.5");
  close_window();
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 3u);
  for (const Row& row : r) {
    EXPECT_EQ(row.at("final_length"), "") << "trial " << row.at("trial");
    EXPECT_EQ(row.at("constant_error_px"), "");
    EXPECT_EQ(row.at("constant_error_pct"), "");
    EXPECT_EQ(row.at("edited_by_typing"), "true");
  }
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

// The lock lost as a row goes out (a network folder whose lock manager went away): the
// box says so at once, and once; the rows go on to the file.
TEST_F(WindowRecord, ALockLostDuringTheRunIsShownAtOnce) {
  open();
  next_trial();
  disk.lock_error = ENOLCK;
  next_trial();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text.toStdString(),
            "ファイル " + path + " をロックできなくなりました（No locks available）。記録は続けます。"
            "その間、ほかのプログラムがこのファイルに記録しないようにしてください.");
  EXPECT_EQ(rows().size(), 2u);
  next_trial();
  close_window();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(rows().size(), 4u);
}

// The last row, refused, is kept for the close box (or, after a signal, printed by the
// caller) without an error box that speaks of a next trial.
TEST_F(WindowRecord, ARefusedLastRowOpensNoErrorBox) {
  open();
  key(Qt::Key_Up);
  disk.fail_after = disk.written;
  form->close();
  form->end_recording();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(file->kept_rows(), 1u);
}

TEST_F(WindowRecord, AFullTmpfsShowsTheErrorBoxAndLosesNoRow) {
  SmallDisk small(dir.at("small"));
  SKIP_UNLESS_ROOT("to mount a small tmpfs");
  ASSERT_TRUE(small.mounted()) << small.failure();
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
  record::TrialRecorder other(other_file, {"P02", now, 0, 0, 0, 0, "test", {}, {}});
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

// The program's own record, closed as the program closes it, the disk refusing rows
// where a test says; the box for rows not on the disk is answered by clicking its
// buttons, and the file dialog behind "save elsewhere" is given other_path.
class WindowClose : public WindowTest {
 protected:
  struct Answer {
    const char* button;           // retry, save_elsewhere or discard; none: nobody answers
    std::function<void()> first;  // what the user does before clicking it (the box is open_box)
  };

  void before_create(TForm1& f) override {
    options.log_path = path;
    options.observer = "P01";
    options.seed = 0;
    recording = baldwin::Recording::open(options, err, disk, std::move(plan));
    ASSERT_TRUE(recording) << err.str();
    recording->attach(f);
  }

  // Closes the window and finishes the record as the program does, answering the boxes
  // that come up in turn; a box more than answers is answered with discard. A file
  // dialog gets other_path, or, while `in_file_dialog` is set, that is called instead.
  int close_and_answer(std::vector<Answer> answers, const baldwin::Recording::Unattended& unattended = [] {
    return false;
  }) {
    QTimer poll;
    QElapsedTimer unanswered;  // since a box was left to the program's end
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (unanswered.isValid()) {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || !unanswered.hasExpired(10000)) return;
        ADD_FAILURE() << "a box still waits 10 s after nobody answers any more";
        if (auto* discard = modal->findChild<QPushButton*>("discard")) return discard->click();
        return modal->reject();
      }
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        if (in_file_dialog) {
          unanswered.start();
          return std::exchange(in_file_dialog, nullptr)();
        }
        // As its Save or Cancel button does; an empty other_path cancels.
        if (other_path.empty()) return static_cast<QDialog*>(dialog)->reject();
        dialog->selectFile(QString::fromStdString(other_path));
        return static_cast<QDialog*>(dialog)->accept();
      }
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->objectName() != "UnsavedTrialsBox" || !box->isVisible() || box == open_box) return;
      open_box = box;
      boxes.push_back(box->text());
      const Answer answer = boxes.size() <= answers.size() ? answers[boxes.size() - 1] : Answer{"discard", {}};
      if (answer.first) answer.first();
      if (answer.button == nullptr) return unanswered.start();
      box->findChild<QPushButton*>(answer.button)->click();
    });
    poll.start(5);
    form->close();
    return recording->finish(*form, out, err, unattended);
  }

  void refused_trials(int n) {
    disk.fail_after = disk.written;
    for (int i = 0; i < n; ++i) {
      key(Qt::Key_Up);
      next_trial();
    }
    key(Qt::Key_Up);
  }
  void next_trial() { click(form->Button1); }
  std::vector<std::string> trials_in(const std::string& file) const {
    std::vector<std::string> trials;
    const auto records = read_csv_with_python(file);
    for (std::size_t r = 1; r < records.size(); ++r) trials.push_back(records[r][2]);
    return trials;
  }
  std::string first_line(const std::ostringstream& stream) const {
    return stream.str().substr(0, stream.str().find('\n'));
  }

  TempFolder dir;
  std::string path = dir.at("trials.csv");
  std::string other_path = dir.at("elsewhere.csv");
  std::function<void()> in_file_dialog;
  FaultyIo disk;
  baldwin::Options options;
  std::optional<baldwin::PlanRun> plan;  // given to the record when set before open()
  std::ostringstream out, err;
  std::vector<QString> boxes;
  QPointer<QMessageBox> open_box;  // the box being answered
  std::unique_ptr<baldwin::Recording> recording;
};

TEST_F(WindowClose, UnsavedRowsGetABoxThatRetriesOnceThereIsRoom) {
  open();
  refused_trials(2);  // an error box for each refused row
  ASSERT_EQ(errors.size(), 2u);
  const int status = close_and_answer({{"retry", {}}, {"retry", [this] { disk.fail_after = SIZE_MAX; }}});
  EXPECT_EQ(status, 0);
  ASSERT_EQ(boxes.size(), 2u);
  for (const QString& text : boxes) {
    EXPECT_TRUE(text.startsWith(QStringLiteral("3 件の試行の記録が保存されていません。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(path))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No space left on device"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("次の試行"))) << text.toStdString();
  }
  EXPECT_EQ(errors.size(), 2u) << "no error box at the close";
  EXPECT_EQ(trials_in(path), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(first_line(out), "baldwin: 3 trials recorded in " + path);
  EXPECT_EQ(err.str(), "");
}

// Saved elsewhere: first to a file that is no record (refused, said in the box), then to
// a new file, which gets the header and the rows.
TEST_F(WindowClose, UnsavedRowsCanBeSavedInAnotherFile) {
  open();
  key(Qt::Key_Up);
  next_trial();
  refused_trials(1);
  write_text(dir.at("notes.txt"), "not a record\n");
  const int status = close_and_answer({{"save_elsewhere", [this] { other_path = dir.at("notes.txt"); }},
                                       {"save_elsewhere", [this] {
                                          other_path = dir.at("elsewhere.csv");
                                          disk.fail_after = SIZE_MAX;  // another disk
                                        }}});
  EXPECT_EQ(status, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("2 件の試行の記録が保存されていません。")));
  EXPECT_TRUE(boxes[1].contains(QString::fromStdString("ファイル " + dir.at("notes.txt") + " に保存できません")))
      << boxes[1].toStdString();
  EXPECT_EQ(read_text(dir.at("notes.txt")), "not a record\n");
  EXPECT_EQ(trials_in(path), (std::vector<std::string>{"1"}));
  EXPECT_EQ(trials_in(other_path), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(first_line(out), "baldwin: 3 trials: 1 written to " + path + ", 2 saved to " + other_path);
}

// Given up (after a file dialog that was cancelled brought the box back).
TEST_F(WindowClose, UnsavedRowsGivenUpAreCountedPrintedAndExitWithThree) {
  open();
  refused_trials(1);
  const int status = close_and_answer({{"save_elsewhere", [this] { other_path.clear(); }}, {"discard", {}}});
  EXPECT_EQ(status, baldwin::kExitRowsUnwritten);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(first_line(out), "baldwin: 2 trials: 0 written to " + path + ", 2 not written");
  EXPECT_EQ(err.str().substr(0, err.str().find('\n') + 1 + record::header_line().size()),
            "baldwin: 2 row(s) could not be written to " + path + "; here they are:\n" + record::header_line());
}

// Deleted while the window records: the error box says so at the next row, the rows from
// then on are kept without more boxes, and the close offers them for another file.
TEST_F(WindowClose, AFileDeletedDuringTheSessionLosesNoRow) {
  open();
  key(Qt::Key_Up);
  next_trial();
  std::filesystem::remove(path);
  for (int i = 0; i < 2; ++i) {
    key(Qt::Key_Up);
    next_trial();
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text.toStdString(),
            "ファイル " + path + " は記録中に移動、削除または置き換えられました。このファイルにはもう書き込みません。"
            "以後の試行の記録は保持され、ウィンドウを閉じるときに別のファイルに保存できます.");
  const int status = close_and_answer({{"save_elsewhere", {}}});
  EXPECT_EQ(status, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("3 件の試行の記録が保存されていません。")));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(trials_in(other_path), (std::vector<std::string>{"2", "3", "4"}));
  EXPECT_EQ(first_line(out), "baldwin: 4 trials: 1 written to " + path + ", 3 saved to " + other_path);
}

// Escape and the title bar's close leave the box as it is: only its buttons choose, so
// nothing is retried or given up that nobody chose.
TEST_F(WindowClose, TheBoxStaysUntilOneOfItsButtonsIsChosen) {
  open();
  refused_trials(1);
  bool stayed = false;
  const int status = close_and_answer({{"discard", [&] {
                                          QTest::keyClick(open_box, Qt::Key_Escape);
                                          QCloseEvent title_bar_close;  // as the window manager sends it
                                          QApplication::sendEvent(open_box->windowHandle(), &title_bar_close);
                                          QApplication::processEvents();
                                          stayed = open_box->isVisible();
                                        }}});
  EXPECT_TRUE(stayed);
  EXPECT_EQ(boxes.size(), 1u) << "a retry nobody chose brought the box back";
  EXPECT_EQ(status, baldwin::kExitRowsUnwritten);
}

// With a plan, a file chosen for the rows must have the plan's columns, as at the start:
// an older record is refused in the box and left as it is, and the rows wait for another
// choice.
TEST_F(WindowClose, RowsOfAPlanAreNeverSavedIntoAnOlderRecord) {
  write_text(dir.at("design.csv"), "shape,figure_size,test_length\nsquare,40,60\n");
  options.plan_path = dir.at("design.csv");
  options.log_path = path;
  options.observer = "P01";
  plan = baldwin::prepare_plan_run(options, 0, err);
  ASSERT_TRUE(plan) << err.str();
  const std::vector<std::string> older = {dir.at("version1.csv"), dir.at("version2.csv")};
  for (int version : {1, 2}) write_text(older[version - 1], record::header_line(version));
  open();
  refused_trials(1);
  std::vector<Answer> answers;
  for (const std::string& file : older) answers.push_back({"save_elsewhere", [this, file] { other_path = file; }});
  answers.push_back({"save_elsewhere", [this] {
                       other_path = dir.at("new.csv");
                       disk.fail_after = SIZE_MAX;
                     }});
  const int status = close_and_answer(answers);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(boxes.size(), 3u);
  for (int version : {1, 2}) {
    const QString text = boxes[static_cast<std::size_t>(version)];
    EXPECT_TRUE(text.contains(QString::fromStdString("ファイル " + older[version - 1] + " に保存できません")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("a record of version %1").arg(version))) << text.toStdString();
    EXPECT_EQ(read_text(older[version - 1]), record::header_line(version));
  }
  const std::vector<Row> saved = read_rows_with_python(dir.at("new.csv"));
  ASSERT_EQ(saved.size(), 2u);
  for (const Row& row : saved) {
    EXPECT_EQ(row.at("plan_file"), "design.csv");
    EXPECT_EQ(row.at("plan_trials"), "2");
  }
}

// A signal (a logout, say) while the box or its file dialog is open: it closes, no box
// comes back, the rows get one more attempt and what that does not take is printed. A
// second signal changes nothing.
struct SignalCase {
  const char* name;
  bool in_file_dialog;  // the signal comes while the file dialog is open, not the box
  bool room_made;       // the disk takes rows again by then
  int times;  // signals sent
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class WindowCloseBySignal : public WindowClose, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(WindowCloseBySignal, NoBoxWaitsOnceASignalCame) {
  const SignalCase& c = GetParam();
  open();
  refused_trials(2);
  baldwin::TerminationSignals stop;
  const auto send = [this, &c] {
    if (c.room_made) disk.fail_after = SIZE_MAX;
    for (int i = 0; i < c.times; ++i) std::raise(SIGTERM);
  };
  Answer answer{nullptr, send};  // no click: the signal comes while the box waits
  if (c.in_file_dialog) {
    answer = {"save_elsewhere", {}};
    in_file_dialog = send;
  }
  const int status = close_and_answer({answer}, [&] { return stop.received() != 0; });
  EXPECT_EQ(stop.received(), SIGTERM);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  if (c.room_made) {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trials_in(path), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(first_line(out), "baldwin: 3 trials recorded in " + path);
    EXPECT_EQ(err.str(), "");
  } else {
    EXPECT_EQ(status, baldwin::kExitRowsUnwritten);
    EXPECT_TRUE(trials_in(path).empty());
    EXPECT_EQ(first_line(out), "baldwin: 3 trials: 0 written to " + path + ", 3 not written");
    // After the message line, the header and the rows of trials 1 to 3 (the third field).
    std::istringstream printed(err.str());
    std::vector<std::string> trials;
    std::string line;
    std::getline(printed, line);
    EXPECT_EQ(line, "baldwin: 3 row(s) could not be written to " + path + "; here they are:");
    while (std::getline(printed, line)) {
      const std::size_t second = line.find(',', line.find(',') + 1);
      trials.push_back(line.substr(second + 1, line.find(',', second + 1) - second - 1));
    }
    EXPECT_EQ(trials, (std::vector<std::string>{"trial", "1", "2", "3"})) << err.str();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCloseBySignal,
    ::testing::Values(SignalCase{"in_the_box", false, false, 1}, SignalCase{"room_made_meanwhile", false, true, 1},
                      SignalCase{"in_the_file_dialog", true, false, 1}, SignalCase{"twice", false, false, 2}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test_support
