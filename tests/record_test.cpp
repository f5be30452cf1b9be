// SPDX-License-Identifier: MIT
// The record file without a window: the row's text, quoting as a CSV reader takes it
// back, the checks on an existing file, rows kept while the disk refuses them, and the
// recorder's counts and summary.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "record/record_file.h"
#include "record/trial_recorder.h"
#include "record/trial_row.h"
#include "support/faulty_io.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using record::CannotUseFile;
using record::CannotWriteRecord;
using record::EndedBy;
using record::RecordFile;
using record::TrialRow;
using test_support::read_csv_with_python;
using test_support::read_text;
using test_support::write_text;

const record::TimePoint kMorning = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 7h + 30min;

TrialRow sample_row() {
  TrialRow row;
  row.observer = "P01";
  row.session = kMorning;
  row.trial = 3;
  row.started_at = kMorning + 61s + 5ms;
  row.ended_at = kMorning + 75s + 250ms;
  row.shape = 1;
  row.test_length = 60;
  row.figure_size = 80;
  row.figure_size_at_end = 100;
  row.start_length = 150;
  row.start_box = "Edit13";
  row.final_length = 57;
  row.up_steps = 2;
  row.down_steps = 95;
  row.edited_by_typing = true;
  row.ended_by = EndedBy::shape_change;
  row.seed = 4294967295u;
  row.image_width = 505;
  row.image_height = 505;
  row.dpi = 120;
  row.program_version = "0.1.0";
  return row;
}

TEST(TrialRow, EveryColumnUnderItsName) {
  EXPECT_EQ(record::header_line(),
            "observer,session,trial,started_at,ended_at,duration_ms,shape,test_length,figure_size,"
            "figure_size_at_end,start_length,start_box,final_length,constant_error_px,"
            "constant_error_pct,up_steps,down_steps,edited_by_typing,ended_by,seed,image_width,"
            "image_height,dpi,program_version\n");
  EXPECT_EQ(record::format_row(sample_row()),
            "P01,2026-12-15T07:30:00.000Z,3,2026-12-15T07:31:01.005Z,2026-12-15T07:31:15.250Z,"
            "14245,circle,60,80,100,150,Edit13,57,-3,-5.000,2,95,true,shape_change,4294967295,"
            "505,505,120,0.1.0\n");
}

TEST(TrialRow, ValuesAtTheEdges) {
  TrialRow row = sample_row();
  row.shape = 7;
  row.test_length = 0;                    // no per cent of nothing
  row.final_length = -2147483647 - 1;     // the difference needs more than 32 bits
  row.figure_size_at_end.reset();         // the size box did not hold a number
  row.started_at = row.ended_at = std::chrono::sys_days{std::chrono::year{1999} / 12 / 31} + 23h +
                                  59min + 59s + 999ms;
  const std::string line = record::format_row(row);
  EXPECT_NE(line.find(",none,0,80,,150,"), std::string::npos) << line;
  EXPECT_NE(line.find(",-2147483648,-2147483648,,2,"), std::string::npos) << line;
  EXPECT_NE(line.find(",1999-12-31T23:59:59.999Z,1999-12-31T23:59:59.999Z,0,"), std::string::npos)
      << line;
}

TEST(TrialRow, QuotesOnlyWhatNeedsIt) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"P01", "P01"},
      {"", ""},
      {"Tanaka, H.", "\"Tanaka, H.\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {" padded ", "\" padded \""},
      {"田中 太郎", "田中 太郎"},
  };
  for (const auto& c : cases) EXPECT_EQ(record::csv_field(c.text), c.field) << c.text;
}

TEST(RecordFile, ObserverIdsComeBackThroughACsvReader) {
  test_support::TempFolder dir;
  const std::vector<std::string> observers = {
      "Tanaka, H.", "\"quoted\"", "a \"b\", c", "line one\nline two", "crlf\r\nend",
      "田中 太郎", "観察者,「二」", " leading blank", "", "=1+2"};
  {
    RecordFile file(dir.at("r.csv"));
    int trial = 1;
    for (const std::string& observer : observers) {
      TrialRow row = sample_row();
      row.observer = observer;
      row.trial = trial++;
      file.append(record::format_row(row));
    }
  }
  const auto records = read_csv_with_python(dir.at("r.csv"));
  ASSERT_EQ(records.size(), observers.size() + 1);
  const std::size_t columns = records[0].size();
  EXPECT_EQ(columns, 24u);
  for (std::size_t i = 0; i < observers.size(); ++i) {
    ASSERT_EQ(records[i + 1].size(), columns) << "row " << i + 1;
    EXPECT_EQ(records[i + 1][0], observers[i]);
    EXPECT_EQ(records[i + 1][2], std::to_string(i + 1));
    EXPECT_EQ(records[i + 1][23], "0.1.0");
  }
}

TEST(RecordFile, NewOrEmptyFileGetsTheHeaderAndRowsAppendAcrossRuns) {
  test_support::TempFolder dir;
  const std::string row = record::format_row(sample_row());
  write_text(dir.at("empty.csv"), "");
  for (const char* name : {"new.csv", "empty.csv"}) {
    { RecordFile(dir.at(name)).append(row); }
    { RecordFile(dir.at(name)).append(row); }
    EXPECT_EQ(read_text(dir.at(name)), std::string(record::header_line()) + row + row) << name;
  }
  // Opened and closed without a trial: the header alone, a file the next run accepts.
  { RecordFile unused(dir.at("unused.csv")); }
  EXPECT_EQ(read_text(dir.at("unused.csv")), record::header_line());
  EXPECT_NO_THROW(RecordFile(dir.at("unused.csv")));
}

TEST(RecordFile, RefusesAFileItCannotUseAndLeavesItAlone) {
  test_support::TempFolder dir;
  const std::string header(record::header_line());
  const std::string row = record::format_row(sample_row());
  const struct {
    const char* name;
    std::string content;
    const char* why;
  } cases[] = {
      {"other.csv", "name,age\nA,3\n", "header"},
      {"older-header.csv", header.substr(0, header.size() - 17) + "\n" + row, "header"},
      {"header-without-newline.csv", header.substr(0, header.size() - 1), "header"},
      {"crlf.csv", header.substr(0, header.size() - 1) + "\r\n", "header"},
      {"half-a-row.csv", header + row.substr(0, 40), "incomplete"},
      {"notes.txt", "experiment notes, do not lose\n", "header"},
  };
  for (const auto& c : cases) {
    write_text(dir.at(c.name), c.content);
    try {
      RecordFile file(dir.at(c.name));
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const CannotUseFile& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir.at(c.name)), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_text(dir.at(c.name)), c.content) << c.name;
  }
  EXPECT_THROW(RecordFile(dir.path()), CannotUseFile);
  EXPECT_THROW(RecordFile(dir.at("no-such-folder/r.csv")), CannotUseFile);
  EXPECT_THROW(RecordFile("/dev/null"), CannotUseFile);
  EXPECT_FALSE(std::filesystem::exists(dir.at("no-such-folder")));
}

// A failed row is reported with the file's name, the file keeps only complete rows, and
// the row goes out with the next one that can be written.
TEST(RecordFile, KeepsRowsTheDiskRefusedAndWritesThemWithTheNextOne) {
  const struct {
    const char* what;
    int error;
    std::size_t pass;
    bool sync;
  } faults[] = {
      {"disk full at once", ENOSPC, 0, false},
      {"disk full half-way through a row", ENOSPC, 25, false},
      {"input/output error on fsync", EIO, 0, true},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    test_support::TempFolder dir;
    test_support::FaultyIo disk;
    RecordFile file(dir.at("r.csv"), disk);
    TrialRow row = sample_row();
    const auto row_of = [&row](int n) {
      row.trial = n;
      return record::format_row(row);
    };
    file.append(row_of(1));
    disk.fail_sync = fault.sync;
    for (int n : {2, 3}) {
      if (!fault.sync) disk.fail_after = disk.written + fault.pass;
      try {
        file.append(row_of(n));
        ADD_FAILURE() << "row " << n << " was taken";
      } catch (const CannotWriteRecord& e) {
        EXPECT_EQ(e.error(), fault.error);
        EXPECT_NE(std::string(e.what()).find("ファイル " + dir.at("r.csv") + " に"), std::string::npos)
            << e.what();
      }
      EXPECT_EQ(file.kept_rows(), static_cast<std::size_t>(n - 1));
      EXPECT_EQ(read_text(dir.at("r.csv")), std::string(record::header_line()) + row_of(1));
    }
    disk.fail_after = SIZE_MAX;
    disk.fail_sync = false;
    file.append(row_of(4));
    EXPECT_EQ(file.kept_rows(), 0u);
    EXPECT_EQ(read_text(dir.at("r.csv")),
              std::string(record::header_line()) + row_of(1) + row_of(2) + row_of(3) + row_of(4));
  }
}

TEST(RecordFile, AFullTmpfsLosesNoRowOnceSpaceReturns) {
  test_support::TempFolder dir;
  test_support::SmallDisk disk(dir.at("small"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string path = dir.at("small/r.csv");
  RecordFile file(path);
  disk.fill();
  TrialRow row = sample_row();
  int appended = 0, failed_at = 0;
  // The file's last page still takes a few rows; then the disk refuses.
  for (int n = 1; n <= 60 && failed_at == 0; ++n) {
    row.trial = n;
    try {
      file.append(record::format_row(row));
      ++appended;
    } catch (const CannotWriteRecord& e) {
      EXPECT_EQ(e.error(), ENOSPC);
      failed_at = n;
    }
  }
  ASSERT_GT(failed_at, 0) << "the disk never filled up";
  EXPECT_EQ(read_csv_with_python(path).size(), static_cast<std::size_t>(appended) + 1);
  disk.make_room();
  row.trial = failed_at + 1;
  file.append(record::format_row(row));
  const auto records = read_csv_with_python(path);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(failed_at) + 2);
  for (int n = 1; n <= failed_at + 1; ++n) EXPECT_EQ(records[n][2], std::to_string(n));
}

// Feeds a recorder as the window does, with a clock that moves only when told.
class Recorder : public ::testing::Test {
 protected:
  test_support::TempFolder dir;
  RecordFile file{dir.at("r.csv")};
  record::TimePoint now = kMorning;
  record::TrialRecorder recorder{file, {"P01", kMorning, 99, 400, 400, 96, "0.1.0"},
                                 [this] { return now; }};

  void start(std::int32_t start_length, std::int32_t shape = 0, std::int32_t test = 60) {
    recorder.trial_started({shape, test, 80, start_length, start_length == 30 ? "Edit4" : "Edit13"});
  }
};

TEST_F(Recorder, OneRowPerMeasuredTrialWithItsCountsAndTimes) {
  recorder.end_trial(EndedBy::next_trial, 150);  // nothing measured yet: no row
  recorder.stepped(1);
  start(30);
  now += 2500ms;
  for (int i = 0; i < 5; ++i) recorder.stepped(1);
  recorder.stepped(-1);
  recorder.comparison_size(80);
  recorder.end_trial(EndedBy::next_trial, 34);
  // A start that failed: steps made before the next start count for nobody.
  recorder.stepped(-1);
  recorder.end_trial(EndedBy::next_trial, 33);
  start(150, 1);
  recorder.typed();
  recorder.comparison_size(std::nullopt);
  now += 10ms;
  recorder.end_trial(EndedBy::window_closed, 61);

  ASSERT_EQ(recorder.finished().size(), 2u);
  const auto records = read_csv_with_python(dir.at("r.csv"));
  ASSERT_EQ(records.size(), 3u);
  const auto &h = records[0], &first = records[1], &second = records[2];
  const auto col = [&h](const std::vector<std::string>& r, const std::string& name) {
    for (std::size_t i = 0; i < h.size(); ++i) {
      if (h[i] == name) return r[i];
    }
    return std::string("(no column ") + name + ")";
  };
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> expected = {
      {"trial", {"1", "2"}},
      {"started_at", {"2026-12-15T07:30:00.000Z", "2026-12-15T07:30:02.500Z"}},
      {"duration_ms", {"2500", "10"}},
      {"shape", {"square", "circle"}},
      {"start_length", {"30", "150"}},
      {"start_box", {"Edit4", "Edit13"}},
      {"final_length", {"34", "61"}},
      {"figure_size_at_end", {"80", ""}},
      {"constant_error_px", {"-26", "1"}},
      {"constant_error_pct", {"-43.333", "1.667"}},
      {"up_steps", {"5", "0"}},
      {"down_steps", {"1", "0"}},
      {"edited_by_typing", {"false", "true"}},
      {"ended_by", {"next_trial", "window_closed"}},
      {"seed", {"99", "99"}},
  };
  for (const auto& [name, values] : expected) {
    EXPECT_EQ(col(first, name), values.first) << name;
    EXPECT_EQ(col(second, name), values.second) << name;
  }
}

TEST_F(Recorder, SummaryPerConditionWithMeanAndSpread) {
  start(30);
  recorder.end_trial(EndedBy::next_trial, 58);
  start(150);
  recorder.end_trial(EndedBy::next_trial, 66);
  start(150, 1);
  recorder.end_trial(EndedBy::shape_change, 55);
  start(30, 0, 0);
  recorder.end_trial(EndedBy::window_closed, 3);
  EXPECT_EQ(record::summary(recorder.finished(), "r.csv"),
            "baldwin: 4 trials recorded in r.csv\n"
            "shape   test_length figure_size trials   mean_px     sd_px  mean_pct    sd_pct\n"
            "circle           60          80      1     -5.00         -     -8.33         -\n"
            "square            0          80      1      3.00         -         -         -\n"
            "square           60          80      2      2.00      5.66      3.33      9.43\n");
  EXPECT_EQ(record::summary({}, "r.csv"), "baldwin: 0 trials recorded in r.csv\n");
}

}  // namespace
