// SPDX-License-Identifier: MIT
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_setup.h"
#include "app/plan_run.h"
#include "app/window_layout.h"
#include "export/bmp_writer.h"
#include "platform/qt/dispatch.h"
#include "platform/qt/error_box.h"
#include "record/trial_recorder.h"
#include "stimulus/adjustment.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/figure.h"
#include "stimulus/shape.h"
#include "stimulus/test_stimulus.h"

using baldwin::ControlKind;
using baldwin::ControlLayout;

namespace {

const QString kTitle = QStringLiteral("特殊実験　Baldwin錯視の測定（調整法）");

QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string utf8(const QString& text) { return text.toStdString(); }

void give_font(QWidget* control, int pixel_height, baldwin::Rgb colour) {
  if (pixel_height == 0) return;  // the window's font
  control->setFont(baldwin::window_font(pixel_height));
  QPalette palette = control->palette();
  const QColor c = QColor::fromRgb(colour);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, c);
  }
  control->setPalette(palette);
}

}  // namespace

TForm1::TForm1(int dpi, QWidget* parent)
    : platform::Form(parent), file_io_(&fileio::system_file_io()) {
  create_controls(dpi);
  wire_handlers();
}

void TForm1::create_controls(int dpi) {
  setWindowTitle(kTitle);
  setWindowIcon(baldwin::program_icon());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);

  if (dpi <= 0) dpi = static_cast<int>(std::lround(screen()->logicalDotsPerInchY()));
  dpi_ = dpi;
  setFont(baldwin::window_font(baldwin::window_font_height(dpi)));
  const int text_height = QFontMetrics(font()).height();
  const baldwin::WindowLayout layout = baldwin::scaled_layout(text_height);

  std::vector<QWidget*> created;
  std::vector<std::pair<int, QWidget*>> by_tab_order;
  for (std::size_t i = 0; i < baldwin::kControls.size(); ++i) {
    const ControlLayout& c = baldwin::kControls[i];
    const baldwin::Rect& r = layout.rects[i];
    const QString text = qs(c.text);
    QWidget* control = nullptr;
    switch (c.kind) {
      case ControlKind::ImageControl:
        control = new platform::ImageControl(this);
        control->setGeometry(r.left, r.top, r.width, r.height);
        break;
      case ControlKind::Label: {
        auto* label = new platform::Label(text, this);
        control = label;
        label->move(r.left, r.top);
        give_font(label, layout.font_heights[i], c.font_colour);
        label->fit_to_text();
        break;
      }
      case ControlKind::EditBox: {
        auto* edit = new platform::EditBox(text, this);
        control = edit;
        edit->setGeometry(r.left, r.top, r.width, r.height);
        give_font(edit, layout.font_heights[i], c.font_colour);
        edit->fit_height();
        break;
      }
      case ControlKind::PushButton:
        control = new platform::PushButton(text, this);
        control->setGeometry(r.left, r.top, r.width, r.height);
        give_font(control, layout.font_heights[i], c.font_colour);
        break;
      case ControlKind::CloseButton: {
        auto* button = new platform::CloseButton(this);
        control = button;
        button->setGeometry(r.left, r.top, r.width, r.height);
        set_close_button(button);
        break;
      }
      case ControlKind::SpinEdit: {
        auto* spin = new platform::SpinEdit(
            {stimulus::adjustment_value, stimulus::adjustment_text, stimulus::adjustment_step}, this);
        control = spin;
        spin->set_text(text);  // no handler is wired yet, so no drawing
        spin->setGeometry(r.left, r.top, r.width, r.height);
        give_font(spin, layout.font_heights[i], c.font_colour);
        spin->fit_height();
        break;
      }
      case ControlKind::RadioGroup: {
        QStringList items;
        for (const stimulus::Shape& shape : stimulus::kShapes) items << qs(shape.radio_text);
        auto* group = new platform::RadioGroup(qs(baldwin::kShapeGroupTitle), items, this);
        control = group;
        group->setGeometry(r.left, r.top, r.width, r.height);
        for (int k = 0; k < group->count(); ++k) {
          const baldwin::Rect& ir = layout.shape_item_rects[static_cast<std::size_t>(k)];
          group->set_item_geometry(k, QRect(ir.left, ir.top, ir.width, ir.height));
        }
        group->set_item_index(0);
        break;
      }
    }
    control->setObjectName(qs(c.name));
    created.push_back(control);
    if (c.tab_order >= 0) by_tab_order.emplace_back(c.tab_order, control);
  }
  std::sort(by_tab_order.begin(), by_tab_order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QWidget*> order;
  for (const auto& entry : by_tab_order) order.push_back(entry.second);
  set_control_order(std::move(order));

  // Each member gets the control its row made; the row's kind is the member's class.
  std::size_t row = 0;
#define BALDWIN_TAKE_CONTROL(name, kind, ...) name = static_cast<platform::kind*>(created[row++]);
  BALDWIN_WINDOW_CONTROLS(BALDWIN_TAKE_CONTROL)
#undef BALDWIN_TAKE_CONTROL

  Button2->setVisible(false);
  set_client_size(QSize(layout.client_width, layout.client_height));
  set_frame_position(QPoint(baldwin::kFrameLeft, baldwin::kFrameTop));
}

void TForm1::wire_handlers() {
  Button1->on_click = [this] { Button1Click(Button1); };
  Button2->on_click = [this] { Button2Click(Button2); };
  Button3->on_click = [this] { Button3Click(Button3); };
  RadioGroup1->on_click = [this] { RadioGroup1Click(RadioGroup1); };
  SpinEdit1->on_change = [this] { SpinEdit1Change(SpinEdit1); };
}

void TForm1::FormCreate(QObject* Sender) {
  const std::uint32_t seed = seed_ ? *seed_ : stimulus::seed_from_clock();
  random_ = stimulus::TrialRandom(seed);
  if (recorder_ != nullptr) recorder_->run().seed = seed;
  Button1Click(Sender);
}

void TForm1::Button1Click(QObject* Sender) {
  // The trial on screen ends here, its row on the disk before anything new is drawn.
  if (recorder_ != nullptr) {
    end_recorded_trial(Sender == RadioGroup1 ? record::EndedBy::shape_change
                                             : record::EndedBy::next_trial);
    // A signal can close the window while the error box of that row is open: a trial
    // nobody will see is not started.
    if (closed_) return;
  }
  if (plan_ != nullptr) {
    start_planned_trial();
    return;
  }
  // A new trial. Each step reads its box when it gets there, so a failure leaves the
  // earlier steps done and the later ones undone.
  const int r = random_.next_choice();
  const platform::EditBox* start_box = r == 0 ? Edit4 : Edit13;
  const std::int32_t start_length = stimulus::read_integer(utf8(start_box->text()));
  // Fires SpinEdit1Change when the text changes: the comparison is drawn right here.
  SpinEdit1->set_value(start_length);

  // Our bitmaps hold 24-bit colour from the start, so the test picture needs no
  // conversion before it can be saved.
  const std::string length_text = utf8(Edit1->text());
  const std::string size_text = utf8(Edit10->text());
  const std::int32_t shape = RadioGroup1->item_index();
  stimulus::draw_test_stimulus(Image1->canvas(), length_text, size_text, shape);

  Button2Click(Sender);
  set_active_control(SpinEdit1);
  // Only a trial that got this far is measured.
  if (recorder_ != nullptr) {
    recorder_->trial_started({shape, stimulus::read_integer(length_text),
                              stimulus::read_integer(size_text), start_length,
                              start_box == Edit4 ? "Edit4" : "Edit13"});
  }
}

void TForm1::end_recorded_trial(record::EndedBy ended_by, bool report_in_box) {
  const bool was_locked = recorder_->file().locked();
  try {
    // Not the box's value: that reads a text that is no whole number as 0, which would
    // pass for a real setting.
    recorder_->end_trial(ended_by, stimulus::read_integer_or_none(utf8(SpinEdit1->text())));
  } catch (const record::CannotWriteRecord& e) {
    // Unreported, the row is still kept, for the caller's box at the close.
    if (report_in_box) platform::show_error(QString::fromUtf8(e.what()));
  }
  // The lock failed as this row went out: said now, while another program can still be
  // kept away from the file, not at the close.
  const record::RecordFile& file = recorder_->file();
  if (report_in_box && !closed_ && was_locked && !file.locked()) {
    platform::show_error(QStringLiteral("ファイル %1 をロックできなくなりました（%2）。記録は続けます。"
                                        "その間、ほかのプログラムがこのファイルに記録しないようにしてください")
                             .arg(QString::fromStdString(file.path()),
                                  QString::fromUtf8(std::strerror(file.lock_lost_error()))));
  }
}

void TForm1::end_recording() {
  if (recorder_ != nullptr) end_recorded_trial(record::EndedBy::window_closed, false);
}

void TForm1::closeEvent(QCloseEvent* event) {
  closed_ = true;
  platform::Form::closeEvent(event);
}

void TForm1::record_to(record::TrialRecorder& recorder) {
  recorder_ = &recorder;
  recorder.run().image_width = Image1->width();
  recorder.run().image_height = Image1->height();
  recorder.run().dpi = dpi_;
  SpinEdit1->on_user_edit = [this](platform::SpinEdit::UserEdit edit) {
    switch (edit) {
      case platform::SpinEdit::UserEdit::step_up: recorder_->stepped(1); break;
      case platform::SpinEdit::UserEdit::step_down: recorder_->stepped(-1); break;
      case platform::SpinEdit::UserEdit::typing: recorder_->typed(); break;
    }
  };
  show_record_label();
}

void TForm1::show_record_label() {
  // Same place, font and colour. The path as given when it fits inside the window,
  // otherwise the file's own name, shortened in the middle if need be.
  QString prefix = QStringLiteral("設定値を記録中：");
  if (plan_ != nullptr) {
    const std::size_t shown = std::max<std::size_t>(planned_, 1) - 1;
    // The label has about 330 pixels: a resumed run says so in fewer, so that the
    // record's name still shows.
    const int position = plan_->trials[plan_->to_run[shown]].position;
    const auto total = static_cast<qsizetype>(plan_->trials.size());
    prefix = plan_->resumed_at
                 ? QStringLiteral("試行 %1/%2・%3から再開・").arg(position).arg(total).arg(*plan_->resumed_at)
                 : QStringLiteral("試行 %1 / %2　記録：").arg(position).arg(total);
  }
  const QString path = QString::fromStdString(recorder_->file().path());
  const QFontMetrics metrics(Label32->font());
  const int room = std::max(0, width() - Label32->x() - metrics.horizontalAdvance(prefix));
  const QString name = metrics.horizontalAdvance(path) <= room ? path : path.mid(path.lastIndexOf(u'/') + 1);
  Label32->set_text(prefix + metrics.elidedText(name, Qt::ElideMiddle, room));
  Label32->setToolTip(path);
}

void TForm1::follow_plan(const baldwin::PlanRun& run) {
  plan_ = &run;
  planned_ = 0;
  // Greyed, so that the observer sees they are set for them; the adjustment box and the
  // buttons work as always.
  for (QWidget* control : std::initializer_list<QWidget*>{Edit1, Edit10, Edit4, Edit13, RadioGroup1}) {
    control->setEnabled(false);
  }
  show_record_label();
}

void TForm1::start_planned_trial() {
  if (planned_ == plan_->to_run.size()) {
    plan_completed_ = true;
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("計画の %1 試行がすべて終わりました。ご協力ありがとうございました。")
                                 .arg(plan_->trials.size()));
    close();
    return;
  }
  const plan::PlannedTrial& trial = plan_->trials[plan_->to_run[planned_++]];
  Edit1->setText(QString::number(trial.test_length));
  Edit10->setText(QString::number(trial.figure_size));
  RadioGroup1->set_item_index(trial.shape);
  // Fires SpinEdit1Change: the comparison is drawn right here, in the plan's shape.
  SpinEdit1->set_value(trial.start_length);
  stimulus::draw_test_stimulus(Image1->canvas(), std::to_string(trial.test_length),
                               std::to_string(trial.figure_size), trial.shape);
  Button2Click(this);
  set_active_control(SpinEdit1);
  recorder_->trial_started({trial.shape, trial.test_length, trial.figure_size, trial.start_length,
                            baldwin::start_box_of(trial)},
                           plan_->place_of(trial));
  show_record_label();
}

void TForm1::RadioGroup1Click(QObject* Sender) { Button1Click(Sender); }

void TForm1::Button2Click(QObject*) {
  const std::string size_text = utf8(Edit10->text());
  if (recorder_ != nullptr) recorder_->comparison_size(stimulus::read_integer_or_none(size_text));
  stimulus::draw_comparison_stimulus(Image2->canvas(), SpinEdit1->value(), size_text,
                                     RadioGroup1->item_index());
}

void TForm1::SpinEdit1Change(QObject* Sender) { Button2Click(Sender); }

void TForm1::Button3Click(QObject*) {
  // The path exactly as typed: a trailing blank is part of the name, and no extension is
  // added. A failure leaves the focus here, so the experimenter can mend the path.
  const raster::Canvas* picture = Image1->picture();
  // Only a window whose first trial failed has no picture yet: its bitmap is empty.
  static const raster::Bitmap kEmpty(0, 0);
  bmp::save_bmp(utf8(Edit3->text()), picture != nullptr ? picture->bitmap() : kEmpty, *file_io_);
  set_active_control(Button1);
}

void start_up(TForm1& form) {
  // An error box during creation must not end the program when it closes: no window
  // of ours is on screen yet.
  const bool quit_on_last = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  platform::run_guarded([&form] { form.FormCreate(&form); });
  QApplication::setQuitOnLastWindowClosed(quit_on_last);
  form.show();
}
