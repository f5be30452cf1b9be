// SPDX-License-Identifier: MIT
#include "app/recording.h"

#include <chrono>

#include "app/main_window.h"

namespace baldwin {

Recording::Recording(const Options& options)
    : file_(*options.log_path),
      recorder_(file_, record::RunInfo{options.observer, std::chrono::system_clock::now(), 0, 0, 0,
                                       0, BALDWIN_VERSION}),
      seed_(options.seed) {}

std::unique_ptr<Recording> Recording::open(const Options& options, std::ostream& err) {
  try {
    return std::unique_ptr<Recording>(new Recording(options));
  } catch (const record::CannotUseFile& e) {
    err << "baldwin: " << e.what() << "\n";
    return nullptr;
  }
}

void Recording::attach(TForm1& form) {
  if (seed_) form.set_seed(*seed_);
  form.record_to(recorder_);
}

int Recording::finish(TForm1& form, std::ostream& out, std::ostream& err, bool stopped_by_signal) {
  form.end_recording(!stopped_by_signal);
  out << record::summary(recorder_.finished(), file_.path()) << std::flush;
  if (file_.kept_rows() == 0) return 0;
  err << "baldwin: " << file_.kept_rows() << " row(s) could not be written to " << file_.path()
      << "; here they are:\n"
      << record::header_line() << file_.kept_text() << std::flush;
  return kExitRowsUnwritten;
}

}  // namespace baldwin
