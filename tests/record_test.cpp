// SPDX-License-Identifier: MIT
// The record file without a window: the row's text, quoting as a CSV reader takes it
// back, the checks on an existing file, rows kept while the disk refuses them, and the
// recorder's counts and summary.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "record/csv.h"
#include "record/record_file.h"
#include "record/trial_recorder.h"
#include "record/trial_row.h"
#include "support/faulty_io.h"
#include "support/needs_root.h"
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

// Version 1 is the record as it was before its columns had a version: files of it are
// still appended to, in their own columns.
TEST(TrialRow, EveryColumnUnderItsNameInEachVersion) {
  const std::string v1_header =
      "observer,session,trial,started_at,ended_at,duration_ms,shape,test_length,figure_size,"
      "figure_size_at_end,start_length,start_box,final_length,constant_error_px,"
      "constant_error_pct,up_steps,down_steps,edited_by_typing,ended_by,seed,image_width,"
      "image_height,dpi,program_version";
  const std::string v1_row =
      "P01,2026-12-15T07:30:00.000Z,3,2026-12-15T07:31:01.005Z,2026-12-15T07:31:15.250Z,"
      "14245,circle,60,80,100,150,Edit13,57,-3,-5.000,2,95,true,shape_change,4294967295,"
      "505,505,120,0.1.0";
  EXPECT_EQ(record::header_line(1), v1_header + "\n");
  EXPECT_EQ(record::format_row(sample_row(), 1), v1_row + "\n");
  EXPECT_EQ(record::header_line(2), v1_header + ",record_version\n");
  EXPECT_EQ(record::format_row(sample_row(), 2), v1_row + ",2\n");
  EXPECT_EQ(record::format_row(sample_row(), 2, "\r\n"), v1_row + ",2\r\n");
  // Version 3 ties a row to a plan; the plan's cells stay empty without one.
  const std::string plan_columns =
      ",plan_file,plan_sha256,plan_order,plan_repetitions,plan_trials,plan_position,plan_condition,plan_repetition";
  EXPECT_EQ(record::header_line(), v1_header + ",record_version" + plan_columns + "\n");
  EXPECT_EQ(record::format_row(sample_row()), v1_row + ",3,,,,,,,,\n");
  TrialRow planned = sample_row();
  planned.plan = record::PlanPlace{"design, v2.csv", std::string(64, 'a'), "random", 2, 56, 17, 5, 1};
  EXPECT_EQ(record::format_row(planned), v1_row + ",3,\"design, v2.csv\"," + std::string(64, 'a') + ",random,2,56,17,5,1\n");
  EXPECT_EQ(record::column_names().size(), 33u);
  for (int version = 1; version <= record::kRecordVersion; ++version) {
    const std::vector<std::string_view> names = record::column_names(version);
    EXPECT_EQ(record::version_of_columns(std::vector<std::string>(names.begin(), names.end())), version);
  }
}

// A box that did not hold a whole number gives no final length and no constant error,
// rather than 0 and -100 %, which would read as a real setting.
TEST(TrialRow, NoFinalLengthLeavesItsCellsEmpty) {
  TrialRow row = sample_row();
  row.final_length.reset();
  EXPECT_NE(record::format_row(row).find(",Edit13,,,,2,95,true,"), std::string::npos)
      << record::format_row(row);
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
  for (const auto& c : cases) {
    EXPECT_EQ(csv::field(c.text), c.field) << c.text;
    if (std::string(c.text).find('\n') == std::string::npos) {
      const std::string line = "a," + csv::field(c.text) + ",b";
      EXPECT_EQ(csv::split_line(line), (std::vector<std::string>{"a", c.text, "b"})) << line;
    }
  }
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
      file.append(row);
    }
  }
  const auto records = read_csv_with_python(dir.at("r.csv"));
  ASSERT_EQ(records.size(), observers.size() + 1);
  const std::size_t columns = records[0].size();
  EXPECT_EQ(columns, record::column_names().size());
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
    { RecordFile(dir.at(name)).append(sample_row()); }
    { RecordFile(dir.at(name)).append(sample_row()); }
    EXPECT_EQ(read_text(dir.at(name)), std::string(record::header_line()) + row + row) << name;
  }
  // Opened and closed without a trial: the header alone, a file the next run accepts.
  { RecordFile unused(dir.at("unused.csv")); }
  EXPECT_EQ(read_text(dir.at("unused.csv")), record::header_line());
  EXPECT_NO_THROW(RecordFile(dir.at("unused.csv")));
}

// A file a spreadsheet saved again (a byte-order mark, CRLF, quoted names) is still
// ours; a file of the record before its columns had a version goes on in its own
// columns. Rows follow in the file's own line ends.
TEST(RecordFile, AcceptsItsHeaderAsSpreadsheetsAndOlderVersionsWriteIt) {
  test_support::TempFolder dir;
  const std::string bom = "\xEF\xBB\xBF";
  std::string quoted;
  for (std::string_view name : record::column_names()) quoted += (quoted.empty() ? "\"" : ",\"") + std::string(name) + "\"";
  const struct {
    const char* name;
    std::string content;
    int version;
    const char* line_end;
  } cases[] = {
      {"bom-crlf.csv", bom + record::header_line(2, "\r\n") + record::format_row(sample_row(), 2, "\r\n"), 2, "\r\n"},
      {"bom.csv", bom + record::header_line(), record::kRecordVersion, "\n"},
      {"crlf.csv", record::header_line(2, "\r\n"), 2, "\r\n"},
      {"quoted.csv", quoted + "\r\n", record::kRecordVersion, "\r\n"},
      {"version-1.csv", record::header_line(1) + record::format_row(sample_row(), 1), 1, "\n"},
      {"version-1-bom-crlf.csv", bom + record::header_line(1, "\r\n"), 1, "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir.at(c.name), c.content);
    TrialRow row = sample_row();
    row.trial = 9;
    {
      RecordFile file(dir.at(c.name));
      EXPECT_EQ(file.version(), c.version);
      file.append(row);
    }
    EXPECT_EQ(read_text(dir.at(c.name)), c.content + record::format_row(row, c.version, c.line_end));
  }
}

TEST(RecordFile, RefusesAFileItCannotUseSaysWhyAndLeavesItAlone) {
  test_support::TempFolder dir;
  const std::string header = record::header_line(1);
  const std::string row = record::format_row(sample_row(), 1);
  const std::string without_line_end = header.substr(0, header.size() - 1);
  const struct {
    const char* name;
    std::string content;
    std::string why;
  } cases[] = {
      {"other.csv", "name,age\nA,3\n", "column 1 is \"name\" where a baldwin record has \"observer\""},
      {"notes.txt", "experiment notes, do not lose\n",
       "column 1 is \"experiment notes\" where a baldwin record has \"observer\""},
      {"renamed.csv", "\xEF\xBB\xBF" + std::string(header).replace(header.find("final_length"), 12, "final_len") + row,
       "column 13 is \"final_len\" where a baldwin record has \"final_length\""},
      {"short.csv", without_line_end.substr(0, without_line_end.rfind(',')) + "\r\n",
       "the header ends after column 23 \"dpi\" where a baldwin record goes on with \"program_version\""},
      {"extra.csv", record::header_line().substr(0, record::header_line().size() - 1) + ",notes\n",
       "column 34 \"notes\" is not a column of a baldwin record"},
      {"header-without-line-end.csv", without_line_end, "has no line end"},
      {"half-a-row.csv", header + row.substr(0, 40), "incomplete"},
      {"half-a-row-crlf.csv", record::header_line(2, "\r\n") + "P01,2026\r", "incomplete"},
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
  // Marked read-only: left alone by root too, as a save leaves it.
  write_text(dir.at("read-only.csv"), record::header_line());
  std::filesystem::permissions(dir.at("read-only.csv"), std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
  try {
    RecordFile file(dir.at("read-only.csv"));
    ADD_FAILURE() << "a read-only file was accepted";
  } catch (const CannotUseFile& e) {
    EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_text(dir.at("read-only.csv")), record::header_line());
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
    const auto append = [&file, &row](int n) {
      row.trial = n;
      file.append(row);
    };
    append(1);
    disk.fail_sync = fault.sync;
    for (int n : {2, 3}) {
      if (!fault.sync) disk.fail_after = disk.written + fault.pass;
      try {
        append(n);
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
    append(4);
    EXPECT_EQ(file.kept_rows(), 0u);
    EXPECT_EQ(read_text(dir.at("r.csv")),
              std::string(record::header_line()) + row_of(1) + row_of(2) + row_of(3) + row_of(4));
  }
}

// Gone from its path: said once, then the rows are only kept; a retry writes them into
// whatever file is at the path by then (the one put back, or a new one).
TEST(RecordFile, AFileGoneFromItsPathStopsTheWritingUntilARetry) {
  const struct {
    const char* what;
    bool put_back;
  } cases[] = {{"deleted, then a new file", false}, {"moved away and put back", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder dir;
    const std::string path = dir.at("r.csv");
    RecordFile file(path);
    TrialRow row = sample_row();
    const auto append = [&](int n) {
      row.trial = n;
      file.append(row);
    };
    append(1);
    std::filesystem::rename(path, dir.at("moved.csv"));
    try {
      append(2);
      ADD_FAILURE() << "the row went to a file that no longer has this name";
    } catch (const CannotWriteRecord& e) {
      EXPECT_EQ(e.problem().kind, record::WriteProblem::file_gone);
      EXPECT_NE(std::string(e.what()).find("このファイルにはもう書き込みません"), std::string::npos);
    }
    EXPECT_NO_THROW(append(3));
    EXPECT_TRUE(file.stopped());
    EXPECT_EQ(file.kept_rows(), 2u);
    if (c.put_back) std::filesystem::rename(dir.at("moved.csv"), path);
    file.retry();
    EXPECT_EQ(file.kept_rows(), 0u);
    const auto records = read_csv_with_python(path);
    std::vector<std::string> trials;
    for (std::size_t i = 1; i < records.size(); ++i) trials.push_back(records[i][2]);
    const std::vector<std::string> expected =
        c.put_back ? std::vector<std::string>{"1", "2", "3"} : std::vector<std::string>{"2", "3"};
    EXPECT_EQ(trials, expected);
    append(4);
    EXPECT_EQ(read_csv_with_python(path).size(), trials.size() + 2);
  }
}

TEST(RecordFile, AFullTmpfsLosesNoRowOnceSpaceReturns) {
  test_support::TempFolder dir;
  test_support::SmallDisk disk(dir.at("small"));
  SKIP_UNLESS_ROOT("to mount a small tmpfs");
  ASSERT_TRUE(disk.mounted()) << disk.failure();
  const std::string path = dir.at("small/r.csv");
  RecordFile file(path);
  disk.fill();
  TrialRow row = sample_row();
  int appended = 0, failed_at = 0;
  // The file's last page still takes a few rows; then the disk refuses.
  for (int n = 1; n <= 60 && failed_at == 0; ++n) {
    row.trial = n;
    try {
      file.append(row);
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
  file.append(row);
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
  recorder.end_trial(EndedBy::next_trial, 3);
  start(30, 1);
  recorder.end_trial(EndedBy::window_closed, std::nullopt);  // counted, but no setting
  const std::string table =
      "shape   test_length figure_size trials   mean_px     sd_px  mean_pct    sd_pct\n"
      "circle           60          80      2     -5.00         -     -8.33         -\n"
      "square            0          80      1      3.00         -         -         -\n"
      "square           60          80      2      2.00      5.66      3.33      9.43\n";
  const struct {
    std::size_t unwritten, saved;
    std::string first_line;
  } cases[] = {
      {0, 0, "baldwin: 5 trials recorded in r.csv\n"},
      {2, 0, "baldwin: 5 trials: 3 written to r.csv, 2 not written\n"},
      {0, 2, "baldwin: 5 trials: 3 written to r.csv, 2 saved to other.csv\n"},
  };
  for (const auto& c : cases) {
    const record::RowsKept where{"r.csv", c.unwritten, c.saved > 0 ? "other.csv" : "", c.saved};
    EXPECT_EQ(record::summary(recorder.finished(), where), c.first_line + table);
  }
  EXPECT_EQ(record::summary({}, {"r.csv", 0, "", 0}), "baldwin: 0 trials recorded in r.csv\n");
}

}  // namespace
