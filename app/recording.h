// SPDX-License-Identifier: MIT
#pragma once
// The record of a run started with --log: the file, opened before the window, the
// recorder the window feeds, and the summary printed when the window has closed.
#include <memory>
#include <optional>
#include <ostream>

#include "app/command_line.h"
#include "record/record_file.h"
#include "record/trial_recorder.h"

class TForm1;

namespace baldwin {

inline constexpr int kExitRowsUnwritten = 3;

class Recording {
 public:
  // Opens options.log_path; when the file cannot be used, says why on err and returns
  // null (the caller exits with 2).
  static std::unique_ptr<Recording> open(const Options& options, std::ostream& err);

  // The seed and the recorder go to the window; before start_up.
  void attach(TForm1& form);
  // After the window has closed: the last trial's row, the summary on out, and any row
  // that never reached the disk on err. Returns the exit status: 0, or kExitRowsUnwritten if rows are
  // left unwritten. After a signal no error box is shown: nobody may be there to answer it.
  int finish(TForm1& form, std::ostream& out, std::ostream& err, bool stopped_by_signal = false);

 private:
  explicit Recording(const Options& options);

  record::RecordFile file_;
  record::TrialRecorder recorder_;
  std::optional<std::uint32_t> seed_;
};

}  // namespace baldwin
