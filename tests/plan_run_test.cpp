// SPDX-License-Identifier: MIT
// A planned run resumed from a record that was damaged or edited, decided before any
// window: a line that cannot be read is reported and its trial given again; trial numbers
// with no room left after them are refused with the line that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/plan_run.h"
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

  // The row of the planned trial at `position`, numbered `trial`.
  std::string row(int position, int trial) const {
    const plan::PlannedTrial& t = run.trials.at(static_cast<std::size_t>(position) - 1);
    record::TrialRow r;
    r.observer = "P01";
    r.trial = trial;
    r.shape = t.shape;
    r.test_length = t.test_length;
    r.figure_size = t.figure_size;
    r.start_length = t.start_length;
    r.start_box = std::string(baldwin::start_box_of(t));
    r.final_length = t.start_length;
    r.seed = 5;
    r.program_version = "1.0.0";
    r.plan = run.place_of(t);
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
       "line 3: column 1 (observer): the quote that opens this field is never closed"},
      {"a field lost", header + row(1, 1) + replaced(second, "P01,", "P01") + row(3, 3),
       "line 3: 32 fields where the header has 33"},
      {"a value its column never holds", header + row(1, 1) + replaced(second, "next_trial", "next trial") + row(3, 3),
       "line 3: column 19 (ended_by): 'next trial' is not a value of this column"},
      {"an order no plan has", header + row(1, 1) + replaced(second, "random", "shuffled") + row(3, 3),
       "line 3: plan_order 'shuffled' is no order of a plan"},
      {"the last line torn", header + row(1, 1) + row(3, 3) + second.substr(0, 50),
       "line 4: the file ends inside it, before its line end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<baldwin::PlanRun> resumed = resume(c.record);
    ASSERT_TRUE(resumed) << err.str();
    EXPECT_EQ(resumed->to_run, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(resumed->resumed_at, 2);
    EXPECT_EQ(resumed->first_trial, 4);
    EXPECT_EQ(err.str(), "baldwin: warning: " + at("r.csv") +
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

}  // namespace
