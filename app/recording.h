// SPDX-License-Identifier: MIT
#pragma once
// The record of a run started with --log: the file, opened before the window, the
// recorder the window feeds, and, once the window has closed, the rows the disk did not
// take and the summary.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/command_line.h"
#include "app/plan_run.h"
#include "record/record_file.h"
#include "record/trial_recorder.h"

class TForm1;

namespace baldwin {

inline constexpr int kExitRowsUnwritten = 3;

class Recording {
 public:
  // Opens options.log_path; when the file cannot be used (or, with a plan, is of a
  // version without the plan's columns), says why on err and returns null (the caller
  // exits with 2). A lock lost later is told on err too, which must outlive the
  // recording.
  static std::unique_ptr<Recording> open(const Options& options, std::ostream& err,
                                         fileio::FileIo& io = fileio::system_file_io(),
                                         std::optional<PlanRun> plan = std::nullopt);

  // The seed, the recorder and any plan go to the window; before start_up.
  void attach(TForm1& form);
  // The screen's size for every row; the viewing distance comes from the options.
  void measure_screen(std::optional<measure::ScreenSize> screen);
  // Says whether nobody may be there to answer a box any more (a signal came).
  using Unattended = std::function<bool()>;

  // After the window has closed: the last trial's row; while rows are not on the disk,
  // the box that offers a retry or another file; the summary on out, and any row still
  // unwritten on err. Returns the exit status: 0, or kExitRowsUnwritten if rows are lost.
  // Once `unattended` says so, no box is shown and one that is open is given up: the
  // rows get one more attempt at the record, and what it does not take is printed. May be
  // called again while a box of an earlier call is open (the display is gone): it goes
  // on with what is left.
  int finish(TForm1& form, std::ostream& out, std::ostream& err, const Unattended& unattended = [] { return false; });

 private:
  Recording(const Options& options, fileio::FileIo& io, std::optional<PlanRun> plan);
  void save_unsaved_rows(const Unattended& unattended);
  // Why `file` cannot take the rows of this run (empty: it can): a record of a version
  // without the plan's columns, for a run of a plan, or without the screen's, for a run
  // given the distance or the screen's width. Each refusal has its own advice where
  // `advice` is empty.
  std::string refusal_for(const record::RecordFile& file, std::string_view advice = {}) const;

  fileio::FileIo& io_;
  record::RecordFile file_;
  record::TrialRecorder recorder_;
  std::optional<std::uint32_t> seed_;
  std::optional<PlanRun> plan_;
  bool viewing_given_;  // --viewing-distance or --screen-width-mm
  record::RowsKept where_;  // the rows saved elsewhere so far
};

}  // namespace baldwin
