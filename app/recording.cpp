// SPDX-License-Identifier: MIT
#include "app/recording.h"

#include <chrono>
#include <cstring>
#include <utility>

#include "app/main_window.h"
#include "app/unsaved_trials_box.h"

namespace baldwin {

// The recorder writes into file_ with a run stamped at construction, its screen left empty until
// measure_screen. A plan's own seed replaces --seed, so the window draws with the run's seed.
Recording::Recording(const Options& options, fileio::FileIo& io, std::optional<PlanRun> plan)
    : io_(io),
      file_(*options.log_path, io),
      recorder_(file_, record::RunInfo{options.observer, std::chrono::system_clock::now(), 0, 0, 0, 0,
                                       program_version(), std::nullopt, options.viewing_distance_mm}),
      seed_(plan ? std::optional(plan->run.seed) : options.seed),
      plan_(std::move(plan)),
      viewing_given_(options.viewing_distance_mm || options.screen_width_mm) {
  // Rows of a resumed plan are numbered on from the record's last trial (first_trial), so they
  // reuse no earlier number.
  if (plan_) recorder_.number_from(plan_->first_trial);
}

// Any refusal or unusable file yields nullptr after one line on err. The lock-lost handler keeps a
// reference to err, so err must outlive the returned recording.
std::unique_ptr<Recording> Recording::open(const Options& options, std::ostream& err, fileio::FileIo& io,
                                           std::optional<PlanRun> plan) {
  try {
    std::unique_ptr<Recording> recording(new Recording(options, io, std::move(plan)));
    // A file that had a part set aside when it was opened is told once, before any check refuses
    // it.
    if (recording->file_.set_aside()) err << "baldwin: " << recording->file_.set_aside_note() << "\n";
    // Checked before the window too; a file made meanwhile by another program is
    // refused here, untouched.
    const std::string refusal = recording->refusal_for(recording->file_);
    if (!refusal.empty()) {
      err << "baldwin: " << refusal << "\n";
      return nullptr;
    }
    if (!recording->file_.locked()) {
      err << "baldwin: warning: " << recording->file_.path()
          << " cannot be locked on this file system; let no other program record into it meanwhile\n";
    }
    // The path is copied into the handler, so the message needs nothing of file_ beyond this
    // capture.
    recording->file_.on_lock_lost([&err, path = recording->file_.path()](int error) {
      err << "baldwin: warning: " << path << " can no longer be locked (" << std::strerror(error)
          << "); let no other program record into it meanwhile" << std::endl;
    });
    return recording;
  } catch (const record::CannotUseFile& e) {
    err << "baldwin: " << e.what() << "\n";
    return nullptr;
  }
}

void Recording::attach(TForm1& form) {
  // These calls configure the window before its start: the seed before FormCreate uses it, and
  // record_to before follow_plan, as the window requires.
  if (seed_) form.set_seed(*seed_);
  form.record_to(recorder_);
  if (plan_) form.follow_plan(*plan_);
}

// Passing none leaves the record's screen columns empty.
void Recording::measure_screen(std::optional<measure::ScreenSize> screen) { recorder_.run().screen = std::move(screen); }

// Checks run in order: the plan's version check first, then the viewing columns. An empty advice
// picks each check's default text. For example, with --viewing-distance, a file of a version below
// kViewingRecordVersion is refused.
std::string Recording::refusal_for(const record::RecordFile& file, std::string_view advice) const {
  if (plan_) {
    std::string refusal = plan_refusal_for_version(file.path(), file.version(), advice.empty() ? kNewLogAdvice : advice);
    if (!refusal.empty()) return refusal;
  }
  if (viewing_given_ && file.version() < record::kViewingRecordVersion) {
    return file.path() + ": the file is a record of version " + std::to_string(file.version()) +
           ", without the columns for the screen's size, the viewing distance and the angles that " +
           "--viewing-distance and --screen-width-mm are for; " +
           std::string(advice.empty() ? "give a new file to --log to record them" : advice);
  }
  return {};
}

// Ending the running trial first puts its row among the kept rows before anyone is asked about
// them.
int Recording::finish(TForm1& form, std::ostream& out, std::ostream& err, const Unattended& unattended) {
  form.end_recording();
  where_.path = file_.path();
  save_unsaved_rows(unattended);
  // When unattended, one silent retry is made; its failures are ignored because every row still
  // kept is printed to err below.
  if (unattended() && file_.kept_rows() > 0) {
    try {
      file_.retry();
    } catch (const record::CannotWriteRecord&) {
    } catch (const record::CannotUseFile&) {
    }
  }
  where_.unwritten = file_.kept_rows();
  out << record::summary(recorder_.finished(), where_) << std::flush;
  // Returns 0 only when no row is left unwritten; otherwise the header and the rows, in the file's
  // version, go to err.
  if (where_.unwritten == 0) return 0;
  err << "baldwin: " << where_.unwritten << " row(s) could not be written to " << file_.path()
      << "; here they are:\n"
      << record::header_line(file_.version());
  for (const record::TrialRow& row : file_.kept()) err << record::format_row(row, file_.version());
  err << std::flush;
  return kExitRowsUnwritten;
}

void Recording::save_unsaved_rows(const Unattended& unattended) {
  std::string problem = file_.problem().text;
  // The loop ends when no rows are kept, when unattended() turns true, or on discard; problem
  // holds the latest failure, shown at the next question.
  while (file_.kept_rows() > 0 && !unattended()) {
    const std::optional<UnsavedTrialsChoice> choice = ask_about_unsaved_trials(file_.kept_rows(), problem);
    // Closed without a choice: only the program's end does that.
    if (!choice) continue;
    switch (*choice) {
      case UnsavedTrialsChoice::retry:
        try {
          file_.retry();
        } catch (const record::CannotWriteRecord& e) {
          problem = e.problem().text;
        } catch (const record::CannotUseFile& e) {
          problem = "ファイル " + file_.path() + " を使えません（" + e.what() + "）";
        }
        break;
      case UnsavedTrialsChoice::save_elsewhere: {
        // A file chosen is written to even if the end came meanwhile: it takes a moment.
        const std::string other = choose_file_for_unsaved_trials(file_.path());
        // An empty path means no file was chosen, and the question is asked again.
        if (other.empty()) break;
        try {
          record::RecordFile elsewhere(other, io_);
          // The start's rule: rows of a plan never go under a header without its columns.
          const std::string refusal = refusal_for(elsewhere, "choose a new file or one that has them");
          if (!refusal.empty()) {
            problem = "ファイル " + other + " に保存できません（" + refusal + "）";
            break;
          }
          // Rows are forgotten only after the append succeeds; a throw leaves them kept for the
          // next attempt.
          elsewhere.append(file_.kept());
          where_.other_path = other;
          where_.saved_elsewhere += file_.kept_rows();
          file_.forget_kept();
        } catch (const record::CannotWriteRecord& e) {
          problem = e.problem().text;
        } catch (const record::CannotUseFile& e) {
          problem = "ファイル " + other + " に保存できません（" + e.what() + "）";
        }
        break;
      }
      case UnsavedTrialsChoice::discard:
        // Discarding leaves the rows kept, so finish counts them as unwritten and prints them to
        // err.
        return;
    }
  }
}

}  // namespace baldwin
