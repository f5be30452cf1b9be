// SPDX-License-Identifier: MIT
// A planned run decided before any window: resumed from a record that was damaged or
// edited (a line that cannot be read is reported and its trial given again; trial
// numbers with no room left after them are refused with the line that holds them), the
// refusals that say exactly what is wrong, a plan saved again in another form, and the
// lock that lets one program at a time run an observer's plan, between real processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/plan_run.h"
#include "digest/sha256.h"
#include "record/trial_row.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace {

class ResumedPlan : public ::testing::Test, protected test_support::TempFolder {
 protected:
  void SetUp() override {
    // Two conditions from both starts: 4 trials.
    test_support::write_text(at("design.csv"), "shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\n");
    options.log_path = at("r.csv");
    options.observer = "P01";
    options.plan_path = at("design.csv");
    options.seed = 5;
    std::ostringstream err;
    run = *baldwin::prepare_plan_run(options, 0, err);
    options.resume = true;
    options.seed.reset();  // taken from the record
  }

  // The row of the planned trial at `position`, numbered `trial`, as `of` made it.
  std::string row(int position, int trial, const std::string& observer = "P01") const {
    return row_of(run, position, trial, observer);
  }
  static std::string row_of(const baldwin::PlanRun& of, int position, int trial, const std::string& observer = "P01") {
    const plan::PlannedTrial& t = of.trials.at(static_cast<std::size_t>(position) - 1);
    record::TrialRow r;
    r.observer = observer;
    r.trial = trial;
    r.shape = t.shape;
    r.test_length = t.test_length;
    r.figure_size = t.figure_size;
    r.start_length = t.start_length;
    r.start_box = std::string(baldwin::start_box_of(t));
    r.final_length = t.start_length;
    r.seed = 5;
    r.program_version = "1.0.0";
    r.plan = of.place_of(t);
    return record::format_row(r);
  }

  std::optional<baldwin::PlanRun> resume(const std::string& record) {
    test_support::write_text(at("r.csv"), record);
    err.str("");
    return baldwin::prepare_plan_run(options, 0, err);
  }

  baldwin::Options options;
  baldwin::PlanRun run;
  std::ostringstream err;
};

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  return text.replace(text.find(from), from.size(), to);
}

std::string digest_of(const std::string& bytes) { return digest::sha256_hex(bytes); }

TEST_F(ResumedPlan, ALineThatCannotBeReadIsReportedAndItsTrialGivenAgain) {
  const std::string header = record::header_line();
  const std::string second = row(2, 2);
  const struct {
    const char* what;
    std::string record;
    std::string report;
  } cases[] = {
      {"a byte that is not UTF-8", header + row(1, 1) + replaced(second, "1.0.0", "1.0.\xff") + row(3, 3),
       "line 3: column 24 (program_version): not UTF-8 text"},
      {"a quote that is never closed", header + row(1, 1) + "\"" + second + row(3, 3),
       "line 3: column 1 (observer): the quote that opens this field is never closed, so other programs (such as "
       "Python's csv module) read the rest of the file as part of it"},
      {"a field lost", header + row(1, 1) + replaced(second, "P01,", "P01") + row(3, 3),
       "line 3: 40 fields where the header has 41"},
      {"a value its column never holds", header + row(1, 1) + replaced(second, "next_trial", "next trial") + row(3, 3),
       "line 3: column 19 (ended_by): 'next trial' is not a value of this column"},
      {"an order no plan has", header + row(1, 1) + replaced(second, "random", "shuffled") + row(3, 3),
       "line 3: plan_order 'shuffled' is no order of a plan"},
      // The end a power cut tore is moved aside as the record opens, which says so.
      {"the last line torn", header + row(1, 1) + row(3, 3) + second.substr(0, 50), ""},
      {"a quote never closed on the last line", header + row(1, 1) + row(3, 3) + "\"" + second, ""},
      // Bytes that read as Shift_JIS, in a record whose other rows are UTF-8 text: damage,
      // not a record a spreadsheet saved again as Shift_JIS.
      {"a stray pair of bytes beside rows in UTF-8",
       header + replaced(row(1, 1), "1.0.0", "1.0.0-日本") + replaced(second, "1.0.0", "1.0.\x83\x41") + row(3, 3),
       "line 3: column 24 (program_version): not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<baldwin::PlanRun> resumed = resume(c.record);
    ASSERT_TRUE(resumed) << err.str();
    EXPECT_EQ(resumed->to_run, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(resumed->resumed_at, 2);
    EXPECT_EQ(resumed->first_trial, 4);
    EXPECT_EQ(err.str(), c.report.empty() ? "" : "baldwin: warning: " + at("r.csv") +
                             ": 1 line cannot be read and counts as no trial recorded (" + c.report + ")\n");
  }

  // Many: one message, which names the first ten.
  std::string record = header + row(1, 1);
  for (int i = 0; i < 12; ++i) record += "\xff\n";
  ASSERT_TRUE(resume(record)) << err.str();
  const std::string report = err.str();
  EXPECT_EQ(report.find("baldwin: warning: " + at("r.csv") + ": 12 lines cannot be read and count as no "
                           "trial recorded (line 3: column 1 (observer): not UTF-8 text; line 4: "),
            0u)
      << report;
  EXPECT_NE(report.find("; line 12: column 1 (observer): not UTF-8 text; and 2 more)\n"), std::string::npos)
      << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
}

// The trials still to run are numbered on from the record's last: a number that leaves
// them no room is an edited record, refused with its line rather than wrapped around.
TEST_F(ResumedPlan, TrialNumbersWithNoRoomLeftAreRefusedWithTheirLine) {
  const std::string header = record::header_line();
  const struct {
    std::string record;
    int first_trial;     // when it resumes
    std::string refusal;  // when it does not
  } cases[] = {
      {header + row(1, 2147483647), 0,
       "baldwin: " + at("r.csv") +
           ", line 2: trial 2147483647 leaves no numbers for the 3 trials still to run: the record was changed\n"},
      {header + row(1, 2147483644) + row(2, 2147483646), 0,
       "baldwin: " + at("r.csv") +
           ", line 3: trial 2147483646 leaves no numbers for the 2 trials still to run: the record was changed\n"},
      {header + row(1, 2147483644) + row(2, 2147483645), 2147483646, ""},
  };
  for (const auto& c : cases) {
    const std::optional<baldwin::PlanRun> resumed = resume(c.record);
    EXPECT_EQ(err.str(), c.refusal);
    EXPECT_EQ(resumed.has_value(), c.refusal.empty());
    if (resumed) {
      EXPECT_EQ(resumed->first_trial, c.first_trial);
    }
  }
}

// Each refusal says what is wrong and what to do, before any window, and leaves the
// record as it was.
TEST_F(ResumedPlan, RefusalsSayExactlyWhatIsWrong) {
  const std::string header = record::header_line();
  const std::string r_csv = at("r.csv");
  const std::string design = "shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\n";
  const struct {
    const char* what;
    std::string record;
    bool resume;
    std::string observer;
    std::string plan;
    std::string refusal;
  } cases[] = {
      {"a start without --resume beside an unfinished run", header + row(1, 1) + row(2, 2), false, "P01", design,
       "baldwin: " + r_csv + ": observer 'P01' has an unfinished run of plan design.csv in the record (seed 5, "
       "order random, repetitions 1: 2 of 4 trials recorded): add --resume to go on with it, or give another "
       "file to --log for a new run\n"},
      {"an ID that a spreadsheet stripped of its leading zeros", header + row(1, 1, "007") + row(2, 2, "P02"), true,
       "7", design,
       "baldwin: " + r_csv + ": the record holds no rows of plan design.csv for observer '7', only for observers "
       "'007' (the same but for leading zeros) and 'P02': to go on with a run, give --observer as the record has "
       "it; start without --resume only for a new observer\n"},
      {"a record a spreadsheet saved again as Shift_JIS",
       header + row(1, 1) + replaced(row(2, 2), "1.0.0", "\x94\xED\x8C\xB1\x8E\xD2"), true, "P01", design,
       "baldwin: " + r_csv + ": the file exists and is a baldwin record saved again as Shift_JIS text, by a "
       "spreadsheet perhaps (line 3 is Shift_JIS, not UTF-8), and a record takes only UTF-8; convert it to "
       "UTF-8 first (in the spreadsheet, save it as \"CSV UTF-8\"; or iconv -f CP932 -t UTF-8), or give a new "
       "file\n"},
      {"the same, started anew", header + replaced(row(2, 2), "P01", "\x94\xED\x8C\xB1\x8E\xD2"), false, "P01",
       design,
       "baldwin: " + r_csv + ": the file exists and is a baldwin record saved again as Shift_JIS text, by a "
       "spreadsheet perhaps (line 2 is Shift_JIS, not UTF-8), and a record takes only UTF-8; convert it to "
       "UTF-8 first (in the spreadsheet, save it as \"CSV UTF-8\"; or iconv -f CP932 -t UTF-8), or give a new "
       "file\n"},
      {"a plan saved as an Excel workbook", header + row(1, 1), true, "P01",
       std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml",
       "baldwin: " + at("design.csv") + ": the file is an Excel workbook, not CSV: save it as \"CSV UTF-8\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::write_text(at("design.csv"), c.plan);
    options.resume = c.resume;
    options.observer = c.observer;
    options.seed = c.resume ? std::nullopt : std::optional<std::uint32_t>(6);
    EXPECT_FALSE(resume(c.record));
    EXPECT_EQ(err.str(), c.refusal);
    EXPECT_EQ(test_support::read_text(r_csv), c.record);
  }
}

// A spreadsheet that saves the plan again may change its line ends and byte-order mark
// and nothing else: the run goes on, says so, and its new rows carry the new SHA-256, by
// which a later resume still finds the run.
TEST_F(ResumedPlan, APlanSavedWithOtherLineEndsGoesOn) {
  const std::string header = record::header_line();
  const std::string crlf = "\xEF\xBB\xBFshape,figure_size,test_length\r\nsquare,40,60\r\ncircle,100,60\r\n";
  test_support::write_text(at("design.csv"), crlf);
  std::optional<baldwin::PlanRun> resumed = resume(header + row(1, 1) + row(2, 2));
  ASSERT_TRUE(resumed) << err.str();
  EXPECT_EQ(resumed->to_run, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(resumed->plan.sha256, digest_of(crlf));
  EXPECT_EQ(resumed->place_of(resumed->trials[2]).sha256, digest_of(crlf));
  EXPECT_EQ(err.str(), "baldwin: " + at("design.csv") +
                           " differs from the plan file of the earlier rows of this run only in its line ends or "
                           "byte-order mark (then LF line ends, now CRLF line ends and a byte-order mark): the "
                           "text is the same, so the run goes on, and its new rows carry the file's present "
                           "plan_sha256 " + digest_of(crlf) + "\n");

  // Back to LF: the rows of both forms are this run's.
  test_support::write_text(at("design.csv"), "shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\n");
  resumed = resume(header + row(1, 1) + row(2, 2) + row_of(*resumed, 3, 3));
  ASSERT_TRUE(resumed) << err.str();
  EXPECT_EQ(resumed->to_run, (std::vector<std::size_t>{3}));
  EXPECT_EQ(resumed->first_trial, 4);
  EXPECT_NE(err.str().find("(then CRLF line ends and a byte-order mark, now LF line ends)"), std::string::npos)
      << err.str();
}

// A second program that prepares a run of the plan and holds it until it is ended: a
// real process, as a second window or a second machine's program would be.
class OtherRun {
 public:
  explicit OtherRun(const baldwin::Options& options) {
    int ready[2], end[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(end, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      std::ostringstream err;
      const std::optional<baldwin::PlanRun> run = baldwin::prepare_plan_run(options, 0, err);
      const char started = run ? 'y' : 'n';
      char ignored;
      if (::write(ready[1], &started, 1) == 1) {
        while (::read(end[0], &ignored, 1) > 0) {
        }
      }
      ::_exit(0);  // not exit(): the test's objects belong to the parent
    }
    ::close(ready[1]);
    ::close(end[0]);
    end_ = end[1];
    char started = 'n';
    started_ = ::read(ready[0], &started, 1) == 1 && started == 'y';
    ::close(ready[0]);
  }
  ~OtherRun() { kill(); }
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;

  bool started() const { return started_; }
  // Ends it as a crash or a kill would: no clean-up of its own.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::close(end_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool started_ = false;
};

TEST_F(ResumedPlan, OneProgramAtATimeRunsAnObserversPlan) {
  const std::string header = record::header_line();
  const std::string record = header + row(1, 1);
  test_support::write_text(at("r.csv"), record);
  run.lock.reset();  // this process holds none

  OtherRun other(options);  // P01, --resume
  ASSERT_TRUE(other.started());
  const std::string refusal = "baldwin: " + at("r.csv") +
                              ": another program is running plan design.csv for observer 'P01' with this record "
                              "now, on this machine or another one that shares the folder (it holds the lock in " +
                              at("r.csv.lock") +
                              "): let it finish, or close it, first; a program that has ended, even by a crash, "
                              "holds no lock\n";
  const struct {
    const char* what;
    std::string observer;
    bool resume;
    bool refused;
  } cases[] = {
      {"the same run resumed again", "P01", true, true},
      {"a new run of the same observer and plan", "P01", false, true},
      {"another observer's run", "P02", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    options.observer = c.observer;
    options.resume = c.resume;
    options.seed = c.resume ? std::nullopt : std::optional<std::uint32_t>(6);
    const std::optional<baldwin::PlanRun> second = resume(record);
    EXPECT_EQ(second.has_value(), !c.refused) << err.str();
    EXPECT_EQ(err.str(), c.refused ? refusal : "");
  }

  // Gone, even by SIGKILL, it holds nothing; the lock file stays for the next program.
  other.kill();
  options.observer = "P01";
  options.resume = true;
  options.seed.reset();
  EXPECT_TRUE(resume(record)) << err.str();
  EXPECT_TRUE(entries().count("r.csv.lock"));
}

}  // namespace
