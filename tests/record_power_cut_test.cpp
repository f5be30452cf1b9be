// SPDX-License-Identifier: MIT
// A planned session cut off by a power cut at every write, cut and flush of its record,
// the disk keeping all, half or nothing of what had not been flushed; and again at every
// such moment of the start after it, which mends the record. Each time the starts after
// the cut take the record, every row whose append had returned is in it once, the bytes
// of a torn end are all in the file set beside it, and the plan resumed to its end has
// every trial finished once. The program's own code decides and records the runs
// (prepare_plan_run, RecordFile, TrialRecorder), without a window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/plan_run.h"
#include "record/record_file.h"
#include "record/record_reader.h"
#include "record/trial_recorder.h"
#include "record/trial_row.h"
#include "support/page_cache_io.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace {

using test_support::FolderFiles;
using test_support::PageCacheIo;

constexpr int kPlannedTrials = 10;  // five conditions, each from both starts
constexpr PageCacheIo::Kept kKept[] = {PageCacheIo::Kept::all, PageCacheIo::Kept::half, PageCacheIo::Kept::nothing};

// The disk at one moment of a run, and how many rows had been acknowledged by then.
struct Moment {
  FolderFiles disk;
  std::size_t acknowledged;
  bool operator<(const Moment& other) const {
    return std::tie(acknowledged, disk) < std::tie(other.acknowledged, other.disk);
  }
};

class PowerCut : public ::testing::Test, protected test_support::TempFolder {
 protected:
  void SetUp() override {
    test_support::write_text(at("design.csv"),
                             "shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\nsquare,120,30\n"
                             "circle,20,90\nsquare,80,60\n");
  }

  // One start of the program, as main() makes it: the run decided, the record opened,
  // and the planned trials run until the plan ends or, after `close_after` trials, the
  // window is closed during the next one. Each row whose append returned is added to
  // `acknowledged`. Returns why the run was refused; empty when it ran.
  std::string start(fileio::FileIo& io, bool resume, std::optional<int> close_after,
                    std::vector<std::string>& acknowledged) {
    baldwin::Options options;
    options.log_path = at("r.csv");
    options.plan_path = at("design.csv");
    options.observer = "P01";
    if (!resume) options.seed = 7;
    options.resume = resume;
    std::ostringstream err;
    const std::optional<baldwin::PlanRun> run = baldwin::prepare_plan_run(options, 0, err);
    if (!run) return err.str();
    record::RecordFile file(*options.log_path, io);
    record::TrialRecorder recorder(
        file, {"P01", std::chrono::system_clock::now(), run->run.seed, 400, 400, 96, "1.0.0", {}, {}});
    recorder.number_from(run->first_trial);
    int done = 0;
    for (std::size_t index : run->to_run) {
      const plan::PlannedTrial& t = run->trials[index];
      recorder.trial_started({t.shape, t.test_length, t.figure_size, t.start_length, baldwin::start_box_of(t)},
                             run->place_of(t));
      recorder.stepped(+1);
      const bool closing = close_after && done == *close_after;
      recorder.end_trial(closing ? record::EndedBy::window_closed : record::EndedBy::next_trial,
                         t.start_length + 1);
      acknowledged.push_back(record::format_row(recorder.finished().back(), file.version()));
      if (closing) break;
      ++done;
    }
    return {};
  }

  // Started again as the experimenter would, until the plan has ended: with --resume,
  // or without it where the record holds nothing of the run yet. False (with a failure
  // reported) when a start refuses what a power cut left.
  bool run_to_end(fileio::FileIo& io, std::vector<std::string>& acknowledged) {
    try {
      const std::string refusal = start(io, true, std::nullopt, acknowledged);
      if (refusal.empty() || refusal.find("are recorded already: nothing to resume") != std::string::npos) {
        return true;
      }
      if (refusal.find("no such record file") == std::string::npos &&
          refusal.find("the record holds no rows of") == std::string::npos) {
        ADD_FAILURE() << "--resume refused: " << refusal;
        return false;
      }
      const std::string again = start(io, false, std::nullopt, acknowledged);
      EXPECT_EQ(again, "");
      return again.empty();
    } catch (const record::CannotUseFile& e) {
      ADD_FAILURE() << "the record was refused: " << e.what();
      return false;
    }
  }

  // What the starts after the cuts left, against the disks each cut left (the first
  // cut's, and the second's when a start after it was cut off too): returns the rows
  // checked.
  std::size_t check(const std::vector<const FolderFiles*>& cuts, const std::vector<std::string>& acknowledged) {
    const std::string text = test_support::read_text(at("r.csv"));
    const record::RecordRead read = record::read_record(text);
    if (!read.contents) {
      ADD_FAILURE() << "not a record: " << read.problem;
      return 0;
    }
    EXPECT_TRUE(read.contents->unread.empty()) << read.contents->unread.front().reason;
    for (const std::string& row : acknowledged) {
      std::size_t times = 0;
      for (std::size_t at = text.find(row); at != std::string::npos; at = text.find(row, at + 1)) ++times;
      EXPECT_EQ(times, 1u) << row;
    }
    std::map<int, int> finished;
    for (const record::ReadRow& r : read.contents->rows) {
      if (r.row.plan && r.row.ended_by != record::EndedBy::window_closed) ++finished[r.row.plan->position];
    }
    EXPECT_EQ(finished.size(), static_cast<std::size_t>(kPlannedTrials));
    for (const auto& [position, times] : finished) EXPECT_EQ(times, 1) << "plan position " << position;

    // Each record a cut left is in the record now, but for a torn end, which is whole in
    // a new file beside it; and every new file is such a copy.
    std::set<std::string> copies, torn_ends;
    bool torn = false;
    for (const std::string& name : entries()) {
      if (cuts.front()->contains(name) || name == "r.csv" || name == baldwin::run_lock_path("r.csv")) continue;
      EXPECT_EQ(name.rfind("r.csv.torn-", 0), 0u) << name;
      copies.insert(test_support::read_text(at(name)));
    }
    for (const FolderFiles* cut : cuts) {
      const auto record = cut->find("r.csv");
      const std::string before = record == cut->end() ? "" : record->second;
      const record::RecordRead before_read = record::read_record(before);
      if (!before_read.contents) {
        ADD_FAILURE() << "a cut left no record: " << before_read.problem;
        continue;
      }
      const std::size_t whole = before_read.contents->torn_from.value_or(before.size());
      EXPECT_EQ(text.substr(0, whole), before.substr(0, whole));
      if (whole == before.size()) continue;
      torn_ends.insert(before.substr(whole));
      EXPECT_TRUE(copies.contains(before.substr(whole))) << "lost: " << before.substr(whole);
      torn = true;
    }
    for (const std::string& copy : copies) EXPECT_TRUE(torn_ends.contains(copy)) << "a copy of what: " << copy;
    if (torn) ++torn_ends_;
    return acknowledged.size() + finished.size();
  }

  std::size_t torn_ends_ = 0;  // checks after a torn end was mended

  // The disk as a cut now would leave it, each way, and the rows acknowledged by then.
  static void take(std::set<Moment>& moments, const PageCacheIo& io, std::size_t acknowledged) {
    for (PageCacheIo::Kept kept : kKept) moments.insert({io.after_power_cut(kept), acknowledged});
  }
};

TEST_F(PowerCut, EveryRowAcknowledgedSurvivesAndThePlanEndsWithEveryTrialOnce) {
  // The planned session: four trials, the window closed in the fifth, then resumed to
  // the end. One picture of the disk at each moment a cut can come.
  std::vector<std::string> acknowledged;
  std::set<Moment> moments;
  int cut_points = 0;
  {
    PageCacheIo io(path());
    io.before_each = [&] {
      ++cut_points;
      take(moments, io, acknowledged.size());
    };
    ASSERT_EQ(start(io, false, 4, acknowledged), "");
    ASSERT_EQ(start(io, true, std::nullopt, acknowledged), "");
    take(moments, io, acknowledged.size());
  }
  ASSERT_EQ(acknowledged.size(), static_cast<std::size_t>(kPlannedTrials) + 1);

  int recovery_cut_points = 0;
  std::size_t second_disks = 0, disks = 0, rows_checked = 0;
  for (const Moment& cut : moments) {
    const std::vector<std::string> before_cut(acknowledged.begin(),
                                              acknowledged.begin() + static_cast<std::ptrdiff_t>(cut.acknowledged));
    // The start after the cut, with a picture at each moment until its first row is
    // acknowledged: the mending of the record, and the first row after it.
    std::set<Moment> during_recovery;
    std::vector<std::string> after = before_cut;
    test_support::restore_folder(path(), cut.disk);
    {
      PageCacheIo io(path());
      io.before_each = [&] {
        if (after.size() > before_cut.size()) return;
        ++recovery_cut_points;
        take(during_recovery, io, before_cut.size());
      };
      if (!run_to_end(io, after)) continue;
    }
    second_disks += during_recovery.size();
    ++disks;
    rows_checked += check({&cut.disk}, after);
    for (const Moment& second : during_recovery) {
      test_support::restore_folder(path(), second.disk);
      std::vector<std::string> rows = before_cut;
      PageCacheIo io(path());
      if (!run_to_end(io, rows)) continue;
      ++disks;
      rows_checked += check({&cut.disk, &second.disk}, rows);
    }
    if (HasFailure()) break;  // one disk's story is enough to read
  }
  std::cout << "power cuts at " << cut_points << " moments of the session left " << moments.size()
            << " different disks; cuts at " << recovery_cut_points << " moments of the starts after them, up to "
            << "their first row, left " << second_disks << " more; " << disks << " runs to the end checked, "
            << torn_ends_ << " of them after a torn end; " << rows_checked << " rows checked" << std::endl;
  EXPECT_GT(disks, static_cast<std::size_t>(cut_points));
  EXPECT_GT(torn_ends_, 0u);
}

}  // namespace
