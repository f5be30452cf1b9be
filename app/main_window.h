// SPDX-License-Identifier: MIT
#pragma once
// The experiment window: both stimuli, the fields for their parameters, the adjustment
// control of the comparison length and the buttons. All behaviour is in the handlers;
// each reads what it needs from the controls at the moment it runs.
#include <QObject>
#include <cstdint>
#include <optional>

#include "app/window_layout.h"
#include "platform/qt/close_button.h"
#include "platform/qt/edit_box.h"
#include "platform/qt/form.h"
#include "platform/qt/image_control.h"
#include "platform/qt/label.h"
#include "platform/qt/push_button.h"
#include "platform/qt/radio_group.h"
#include "platform/qt/spin_edit.h"
#include "stimulus/trial_random.h"

namespace fileio {
class FileIo;
}
namespace baldwin {
struct PlanRun;
}
namespace record {
class TrialRecorder;
enum class EndedBy;
}

class TForm1 : public platform::Form {
  Q_OBJECT

 public:
  // dpi: the screen's vertical resolution the layout is adapted to; 0 asks the screen.
  explicit TForm1(int dpi = 0, QWidget* parent = nullptr);

  // One member per control of the layout's list, of its kind: Label1 is a
  // platform::Label*, SpinEdit1 a platform::SpinEdit*, and so on.
#define BALDWIN_CONTROL_MEMBER(name, kind, ...) platform::kind* name = nullptr;
  BALDWIN_WINDOW_CONTROLS(BALDWIN_CONTROL_MEMBER)
#undef BALDWIN_CONTROL_MEMBER

  void Button1Click(QObject* Sender);
  void RadioGroup1Click(QObject* Sender);
  void FormCreate(QObject* Sender);
  void Button2Click(QObject* Sender);
  void SpinEdit1Change(QObject* Sender);
  void Button3Click(QObject* Sender);

  // Test seam: the generator's state instead of the clock seed.
  void set_random_state(std::uint32_t state) { random_ = stimulus::TrialRandom(state); }
  std::uint32_t random_state() const { return random_.state(); }
  // Test seam: the calls through which a save reaches the disk.
  void set_file_io(fileio::FileIo& io) { file_io_ = &io; }

  // FormCreate seeds the generator with this instead of the clock.
  void set_seed(std::uint32_t seed) { seed_ = seed; }
  // From now on every trial is recorded; Label32 names the file instead of saying that
  // nothing is saved. Call before start_up.
  void record_to(record::TrialRecorder& recorder);
  // From now on each trial is the plan's next: its values in the parameter boxes and the
  // shape choice, which are locked, and its start length. Label32 shows the progress;
  // after the last trial the window says the plan is complete and closes. Call after
  // record_to, before start_up; the run must outlive the window.
  void follow_plan(const baldwin::PlanRun& run);

  // Whether the plan's last trial has ended: the run is complete.
  bool plan_completed() const { return plan_completed_; }

  // Ends the running trial as closed with the window. A row that cannot be written gets
  // no error box (that box speaks of the next trial's row): it is kept, for the caller.
  void end_recording();

 private:
  void closeEvent(QCloseEvent* event) override;
  void create_controls(int dpi);
  void wire_handlers();

  // Ends the running trial, if recorded; a row that cannot be written is reported (or
  // only kept) and the program goes on.
  void end_recorded_trial(record::EndedBy ended_by, bool report_in_box = true);
  void start_planned_trial();
  // Label32: the record's file and, with a plan, the trial's place in it.
  void show_record_label();

  stimulus::TrialRandom random_;
  fileio::FileIo* file_io_;
  std::optional<std::uint32_t> seed_;
  record::TrialRecorder* recorder_ = nullptr;
  const baldwin::PlanRun* plan_ = nullptr;
  std::size_t planned_ = 0;  // trials of plan_->to_run started
  bool plan_completed_ = false;
  int dpi_ = 0;
  bool closed_ = false;
};

// The window's start: FormCreate runs once (a failure in it is reported and the window
// opens all the same), then the window is shown.
void start_up(TForm1& form);
