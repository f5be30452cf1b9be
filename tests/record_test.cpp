// SPDX-License-Identifier: MIT
// The record file without a window: the row's text, quoting as a CSV reader takes it
// back, the checks on an existing file, rows kept while the disk refuses them, and the
// recorder's counts and summary.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "csv/field.h"
#include "csv/reader.h"
#include "record/record_file.h"
#include "record/record_reader.h"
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

// The fixed wall-clock instant the tests build every time from. The recorder's clock and the name
// of a torn end's side file are both derived from it, so the expected texts below are the same on
// every run.
const record::TimePoint kMorning = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 7h + 30min;

// A row with every column set, the base that most tests change one field of. Its values can be
// checked by hand: final length 57 against test length 60 gives a constant error of -3 px and
// -3/60 = -5.000 %. The duration of 14245 ms equals the gap between ended_at and started_at
// (75.250 s - 61.005 s). The seed is the largest unsigned 32-bit value, so it must print with all
// ten digits and no sign.
TrialRow sample_row() {
  TrialRow row;
  row.observer = "P01";
  row.session = kMorning;
  row.trial = 3;
  row.started_at = kMorning + 61s + 5ms;
  row.ended_at = kMorning + 75s + 250ms;
  row.duration = 14245ms;
  // Shape 1 is written as "circle" in the expected texts below; shape 0, the Recorder fixture's
  // default, comes out as "square".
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
  // The 24 columns a row had before any version column. Every later version only adds columns
  // after these, so each version's header and row begin with this text.
  const std::string v1_header =
      "observer,session,trial,started_at,ended_at,duration_ms,shape,test_length,figure_size,"
      "figure_size_at_end,start_length,start_box,final_length,constant_error_px,"
      "constant_error_pct,up_steps,down_steps,edited_by_typing,ended_by,seed,image_width,"
      "image_height,dpi,program_version";
  const std::string v1_row =
      "P01,2026-12-15T07:30:00.000Z,3,2026-12-15T07:31:01.005Z,2026-12-15T07:31:15.250Z,"
      "14245,circle,60,80,100,150,Edit13,57,-3,-5.000,2,95,true,shape_change,4294967295,"
      "505,505,120,0.1.0";
  // header_line and format_row both take the version, so a file found in an older version is given
  // rows in its own columns rather than in the newest ones.
  EXPECT_EQ(record::header_line(1), v1_header + "\n");
  EXPECT_EQ(record::format_row(sample_row(), 1), v1_row + "\n");
  EXPECT_EQ(record::header_line(2), v1_header + ",record_version\n");
  EXPECT_EQ(record::format_row(sample_row(), 2), v1_row + ",2\n");
  // The line end is a separate argument: the same row ends in CRLF for a file that uses CRLF, and
  // nothing else in it changes.
  EXPECT_EQ(record::format_row(sample_row(), 2, "\r\n"), v1_row + ",2\r\n");
  // Version 3 ties a row to a plan; the plan's cells stay empty without one.
  const std::string plan_columns =
      ",plan_file,plan_sha256,plan_order,plan_repetitions,plan_trials,plan_position,plan_condition,plan_repetition";
  EXPECT_EQ(record::header_line(3), v1_header + ",record_version" + plan_columns + "\n");
  // Without a plan the eight plan cells go out empty, so ",3" is followed by eight commas and the
  // field count still matches the header's.
  EXPECT_EQ(record::format_row(sample_row(), 3), v1_row + ",3,,,,,,,,\n");
  TrialRow planned = sample_row();
  planned.plan = record::PlanPlace{"design, v2.csv", std::string(64, 'a'), "random", 2, 56, 17, 5, 1};
  // The plan's file name holds a comma, so format_row quotes it; the other plan cells go out bare,
  // in the order of plan_columns.
  const std::string plan_cells = ",\"design, v2.csv\"," + std::string(64, 'a') + ",random,2,56,17,5,1";
  EXPECT_EQ(record::format_row(planned, 3), v1_row + ",3" + plan_cells + "\n");
  // Version 4 adds the screen's size, the viewing distance and the angles: 400 mm across
  // 1600 pixels and 573 mm away, the test line's 61 pixels are 15.25 mm, 1.524798 deg;
  // the setting's 58, 1.449816 deg; the figure's 80, 1.999650 deg.
  const std::string viewing_columns =
      ",screen_width_mm,screen_height_mm,px_per_mm,screen_size_source,viewing_distance_mm,test_length_deg,"
      "final_length_deg,figure_size_deg";
  // header_line() with no argument is the newest version: 24 + 1 + 8 + 8 = 41 columns, the count
  // checked again below.
  EXPECT_EQ(record::header_line(), v1_header + ",record_version" + plan_columns + viewing_columns + "\n");
  // format_row() with no version writes version 4. A planned row with no screen data leaves all
  // eight viewing cells empty.
  EXPECT_EQ(record::format_row(planned), v1_row + ",4" + plan_cells + ",,,,,,,,\n");
  TrialRow seen = planned;
  // The width is passed in thousandths of a millimetre: 400'000 prints as 400.000, 1600 px across
  // it gives 4.0000 px per mm, and the 900 px height follows as 900 / 4 = 225.000 mm. The distance
  // uses the same unit, so 573'000 prints as 573.000.
  seen.screen = measure::given_screen_width(1600, 900, 400'000).size;
  seen.viewing_distance_mm = 573'000;
  EXPECT_EQ(record::format_row(seen),
            v1_row + ",4" + plan_cells + ",400.000,225.000,4.0000,given,573.000,1.525,1.450,2.000\n");
  // Without a distance only the four screen cells are filled. The distance cell and the three
  // angle cells, which need a distance, stay empty.
  seen.viewing_distance_mm.reset();
  EXPECT_EQ(record::format_row(seen), v1_row + ",4" + plan_cells + ",400.000,225.000,4.0000,given,,,,\n");
  EXPECT_EQ(record::column_names().size(), 41u);
  // Each version's own column list, handed back to version_of_columns, must name that version
  // again. This lets the columns alone tell the versions apart when a file is opened.
  for (int version = 1; version <= record::kRecordVersion; ++version) {
    const std::vector<std::string_view> names = record::column_names(version);
    EXPECT_EQ(record::version_of_columns(std::vector<std::string>(names.begin(), names.end())), version);
  }
}

// A box that did not hold a whole number gives no final length and no constant error,
// rather than 0 and -100 %, which would read as a real setting.
TEST(TrialRow, NoFinalLengthLeavesItsCellsEmpty) {
  // Resetting final_length empties three cells: final_length itself and the two constant errors
  // computed from it. up_steps 2 and down_steps 95 still follow in their places.
  TrialRow row = sample_row();
  row.final_length.reset();
  EXPECT_NE(record::format_row(row).find(",Edit13,,,,2,95,true,"), std::string::npos)
      << record::format_row(row);
}

TEST(TrialRow, ValuesAtTheEdges) {
  TrialRow row = sample_row();
  // 7 is not a known shape; the first expectation below shows that it prints as "none".
  row.shape = 7;
  row.test_length = 0;                    // no per cent of nothing
  row.final_length = -2147483647 - 1;     // the difference needs more than 32 bits
  row.figure_size_at_end.reset();         // the size box did not hold a number
  row.started_at = row.ended_at = std::chrono::sys_days{std::chrono::year{1999} / 12 / 31} + 23h +
                                  59min + 59s + 999ms;
  // A zero duration still prints as 0, not as an empty cell.
  row.duration = {};
  const std::string line = record::format_row(row);
  // In column order: shape none, test_length 0, figure_size 80, an empty figure_size_at_end, then
  // start_length 150.
  EXPECT_NE(line.find(",none,0,80,,150,"), std::string::npos) << line;
  // The pixel error is final minus test, -2147483648 - 0, printed in full. The per cent cell stays
  // empty because the test length is 0.
  EXPECT_NE(line.find(",-2147483648,-2147483648,,2,"), std::string::npos) << line;
  // Both times keep three digits of milliseconds at the last moment of a day, and with equal times
  // the duration is 0.
  EXPECT_NE(line.find(",1999-12-31T23:59:59.999Z,1999-12-31T23:59:59.999Z,0,"), std::string::npos)
      << line;
}

// A locale that writes a decimal comma (the window's toolkit takes the desktop's) must
// not reach the numbers: a comma would split the cell, and the summary would change.
TEST(TrialRow, RowAndSummaryKeepTheDecimalPointInADecimalCommaLocale) {
  test_support::TempFolder locales;
  // The script builds a locale with a decimal comma under the temporary folder and prints the
  // folder it used. That folder becomes LOCPATH, where glibc's setlocale looks for "de_DE.UTF-8".
  const std::string command =
      "bash '" BALDWIN_TEST_DATA_DIR "/../support/decimal_comma_locale.sh' '" + locales.at("de") + "'";
  std::FILE* made = ::popen(command.c_str(), "r");
  ASSERT_NE(made, nullptr);
  char folder[4096] = "";
  const bool named = std::fgets(folder, sizeof folder, made) != nullptr;
  // pclose returns the script's exit status, so a failed build stops the test before the locale is
  // used.
  ASSERT_EQ(::pclose(made), 0) << command;
  if (named) ::setenv("LOCPATH", std::string(folder, std::strcspn(folder, "\n")).c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // Its destructor puts the "C" locale back when the test's scope ends, whether the test passes or
  // an ASSERT stops it, so later tests in the same process do not run under the comma locale.
  struct BackToC {
    ~BackToC() { std::setlocale(LC_ALL, "C"); }
  } back_to_c;
  char comma[8];
  // printf is used as a witness: if it still printed "0.5", the checks below would pass whatever
  // format_row does.
  std::snprintf(comma, sizeof comma, "%.1f", 0.5);
  ASSERT_STREQ(comma, "0,5") << "the locale is not in effect: the test would prove nothing";

  // With test length 320 and final length 321, the pixel error is 1 and the per cent error is
  // 1/320 = 0.3125 %, expected as "0.313": three decimals with a point.
  TrialRow row = sample_row();
  row.test_length = 320;
  row.final_length = 321;
  const std::string line = record::format_row(row);
  EXPECT_NE(line.find(",321,1,0.313,2,95,"), std::string::npos) << line;
  TrialRow other = row;
  other.final_length = 330;
  // Two rows of one condition: the pixel errors 1 and 10 give a mean of 5.50 and a sample standard
  // deviation of sqrt(2 × 4.5² / 1) = 6.36. The per cent errors 0.3125 and 3.125 give 1.72 and
  // 1.99. All four must keep the point. The RowsKept value means nothing unwritten and nothing
  // saved elsewhere.
  const std::string table = record::summary({row, other}, {"r.csv", 0, "", 0});
  EXPECT_NE(table.find("\ncircle          320          80      2      5.50      6.36      1.72      1.99\n"),
            std::string::npos)
      << table;
}

// Each case pairs a text with the field that csv::field must make of it. Only commas, quotes, line
// breaks, carriage returns and blanks at either end call for quotes, and inner quotes are doubled.
// Plain text and non-ASCII text go out bare.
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
    // Texts holding a line feed are checked only for their field. Each other text is put between
    // two plain fields and read back with csv::read_all, and its middle field must come back as
    // the original text.
    if (std::string(c.text).find('\n') == std::string::npos) {
      const std::string line = "a," + csv::field(c.text) + ",b";
      EXPECT_EQ(csv::read_all(line).at(0).fields, (std::vector<std::string>{"a", c.text, "b"})) << line;
    }
  }
}

// Two rows that differ in every column a row reads back, the first planned, the second
// at the edges of the values. Each column's way back is then checked from the column
// list itself: a new column is covered as soon as these two rows set its value.
std::vector<TrialRow> two_different_rows() {
  // Row a is the sample row with a plan and a screen. Row b differs from it in every column, so
  // any column that format_row or the reader drops, or mixes up with another, shows as a
  // difference in the test below.
  TrialRow a = sample_row();
  a.plan = record::PlanPlace{"design, v2.csv", std::string(64, 'a'), "random", 2, 56, 17, 5, 1};
  TrialRow b;
  // The observer mixes a non-ASCII name, a comma, quotes and a CRLF, so its field must be quoted
  // and its inner line break must survive a read.
  b.observer = "田中, \"H\"\r\nx";
  b.session = std::chrono::sys_days{std::chrono::year{1999} / 12 / 31} + 23h + 59min + 59s + 999ms;
  // The largest value a 32-bit trial number can hold.
  b.trial = 2147483647;
  b.started_at = kMorning - 1h;
  b.ended_at = kMorning - 2h;  // the clock set back during the trial
  b.duration = -5ms;           // as older versions wrote it then
  b.shape = record::kNoShape;
  b.test_length = -2147483647 - 1;
  b.start_length = 400;
  b.start_box = "plan";
  b.down_steps = 1;
  b.ended_by = EndedBy::window_closed;
  b.image_width = 1;
  b.image_height = 2;
  b.dpi = 3;
  b.program_version = "1.0.0";
  // b's plan differs from a's in every cell, including "sequential" against "random" and
  // repetition 100 against 1.
  b.plan = record::PlanPlace{"d.csv", std::string(64, 'b'), "sequential", 1, 1, 1, 1, 100};
  // a's screen comes from a reported physical size. b's source text holds quotes and a comma, so
  // that cell must be quoted too.
  a.screen = measure::reported_screen_size(1280, 1024, 338.667, 270.933).size;
  a.viewing_distance_mm = 573'500;
  b.screen = measure::ScreenSize{1, 2, 200'000, "a \"source\", quoted"};
  return {a, b};
}

TEST(RecordReader, ReadsBackEveryColumnOfEveryVersion) {
  const std::vector<TrialRow> rows = two_different_rows();
  // For every version and both line ends, a header and the two rows are written, read back, and
  // formatted again. The second formatting must equal the first, which checks each column's way
  // back without naming any column.
  for (int version = 1; version <= record::kRecordVersion; ++version) {
    for (const std::string line_end : {"\n", "\r\n"}) {
      SCOPED_TRACE("version " + std::to_string(version) + (line_end == "\n" ? ", LF" : ", CRLF"));
      // Only the CRLF texts get a UTF-8 byte-order mark, so the reader is also shown to skip one.
      const std::string bom = line_end == "\n" ? "" : "\xEF\xBB\xBF";
      std::string text = bom + record::header_line(version, line_end);
      for (const TrialRow& row : rows) text += record::format_row(row, version, line_end);
      const record::RecordRead read = record::read_record(text);
      ASSERT_TRUE(read.contents) << read.problem;
      EXPECT_EQ(read.contents->format.version, version);
      EXPECT_EQ(read.contents->format.line_end, line_end);
      EXPECT_TRUE(read.contents->unread.empty()) << read.contents->unread.front().reason;
      ASSERT_EQ(read.contents->rows.size(), rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read.contents->rows[i].line, static_cast<int>(i) + 2);
        EXPECT_EQ(record::format_row(read.contents->rows[i].row, version), record::format_row(rows[i], version));
      }
      // Only the version is the same in both.
      const std::vector<std::string_view> names = record::column_names(version);
      // Both rows are split into cells by the CSV reader, and every column whose two cells are
      // equal is collected by name.
      const std::vector<std::string> first = csv::read_all(record::format_row(rows[0], version)).at(0).fields;
      const std::vector<std::string> second = csv::read_all(record::format_row(rows[1], version)).at(0).fields;
      std::vector<std::string_view> alike;
      for (std::size_t k = 0; k < names.size(); ++k) {
        if (first.at(k) == second.at(k)) alike.push_back(names[k]);
      }
      // Version 1 has no version column, so no column may be alike. From version 2 on only
      // record_version may be alike, because both rows carry the version being written.
      EXPECT_EQ(alike, version == 1 ? std::vector<std::string_view>{}
                                    : std::vector<std::string_view>{"record_version"});
    }
  }
}

// A line that holds no row costs only itself; the one torn at the end is told apart.
TEST(RecordReader, ALineThatCannotBeReadIsReportedAndTheRowsAroundItAreRead) {
  // Replaces the first occurrence of `from` in a well-formed row, which makes exactly one faulty
  // line per case.
  const std::string row = record::format_row(sample_row());
  const auto with = [&row](std::string_view from, std::string_view to) {
    std::string changed = row;
    return changed.replace(changed.find(from), from.size(), to);
  };
  const struct {
    const char* what;
    std::string line;
    std::string reason;  // empty: no line is unread
  } cases[] = {
      {"a blank line", "\n", ""},
      // Not Shift_JIS either: a whole record in Shift_JIS is refused (SaysWhyAFileIsNoRecord).
      {"an observer not UTF-8", with("P01", "\x93\x63\x92\xFF"), "column 1 (observer): not UTF-8 text"},
      {"a stray quote", with("Edit13", "\"Edit13"),
       "column 12 (start_box): the quote that opens this field is never closed, so other programs (such as "
       "Python's csv module) read the rest of the file as part of it"},
      {"text after a closing quote", with("Edit13", "\"Edit\"13"),
       "column 12 (start_box): text after the closing quote of a quoted field"},
      {"a field too few", with(",Edit13,", ","), "40 fields where the header has 41"},
      {"a field too many", with(",Edit13,", ",Edit13,x,"), "42 fields where the header has 41"},
      {"a trial beyond 32 bits", with(",3,2026", ",99999999999,2026"),
       "column 3 (trial): '99999999999' is not a value of this column"},
      {"a trial of 0", with(",3,2026", ",0,2026"), "column 3 (trial): '0' is not a value of this column"},
      {"a spreadsheet's date", with("2026-12-15T07:30:00.000Z", "2026/12/15 7:30"),
       "column 2 (session): '2026/12/15 7:30' is not a value of this column"},
      {"the 31st of November", with("2026-12-15T07:30:00.000Z", "2026-11-31T07:30:00.000Z"),
       "column 2 (session): '2026-11-31T07:30:00.000Z' is not a value of this column"},
      {"an unknown shape", with("circle", "triangle"), "column 7 (shape): 'triangle' is not a value of this column"},
      {"a length with a blank", with(",60,", ", 60,"), "column 8 (test_length): ' 60' is not a value of this column"},
      {"another version's row", with(",0.1.0,4,", ",0.1.0,3,"),
       "column 25 (record_version): '3' is not a value of this column"},
      {"a plan's cells half filled", with(",4,,,,", ",4,design.csv,,,"),
       "column 27 (plan_sha256): '' is not a value of this column"},
      {"a long value, cut short", with(",3,2026", "," + std::string(50, '1') + ",2026"),
       "column 3 (trial): '" + std::string(40, '1') + "...' is not a value of this column"},
  };
  const std::string header = record::header_line();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const record::RecordRead read = record::read_record(header + row + c.line + row);
    ASSERT_TRUE(read.contents) << read.problem;
    const auto& contents = *read.contents;
    ASSERT_EQ(contents.rows.size(), 2u);
    EXPECT_EQ(contents.rows[0].line, 2);
    EXPECT_EQ(contents.rows[1].line, 4);
    if (c.reason.empty()) {
      EXPECT_TRUE(contents.unread.empty());
      continue;
    }
    ASSERT_EQ(contents.unread.size(), 1u);
    EXPECT_EQ(contents.unread[0].kind, record::UnreadLine::unreadable);
    EXPECT_EQ(contents.unread[0].line, 3);
    EXPECT_EQ(contents.unread[0].reason, c.reason);
    // begin and end are byte offsets into the text. The unread line starts just after the header
    // and the first row and ends after its own bytes, so a caller can cut out exactly that line.
    EXPECT_EQ(contents.unread[0].begin, header.size() + row.size());
    EXPECT_EQ(contents.unread[0].end, header.size() + row.size() + c.line.size());
  }

}

// The end that a power cut left of the row being written is torn: the part that got
// there, whether or not it reads as a row, and from a line break inside one of its
// quoted fields on. A quote never closed before the last row only warns, since the rows
// after it are whole.
TEST(RecordReader, TellsTheEndThatAWriteCutShort) {
  const std::string header = record::header_line();
  const std::string row = record::format_row(sample_row());
  const std::string crlf_row = record::format_row(sample_row(), 2, "\r\n");
  // A row whose start_box opens a quote that is never closed.
  const std::string stray_quote = std::string(row).replace(row.find("Edit13"), 6, "\"Edit13");
  const struct {
    const char* what;
    // `whole` is the part of the text that ends with a complete line, `torn` is what follows it,
    // and torn_lines is how many unread entries the torn part must make. A line break inside a
    // quoted field, or a quote never closed, makes the torn part two lines.
    std::string whole, torn;
    std::size_t torn_lines;
  } cases[] = {
      {"a row cut short", header + row, row.substr(0, 40), 1},
      {"a row without its line end", header + row, row.substr(0, row.size() - 1), 1},
      {"a CRLF row without its LF", record::header_line(2, "\r\n") + crlf_row, crlf_row.substr(0, crlf_row.size() - 1), 1},
      {"an observer cut after the line break in it", header + row, "\"line one\nline", 2},
      {"a quote never closed on the last line", header + row, stray_quote, 1},
      {"a quote never closed, then a torn row", header + row, stray_quote + row.substr(0, 9), 2},
      {"the start of a header", "", header.substr(0, 30), 1},
      {"a header without its line end", "", header.substr(0, header.size() - 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const record::RecordRead read = record::read_record(c.whole + c.torn);
    ASSERT_TRUE(read.contents) << read.problem;
    EXPECT_EQ(read.contents->rows.size(), c.whole.empty() ? 0u : 1u);
    // torn_from is the offset of the first torn byte, which is whole.size(). When `whole` is empty
    // even a partial header counts as torn, and no rows come out.
    EXPECT_EQ(read.contents->torn_from, c.whole.size());
    ASSERT_EQ(read.contents->unread.size(), c.torn_lines);
    // The first torn entry starts where `whole` ends, and the last one ends at the end of the
    // text. The torn entries thus cover the torn part exactly, even when it spans two lines.
    EXPECT_EQ(read.contents->unread.front().begin, c.whole.size());
    EXPECT_EQ(read.contents->unread.back().end, c.whole.size() + c.torn.size());
    for (const record::UnreadLine& line : read.contents->unread) EXPECT_EQ(line.kind, record::UnreadLine::torn);
  }

  // The same stray quote followed by a whole row leaves torn_from empty. The quote is reported as
  // one unreadable line, with the same reason as in the previous test.
  const record::RecordRead read = record::read_record(header + stray_quote + row);
  ASSERT_TRUE(read.contents);
  EXPECT_FALSE(read.contents->torn_from);
  ASSERT_EQ(read.contents->unread.size(), 1u);
  EXPECT_EQ(read.contents->unread[0].kind, record::UnreadLine::unreadable);
  EXPECT_EQ(read.contents->unread[0].reason,
            "column 12 (start_box): the quote that opens this field is never closed, so other programs (such as "
            "Python's csv module) read the rest of the file as part of it");
}

TEST(RecordReader, SaysWhyAFileIsNoRecord) {
  const std::string header = record::header_line();
  const std::string row = record::format_row(sample_row());
  std::string quoted;
  // A header with every name in double quotes, as a spreadsheet may save it. Here it is given
  // without a line end, which is the third case's fault.
  for (std::string_view name : record::column_names()) quoted += (quoted.empty() ? "\"" : ",\"") + std::string(name) + "\"";
  const std::pair<std::string, std::string> cases[] = {
      {"name,age\nA,3\n", "its header is not that of a baldwin record (column 1 is \"name\" where a baldwin "
                          "record has \"observer\")"},
      {"\n" + header, "its header is not that of a baldwin record (column 1 is \"\" where a baldwin record has "
                      "\"observer\")"},
      {quoted, "its first line, the header of a baldwin record, has no line end"},
      {std::string("\xFF\xFEo\0b\0", 6), "its header is not that of a baldwin record (it is UTF-16 text, not UTF-8)"},
      {header + row + std::string(row).replace(0, 3, "\x93\x63\x92\x86") + row,
       "is a baldwin record saved again as Shift_JIS text, by a spreadsheet perhaps (line 3 is Shift_JIS, not "
       "UTF-8), and a record takes only UTF-8"},
  };
  for (const auto& [text, problem] : cases) {
    const record::RecordRead read = record::read_record(text);
    EXPECT_FALSE(read.contents);
    EXPECT_EQ(read.problem, problem);
  }
  // An empty text, and one holding only a UTF-8 byte-order mark, are records with no rows and
  // nothing unread, so such a file can be opened and written to.
  for (const std::string empty : {"", "\xEF\xBB\xBF"}) {
    const record::RecordRead read = record::read_record(empty);
    ASSERT_TRUE(read.contents);
    EXPECT_TRUE(read.contents->rows.empty());
    EXPECT_TRUE(read.contents->unread.empty());
  }
}

TEST(RecordFile, ObserverIdsComeBackThroughACsvReader) {
  test_support::TempFolder dir;
  // Observer ids that need quoting in different ways: commas, quotes, line breaks, CRLF, non-ASCII
  // text, a leading blank, an empty id, and one starting with '=', which must come back as the
  // same text.
  const std::vector<std::string> observers = {
      "Tanaka, H.", "\"quoted\"", "a \"b\", c", "line one\nline two", "crlf\r\nend",
      "田中 太郎", "観察者,「二」", " leading blank", "", "=1+2"};
  {
    // The file is closed when this scope ends, before the outside reader looks at it.
    RecordFile file(dir.at("r.csv"));
    int trial = 1;
    for (const std::string& observer : observers) {
      TrialRow row = sample_row();
      row.observer = observer;
      row.trial = trial++;
      file.append(row);
    }
  }
  // Python's csv module reads the file. There must be one record per observer plus the header, so
  // no line break inside a field may split a record.
  const auto records = read_csv_with_python(dir.at("r.csv"));
  ASSERT_EQ(records.size(), observers.size() + 1);
  const std::size_t columns = records[0].size();
  EXPECT_EQ(columns, record::column_names().size());
  for (std::size_t i = 0; i < observers.size(); ++i) {
    ASSERT_EQ(records[i + 1].size(), columns) << "row " << i + 1;
    EXPECT_EQ(records[i + 1][0], observers[i]);
    // Index 2 is trial and index 23 is program_version in the header's order. A field broken by
    // bad quoting would shift both out of place.
    EXPECT_EQ(records[i + 1][2], std::to_string(i + 1));
    EXPECT_EQ(records[i + 1][23], "0.1.0");
  }
}

TEST(RecordFile, NewOrEmptyFileGetsTheHeaderAndRowsAppendAcrossRuns) {
  test_support::TempFolder dir;
  const std::string row = record::format_row(sample_row());
  // An existing empty file is treated like a missing one and gets the header first.
  write_text(dir.at("empty.csv"), "");
  // Each RecordFile appends one row and is closed at the end of its statement. The second opening
  // finds the header and adds only its row.
  for (const char* name : {"new.csv", "empty.csv"}) {
    { RecordFile(dir.at(name)).append(sample_row()); }
    { RecordFile(dir.at(name)).append(sample_row()); }
    EXPECT_EQ(read_text(dir.at(name)), std::string(record::header_line()) + row + row) << name;
  }
  // Opened and closed without a trial: the header alone, a file the next run accepts.
  { RecordFile unused(dir.at("unused.csv")); }
  // Opening alone writes the header, even when no row follows.
  EXPECT_EQ(read_text(dir.at("unused.csv")), record::header_line());
  // A file holding only the header must open again without complaint.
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
  // A non-ASCII observer in UTF-8; damaged's observer holds bytes that are not UTF-8.
  TrialRow japanese = sample_row();
  japanese.observer = "被験者１";
  const std::string utf8_row = record::format_row(japanese);
  TrialRow damaged = sample_row();
  damaged.observer = "P\x83\x41";
  const std::string stray_row = record::format_row(damaged);
  // Each case gives the content already in the file, and the version and line end that RecordFile
  // must find in it.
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
      // Bytes that read as Shift_JIS in one row of a record in UTF-8: a damaged line, not
      // a record saved as Shift_JIS (it is left out when the record is read back).
      {"damaged-line.csv", record::header_line() + utf8_row + stray_row, record::kRecordVersion, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir.at(c.name), c.content);
    TrialRow row = sample_row();
    row.trial = 9;
    {
      RecordFile file(dir.at(c.name));
      // version() is the version found in the file's header, not the newest one.
      EXPECT_EQ(file.version(), c.version);
      file.append(row);
    }
    // The content already there is left byte for byte, with its byte-order mark, quoted names or
    // damaged line. The new row follows in the file's own version and line end.
    EXPECT_EQ(read_text(dir.at(c.name)), c.content + record::format_row(row, c.version, c.line_end));
  }
}

TEST(RecordFile, RefusesAFileItCannotUseSaysWhyAndLeavesItAlone) {
  test_support::TempFolder dir;
  const std::string header = record::header_line(1);
  const std::string row = record::format_row(sample_row(), 1);
  // The version 1 header without its final newline. Cut again at its last comma, it drops
  // program_version, and the short.csv case ends it after column 23 with CRLF.
  const std::string without_line_end = header.substr(0, header.size() - 1);
  // A record of Japanese observers that a spreadsheet saved again in its Shift_JIS.
  std::string sjis_record = header;
  for (int i = 0; i < 400; ++i) sjis_record += row;
  TrialRow japanese = sample_row();
  japanese.observer = "\x94\xED\x8C\xB1\x8E\xD2\x82P";  // 被験者１
  sjis_record += record::format_row(sample_row(), 1) + record::format_row(japanese, 1);
  // extra.csv is the newest header with ",notes" after its 41 columns, which makes notes column
  // 42.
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
       "column 42 \"notes\" is not a column of a baldwin record"},
      {"other-without-line-end.csv", "name,age", "has no line end"},
      // Far beyond the header: the whole file is looked at.
      {"shift-jis.csv", sjis_record,
       "the file exists and is a baldwin record saved again as Shift_JIS text, by a spreadsheet perhaps (line 403 "
       "is Shift_JIS, not UTF-8), and a record takes only UTF-8; convert it to UTF-8 first (in the spreadsheet, "
       "save it as \"CSV UTF-8\"; or iconv -f CP932 -t UTF-8), or give a new file"},
  };
  for (const auto& c : cases) {
    write_text(dir.at(c.name), c.content);
    // Each case must throw CannotUseFile, whose message holds the reason and the file's path.
    // Afterwards the file must hold exactly what was written to it.
    try {
      RecordFile file(dir.at(c.name));
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const CannotUseFile& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(dir.at(c.name)), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_text(dir.at(c.name)), c.content) << c.name;
  }
  // A folder, a path in a missing folder, and a device are all refused, and the missing folder is
  // not created by the attempt.
  EXPECT_THROW(RecordFile(dir.path()), CannotUseFile);
  EXPECT_THROW(RecordFile(dir.at("no-such-folder/r.csv")), CannotUseFile);
  EXPECT_THROW(RecordFile("/dev/null"), CannotUseFile);
  EXPECT_FALSE(std::filesystem::exists(dir.at("no-such-folder")));
  // Marked read-only: left alone by root too, as a save leaves it.
  write_text(dir.at("read-only.csv"), record::header_line());
  // Read permission only, for everyone; the refusal must carry the system's "Permission denied"
  // text, and the content stays unchanged.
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

// What a power cut left of the row (or header) being written is moved aside, byte for
// byte, into a new file beside the record, and the record goes on from its last whole
// line. A file of that name already there is never written over.
TEST(RecordFile, MovesATornEndAsideAndGoesOn) {
  test_support::TempFolder dir;
  const std::string v1_row = record::format_row(sample_row(), 1);
  const std::string crlf_row = record::format_row(sample_row(), 2, "\r\n");
  // The side file's suffix: ".torn-" and the instant from the clock given to RecordFile, kMorning,
  // in compact UTC form.
  const std::string side = ".torn-20261215T073000Z";
  const struct {
    const char* name;
    std::string whole, torn;
    int version;
    const char* line_end;
    std::string note;  // after the file's path
  } cases[] = {
      {"half-a-row.csv", record::header_line(1) + v1_row, v1_row.substr(0, 40), 1, "\n",
       ": line 3 was cut short by a power cut or crash; its 40 bytes are kept in "},
      {"half-a-row-crlf.csv", record::header_line(2, "\r\n") + crlf_row, "P01,2026\r", 2, "\r\n",
       ": line 3 was cut short by a power cut or crash; its 9 bytes are kept in "},
      {"observer-over-two-lines.csv", record::header_line(), "\"line one\nline t", record::kRecordVersion, "\n",
       ": lines 2 to 3 were cut short by a power cut or crash; its 16 bytes are kept in "},
      {"half-a-header.csv", "", record::header_line().substr(0, 1), record::kRecordVersion, "\n",
       ": line 1 was cut short by a power cut or crash; its 1 byte is kept in "},
  };
  TrialRow row = sample_row();
  row.trial = 9;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.at(c.name);
    write_text(path, c.whole + c.torn);
    {
      RecordFile file(path, fileio::system_file_io(), [] { return kMorning; });
      ASSERT_TRUE(file.set_aside());
      EXPECT_EQ(file.set_aside()->path, path + side);
      // The note names the path, the torn line or lines, and the count of bytes. It then names the
      // side file, and ends with "it" for a single byte and "them" otherwise.
      EXPECT_EQ(file.set_aside_note(), path + c.note + path + side + " and the record goes on without " +
                                           (c.torn.size() == 1 ? "it" : "them"));
      EXPECT_EQ(file.version(), c.version);
      file.append(row);
    }
    EXPECT_EQ(read_text(path + side), c.torn);
    // A torn header is replaced by a full one before the new row; otherwise the new row follows
    // the whole lines as they were.
    const std::string start = c.whole.empty() ? record::header_line() : c.whole;
    EXPECT_EQ(read_text(path), start + record::format_row(row, c.version, c.line_end));
    // Mended, it opens as any other.
    EXPECT_FALSE(RecordFile(path).set_aside());
  }

  // Earlier files of the name stay as they are.
  const std::string path = dir.at("again.csv");
  // The torn part is "P0". Side files with the plain suffix and with "-2" already exist, so the
  // next free name, "-3", is used and the earlier files keep "earlier".
  write_text(path, record::header_line() + "P0");
  for (const std::string& earlier : {path + side, path + side + "-2"}) write_text(earlier, "earlier");
  {
    RecordFile file(path, fileio::system_file_io(), [] { return kMorning; });
    ASSERT_TRUE(file.set_aside());
    EXPECT_EQ(file.set_aside()->path, path + side + "-3");
  }
  EXPECT_EQ(read_text(path + side + "-3"), "P0");
  EXPECT_EQ(read_text(path + side), "earlier");
  EXPECT_EQ(read_text(path + side + "-2"), "earlier");
}

// Where the torn end cannot be kept, or not cut off, the record is refused as it is,
// and no part of a copy is left behind.
TEST(RecordFile, KeepsATornEndWhereItCannotBeMovedAside) {
  const struct {
    const char* what;
    // Each case sets one fault in FaultyIo before the record is opened. fail_after 0 lets no byte
    // be written, so the copy finds no room. fail_sync makes flushing the copy fail.
    // truncate_error makes cutting the record fail.
    void (*fault)(test_support::FaultyIo&);
    std::string message;
  } cases[] = {
      {"no room for the copy", [](test_support::FaultyIo& io) { io.fail_after = 0; },
       ", and its bytes cannot be kept in @.torn-20261215T073000Z (No space left on device), so the file is left "
       "as it is: make room or give write permission in its folder, or move the file, and start again"},
      {"the copy cannot be flushed", [](test_support::FaultyIo& io) { io.fail_sync = true; },
       ", and its bytes cannot be kept in @.torn-20261215T073000Z (Input/output error), so the file is left as "
       "it is: make room or give write permission in its folder, or move the file, and start again"},
      {"an append-only record", [](test_support::FaultyIo& io) { io.truncate_error = EPERM; },
       ", and it cannot be cut off (Operation not permitted), so the file is left as it is: move the file, and "
       "start again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder dir;
    const std::string path = dir.at("r.csv");
    // One whole row, then a torn third line.
    const std::string content = record::header_line() + record::format_row(sample_row()) + "P01,2026-12";
    write_text(path, content);
    test_support::FaultyIo io;
    c.fault(io);
    try {
      RecordFile file(path, io, [] { return kMorning; });
      ADD_FAILURE() << "opened";
    } catch (const CannotUseFile& e) {
      // Every message starts with the path and the torn line. '@' marks where the path appears
      // again, inside the side file's name.
      std::string expected = path + ": line 3 was cut short by a power cut or crash" + c.message;
      if (const std::size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
      EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(read_text(path), content);
    // Only r.csv is left: no partial side file remains, and the record is unchanged.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"r.csv"});
  }
}

// A failed row is reported with the file's name, the file keeps only complete rows, and
// the row goes out with the next one that can be written.
TEST(RecordFile, KeepsRowsTheDiskRefusedAndWritesThemWithTheNextOne) {
  const struct {
    const char* what;
    int error;
    // pass is how many bytes the disk takes before it refuses. sync puts the fault on fsync
    // instead of on the write.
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
      // fail_after is counted from the bytes written so far, so with pass 25 the row is cut 25
      // bytes in. The check two lines below still expects the file to end after row 1.
      if (!fault.sync) disk.fail_after = disk.written + fault.pass;
      try {
        append(n);
        ADD_FAILURE() << "row " << n << " was taken";
      } catch (const CannotWriteRecord& e) {
        EXPECT_EQ(e.error(), fault.error);
        // Whatever the fault, the message names the file's path.
        EXPECT_NE(std::string(e.what()).find("ファイル " + dir.at("r.csv") + " に"), std::string::npos)
            << e.what();
      }
      // After row n fails, rows 2 to n are held: one after row 2, two after row 3.
      EXPECT_EQ(file.kept_rows(), static_cast<std::size_t>(n - 1));
      EXPECT_EQ(read_text(dir.at("r.csv")), std::string(record::header_line()) + row_of(1));
    }
    // With the faults cleared, row 4 goes out after the held rows 2 and 3, in trial order, and
    // nothing stays held.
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
    // The file is moved from its path while RecordFile still has it open.
    std::filesystem::rename(path, dir.at("moved.csv"));
    try {
      append(2);
      ADD_FAILURE() << "the row went to a file that no longer has this name";
    } catch (const CannotWriteRecord& e) {
      // The problem is of kind file_gone, and the message must say that writing to this file
      // stops.
      EXPECT_EQ(e.problem().kind, record::WriteProblem::file_gone);
      EXPECT_NE(std::string(e.what()).find("このファイルにはもう書き込みません"), std::string::npos);
    }
    // Once stopped, appends no longer throw; rows 2 and 3 are only held.
    EXPECT_NO_THROW(append(3));
    EXPECT_TRUE(file.stopped());
    EXPECT_EQ(file.kept_rows(), 2u);
    if (c.put_back) std::filesystem::rename(dir.at("moved.csv"), path);
    // retry writes the held rows into whatever is at the path now. With the file put back, the
    // trials read 1, 2, 3. With no file there, a new record holds a header and only 2 and 3.
    file.retry();
    EXPECT_EQ(file.kept_rows(), 0u);
    const auto records = read_csv_with_python(path);
    std::vector<std::string> trials;
    for (std::size_t i = 1; i < records.size(); ++i) trials.push_back(records[i][2]);
    const std::vector<std::string> expected =
        c.put_back ? std::vector<std::string>{"1", "2", "3"} : std::vector<std::string>{"2", "3"};
    EXPECT_EQ(trials, expected);
    append(4);
    // After the retry, appends write again: the header, the trials so far, and row 4.
    EXPECT_EQ(read_csv_with_python(path).size(), trials.size() + 2);
  }
}

// A lock that held at the start and fails later (a network folder whose lock manager
// went away) is told to the owner at once, once; the rows go on being written.
TEST(RecordFile, ALockLostDuringTheRunIsToldAtOnceAndOnce) {
  test_support::TempFolder dir;
  test_support::FaultyIo disk;
  RecordFile file(dir.at("r.csv"), disk);
  std::vector<int> told;
  // Collects each error the callback is told.
  file.on_lock_lost([&told](int error) { told.push_back(error); });
  TrialRow row = sample_row();
  file.append(row);
  EXPECT_TRUE(file.locked());
  EXPECT_TRUE(told.empty());
  // The lock fails only after the first append, so it is lost during the run rather than missing
  // from the start.
  disk.lock_error = ENOLCK;
  for (int n = 2; n <= 3; ++n) {
    row.trial = n;
    file.append(row);
    // After both rows told still holds a single ENOLCK: the second failure is not told again.
    EXPECT_EQ(told, std::vector<int>{ENOLCK}) << "row " << n;
  }
  EXPECT_FALSE(file.locked());
  EXPECT_EQ(file.lock_lost_error(), ENOLCK);
  // Header plus three rows: losing the lock did not stop the writing.
  EXPECT_EQ(read_csv_with_python(dir.at("r.csv")).size(), 4u);

  // Without locks from the start: the owner's warning at the start, nothing lost later.
  RecordFile unlocked(dir.at("s.csv"), disk);
  unlocked.on_lock_lost([&told](int error) { told.push_back(error); });
  unlocked.append(row);
  EXPECT_FALSE(unlocked.locked());
  EXPECT_EQ(unlocked.lock_lost_error(), 0);
  EXPECT_EQ(told.size(), 1u);
}

TEST(RecordFile, AFullTmpfsLosesNoRowOnceSpaceReturns) {
  test_support::TempFolder dir;
  test_support::SmallDisk disk(dir.at("small"));
  SKIP_UNLESS_ROOT("to mount a small tmpfs");
  ASSERT_TRUE(disk.mounted()) << disk.failure();
  const std::string path = dir.at("small/r.csv");
  RecordFile file(path);
  // The disk is filled only after opening, so the header is already on it.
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
  // The outside reader finds the header and the appended rows only: the refused row left no
  // partial line.
  EXPECT_EQ(read_csv_with_python(path).size(), static_cast<std::size_t>(appended) + 1);
  disk.make_room();
  row.trial = failed_at + 1;
  // With room again, row failed_at + 1 goes out after the held row failed_at.
  file.append(row);
  const auto records = read_csv_with_python(path);
  // Rows 1 to failed_at + 1 in order, with none missing.
  ASSERT_EQ(records.size(), static_cast<std::size_t>(failed_at) + 2);
  for (int n = 1; n <= failed_at + 1; ++n) EXPECT_EQ(records[n][2], std::to_string(n));
}

// Feeds a recorder as the window does, with clocks that move only when told.
class Recorder : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: the folder, then the file in it, then both
  // clocks, then the recorder. The recorder writes to that file and reads `now` and `ticks`
  // through lambdas on this fixture.
  test_support::TempFolder dir;
  RecordFile file{dir.at("r.csv")};
  record::TimePoint now = kMorning;
  std::chrono::steady_clock::time_point ticks{};
  // Observer, session time, seed 99, image width and height, dpi and program version. The wall
  // clock is `now` and the steady clock is `ticks`.
  record::TrialRecorder recorder{file, {"P01", kMorning, 99, 400, 400, 96, "0.1.0", {}, {}},
                                 [this] { return now; }, [this] { return ticks; }};

  // Advances both clocks alike. A test that changes `now` alone models the wall clock being reset.
  void pass(std::chrono::milliseconds time) {
    now += time;
    ticks += time;
  }

  // Shape 0 is square. The start box is Edit4 for a start length of 30 and Edit13 otherwise, as
  // the expected rows check.
  void start(std::int32_t start_length, std::int32_t shape = 0, std::int32_t test = 60) {
    recorder.trial_started({shape, test, 80, start_length, start_length == 30 ? "Edit4" : "Edit13"});
  }
};

TEST_F(Recorder, OneRowPerMeasuredTrialWithItsCountsAndTimes) {
  recorder.end_trial(EndedBy::next_trial, 150);  // nothing measured yet: no row
  // A step made before any trial has started counts for no row.
  recorder.stepped(1);
  start(30);
  pass(2500ms);
  // Five steps up and one down: up_steps 5, down_steps 1.
  for (int i = 0; i < 5; ++i) recorder.stepped(1);
  recorder.stepped(-1);
  // The size given here becomes figure_size_at_end 80. std::nullopt in the second trial leaves
  // that cell empty.
  recorder.comparison_size(80);
  // Final length 34 against test length 60: -26 px, and -26/60 = -43.333 %.
  recorder.end_trial(EndedBy::next_trial, 34);
  // A start that failed: steps made before the next start count for nobody.
  recorder.stepped(-1);
  recorder.end_trial(EndedBy::next_trial, 33);
  // The second trial starts 2500 ms after the first, so its started_at is 2.500 s past the
  // session's start.
  start(150, 1);
  recorder.typed();
  recorder.comparison_size(std::nullopt);
  pass(10ms);
  // Final length 61: +1 px and 1/60 = 1.667 %. A trial ended by the closing window is still
  // written as a row.
  recorder.end_trial(EndedBy::window_closed, 61);

  ASSERT_EQ(recorder.finished().size(), 2u);
  const auto records = read_csv_with_python(dir.at("r.csv"));
  ASSERT_EQ(records.size(), 3u);
  const auto &h = records[0], &first = records[1], &second = records[2];
  // Looks a value up by its header name, so the check does not depend on column positions.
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
  // Square at test length 60 twice (58 and 66: -2 and +6 px, mean 2.00, sample sd 5.66; -3.33 and
  // 10 %, mean 3.33, sd 9.43). Circle at 60 once (55: -5 px, -8.33 %). Square at test length 0
  // once (3 px, no per cent). A condition with a single trial shows "-" for its spread.
  start(30);
  recorder.end_trial(EndedBy::next_trial, 58);
  start(150);
  recorder.end_trial(EndedBy::next_trial, 66);
  start(150, 1);
  recorder.end_trial(EndedBy::shape_change, 55);
  start(30, 0, 0);
  recorder.end_trial(EndedBy::next_trial, 3);
  start(30, 1);
  recorder.end_trial(EndedBy::window_closed, std::nullopt);  // recorded, but no setting to count
  const std::string table =
      "shape   test_length figure_size trials   mean_px     sd_px  mean_pct    sd_pct\n"
      "circle           60          80      1     -5.00         -     -8.33         -\n"
      "square            0          80      1      3.00         -         -         -\n"
      "square           60          80      2      2.00      5.66      3.33      9.43\n";
  // Five trials were recorded, and four have a final length to count.
  const std::string left_out = "; the table counts the 4 finished (left out: 1 without a final length)\n";
  const struct {
    // unwritten and saved count trials that did not reach r.csv; the first line gives written = 5
    // minus those.
    std::size_t unwritten, saved;
    std::string first_line;
  } cases[] = {
      {0, 0, "baldwin: 5 trials recorded in r.csv" + left_out},
      {2, 0, "baldwin: 5 trials: 3 written to r.csv, 2 not written" + left_out},
      {0, 2, "baldwin: 5 trials: 3 written to r.csv, 2 saved to other.csv" + left_out},
  };
  for (const auto& c : cases) {
    // The record's name, the unwritten count, the other file's name (empty when nothing was
    // saved), and the saved count.
    const record::RowsKept where{"r.csv", c.unwritten, c.saved > 0 ? "other.csv" : "", c.saved};
    EXPECT_EQ(record::summary(recorder.finished(), where), c.first_line + table);
  }
  // With no rows there is only the first line: no table and no left-out note.
  EXPECT_EQ(record::summary({}, {"r.csv", 0, "", 0}), "baldwin: 0 trials recorded in r.csv\n");
}

// Only finished trials are counted: a plan's trial that the closing window broke off is
// given again by --resume, and counted twice it would shift the means; without a plan
// the closing window ends the last trial, whose setting counts.
TEST(Summary, CountsOnlyFinishedTrials) {
  // Rows of one condition, test length 60 and figure size 80, differing only in final length, how
  // they ended, and whether they belong to a plan.
  const auto trial = [](std::optional<std::int32_t> final_length, EndedBy ended_by, bool planned) {
    TrialRow row;
    row.test_length = 60;
    row.figure_size = 80;
    row.final_length = final_length;
    row.ended_by = ended_by;
    if (planned) row.plan = record::PlanPlace{"design.csv", "ab12", "random", 1, 4, 1, 1, 1};
    return row;
  };
  const std::string head = "shape   test_length figure_size trials   mean_px     sd_px  mean_pct    sd_pct\n";
  // 66 and 72 against 60 give +6 and +12 px: mean 9.00, sample sd 4.24. In per cent they are 10
  // and 20: mean 15.00, sd 7.07.
  const std::string two = "square           60          80      2      9.00      4.24     15.00      7.07\n";
  const struct {
    const char* what;
    std::vector<TrialRow> rows;
    std::string summary;
  } cases[] = {
      {"a plan's trial broken off, then given again",
       {trial(66, EndedBy::next_trial, true), trial(120, EndedBy::window_closed, true),
        trial(72, EndedBy::next_trial, true)},
       "baldwin: 3 trials recorded in r.csv; the table counts the 2 finished (left out: 1 broken off by the "
       "closing window, which --resume gives again)\n" + head + two},
      {"nothing finished",
       {trial(std::nullopt, EndedBy::next_trial, true), trial(120, EndedBy::window_closed, true)},
       "baldwin: 2 trials recorded in r.csv; none finished (left out: 1 without a final length, 1 broken off "
       "by the closing window, which --resume gives again)\n"},
      {"without a plan, the last trial ended by the closing window",
       {trial(66, EndedBy::next_trial, false), trial(72, EndedBy::window_closed, false)},
       "baldwin: 2 trials recorded in r.csv\n" + head + two},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(record::summary(c.rows, {"r.csv", 0, "", 0}), c.summary);
  }
}

// The wall clock set back during a trial (by hand, or by the network's time) shows in
// the times of day, not in the duration.
TEST_F(Recorder, TheDurationIsTheSteadyClocksWhateverTheWallClockDoes) {
  start(30);
  pass(1500ms);
  // Only the wall clock goes back an hour, 1.5 s into the trial.
  now -= 1h;
  pass(1000ms);
  // ended_at is the start plus 2.5 s minus one hour, while duration_ms comes from the steady
  // ticks: 2500.
  recorder.end_trial(EndedBy::next_trial, 30);
  start(150);
  // The second trial starts where the first ended. The wall clock then jumps a day forward and 200
  // ms pass, so ended_at is a day and 200 ms later while the duration stays 200.
  now += 24h;
  pass(200ms);
  recorder.end_trial(EndedBy::next_trial, 150);
  const auto rows = test_support::read_rows_with_python(dir.at("r.csv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("started_at"), "2026-12-15T07:30:00.000Z");
  EXPECT_EQ(rows[0].at("ended_at"), "2026-12-15T06:30:02.500Z");
  EXPECT_EQ(rows[0].at("duration_ms"), "2500");
  EXPECT_EQ(rows[1].at("started_at"), "2026-12-15T06:30:02.500Z");
  EXPECT_EQ(rows[1].at("ended_at"), "2026-12-16T06:30:02.700Z");
  EXPECT_EQ(rows[1].at("duration_ms"), "200");
}

}  // namespace
