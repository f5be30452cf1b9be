// SPDX-License-Identifier: MIT
// The statistics: Student's t against its closed forms and printed tables, the spread of
// values far from zero, the reading of records and web tables with what they leave out,
// and the summary of a desktop record and a web table together against a table worked
// out by hand (tests/data/stats_record.csv, tests/data/stats_web.csv).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "stats/read_trials.h"
#include "stats/sample.h"
#include "stats/student_t.h"
#include "stats/summary.h"

namespace {

TEST(StudentT, ClosedFormsAndPrintedTables) {
  // Closed forms: df 1 tan(pi (p - 1/2)); df 2 (2p - 1) / sqrt(2p(1 - p)); df 4 through
  // a = 4p(1 - p), q = cos(acos(sqrt(a)) / 3) / sqrt(a), t = 2 sqrt(q - 1).
  const auto df4 = [](double p) {
    const double a = 4 * p * (1 - p);
    const double q = std::cos(std::acos(std::sqrt(a)) / 3) / std::sqrt(a);
    return (p > 0.5 ? 2 : -2) * std::sqrt(q - 1);
  };
  for (double p : {0.6, 0.9, 0.975, 0.995, 0.025}) {
    EXPECT_NEAR(stats::student_t_quantile(p, 1), std::tan(std::numbers::pi * (p - 0.5)), 1e-9) << p;
    EXPECT_NEAR(stats::student_t_quantile(p, 2), (2 * p - 1) / std::sqrt(2 * p * (1 - p)), 1e-12) << p;
    EXPECT_NEAR(stats::student_t_quantile(p, 4), df4(p), 1e-12) << p;
  }
  // t(0.975) and t(0.995) as statistics books print them, to three decimals.
  const struct {
    int df;
    double t975, t995;
  } printed[] = {{3, 3.182, 5.841}, {5, 2.571, 4.032}, {10, 2.228, 3.169}, {19, 2.093, 2.861},
                 {30, 2.042, 2.750}, {120, 1.980, 2.617}, {100000, 1.960, 2.576}};
  for (const auto& row : printed) {
    EXPECT_NEAR(stats::student_t_quantile(0.975, row.df), row.t975, 5e-4) << row.df;
    EXPECT_NEAR(stats::student_t_quantile(0.995, row.df), row.t995, 5e-4) << row.df;
    EXPECT_NEAR(stats::student_t_quantile(0.025, row.df), -stats::student_t_quantile(0.975, row.df), 1e-12);
  }
  EXPECT_TRUE(std::isnan(stats::student_t_quantile(0.975, 0)));
  EXPECT_TRUE(std::isnan(stats::student_t_quantile(1, 5)));
}

TEST(Sample, SpreadOfValuesFarFromZeroAndTooFewValues) {
  // A sum of squares would lose the spread of these to rounding.
  const std::vector<double> far = {1e9 + 1, 1e9 + 2, 1e9 + 3};
  const stats::Description d = stats::describe(far);
  EXPECT_EQ(d.n, 3u);
  EXPECT_DOUBLE_EQ(*d.mean, 1e9 + 2);
  EXPECT_DOUBLE_EQ(*d.sd, 1);
  const stats::MeanInterval m = stats::mean_interval(far);
  // 2 +/- t(0.975, 2) * 1 / sqrt(3), t(0.975, 2) = 0.95 / sqrt(0.04875).
  EXPECT_NEAR(*m.ci95_high - *m.sample.mean, 0.95 / std::sqrt(0.04875) / std::sqrt(3.0), 1e-6);
  EXPECT_NEAR(*m.sample.mean - *m.ci95_low, 0.95 / std::sqrt(0.04875) / std::sqrt(3.0), 1e-6);

  const std::vector<double> one = {4};
  const stats::MeanInterval single = stats::mean_interval(one);
  EXPECT_EQ(single.sample.mean, 4);
  EXPECT_FALSE(single.sample.sd || single.ci95_low || single.ci95_high);
  EXPECT_FALSE(stats::describe({}).mean);
}

std::string file(const char* name) {
  std::ifstream in(std::string(BALDWIN_TEST_DATA_DIR "/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A web table's columns in any order among others: what it leaves out and why.
TEST(ReadTrials, TablesByTheirHeader) {
  const std::string header = "ended_by,final_length,observer,x,shape,test_length,figure_size,start_length,plan_file\n";
  const struct {
    std::string rows;
    std::size_t read;
    std::vector<std::string> unread;  // "line: reason"
  } cases[] = {
      {"key,63,P01,,square,60,80,30,\n", 1, {}},
      {"key,63,P01,,square,sixty,80,30,\n", 0,
       {"2: column 6 (test_length): 'sixty' is not a value of this column"}},
      {"key,63,P01,,triangle,60,80,30,\n", 0, {"2: column 5 (shape): 'triangle' is not a value of this column"}},
      {"key,63,P01,square,60,80,30,\n\nkey,,P02,,circle,60,80,150,\n", 1,
       {"2: 8 fields where the header has 9"}},
      {"key,63,\"P01,,square,60,80,30,\n", 0, {"2: column 3: the quote that opens this field is never closed"}},
  };
  for (const auto& c : cases) {
    const stats::TrialsRead read = stats::read_trials(header + c.rows);
    EXPECT_EQ(read.problem, "") << c.rows;
    EXPECT_EQ(read.rows.size(), c.read) << c.rows;
    std::vector<std::string> unread;
    for (const stats::UnreadLine& u : read.unread) unread.push_back(std::to_string(u.line) + ": " + u.reason);
    EXPECT_EQ(unread, c.unread) << c.rows;
  }
  // How the trial ended counts only where the record's rule says so: the closing window
  // breaks off a plan's trial, not a trial without a plan.
  const stats::TrialsRead ended = stats::read_trials(header +
                                                     "window_closed,63,P01,,square,60,80,30,design.csv\n"
                                                     "window_closed,63,P01,,square,60,80,30,\n"
                                                     "button,63,P01,,square,60,80,30,design.csv\n");
  ASSERT_EQ(ended.rows.size(), 3u);
  EXPECT_FALSE(record::finished(ended.rows[0]));
  EXPECT_TRUE(record::finished(ended.rows[1]));
  EXPECT_TRUE(record::finished(ended.rows[2]));

  EXPECT_EQ(stats::read_trials("observer,shape,figure_size,test_length,start_length\nP01,square,80,60,30\n").problem,
            "the file is neither a baldwin record nor a table of its trials (it has no column \"final_length\")");
  EXPECT_EQ(stats::read_trials(std::string("\xFF\xFE" "o\0b\0", 6)).problem, "the file is UTF-16 text, not UTF-8");
  EXPECT_TRUE(stats::read_trials("").rows.empty());
}

// A table's screen size and viewing distance, where it has them, give its trials their
// angles as the record's; one it cannot read leaves the trial without angles, still read.
TEST(ReadTrials, TablesWithTheScreenGiveTheAngles) {
  const std::string header =
      "observer,shape,figure_size,test_length,start_length,final_length,screen_width_mm,screen_height_mm,px_per_mm,"
      "screen_size_source,viewing_distance_mm\n";
  const stats::TrialsRead read = stats::read_trials(header +
                                                    "P01,square,80,60,30,63,547.945,410.959,2.9200,virtual-chinrest,570.000\n"
                                                    "P01,square,80,60,30,63,547.945,410.959,much,given,570.000\n"
                                                    "P01,square,80,60,30,63,,,,,\n");
  ASSERT_EQ(read.rows.size(), 3u);
  EXPECT_TRUE(read.unread.empty());
  ASSERT_TRUE(read.rows[0].screen.has_value());
  EXPECT_EQ(read.rows[0].screen->source, "virtual-chinrest");
  // 61 pixels at 2.92 per mm, 570 mm away: 2 atan(20.890 / 1140) = 2.100 degrees.
  EXPECT_EQ(record::test_length_deg(read.rows[0]), 2100);
  EXPECT_EQ(record::test_length_deg(read.rows[1]), std::nullopt);
  EXPECT_EQ(record::test_length_deg(read.rows[2]), std::nullopt);
}

// A desktop record goes through the record's reader: its damaged and torn lines are left
// out with the reader's reasons, and its rows are read by its version's columns.
TEST(ReadTrials, RecordsByTheRecordReader) {
  const std::string record = file("stats_record.csv");
  const stats::TrialsRead whole = stats::read_trials(record);
  EXPECT_EQ(whole.problem, "");
  EXPECT_EQ(whole.rows.size(), 8u);
  EXPECT_TRUE(whole.unread.empty());

  // The second row with a field too many, and the last one cut short by a power cut.
  std::string damaged = record;
  const std::size_t second = damaged.find('\n', damaged.find('\n') + 1);
  damaged.insert(second, ",extra");
  damaged.resize(damaged.size() - 10);
  const stats::TrialsRead read = stats::read_trials(damaged);
  EXPECT_EQ(read.rows.size(), 6u);
  ASSERT_EQ(read.unread.size(), 2u);
  EXPECT_EQ(read.unread[0].line, 2);
  EXPECT_EQ(read.unread[0].reason, "34 fields where the header has 33");
  EXPECT_EQ(read.unread[1].line, 9);
  EXPECT_EQ(read.unread[1].reason, "the file ends inside it, before its line end");

  // Saved again as Shift_JIS by a spreadsheet: refused as the record's reader refuses it.
  std::string shift_jis = record;
  shift_jis.replace(shift_jis.find("\nP02") + 1, 3, "\x82\xa0");
  EXPECT_TRUE(stats::read_trials(shift_jis).problem.starts_with(
      "the file exists and is a baldwin record saved again as Shift_JIS text, by a spreadsheet perhaps (line 9 is "
      "Shift_JIS, not UTF-8), and a record takes only UTF-8; convert it to UTF-8 first"))
      << stats::read_trials(shift_jis).problem;
}

struct Expected {
  std::size_t trials;
  std::optional<double> pse, px, sd_px, pct, sd_pct;
};

void expect_settings(const stats::Settings& got, const Expected& want, const std::string& what) {
  const auto near = [&what](std::optional<double> g, std::optional<double> w, const char* name) {
    ASSERT_EQ(g.has_value(), w.has_value()) << what << " " << name;
    if (w) {
      EXPECT_NEAR(*g, *w, 1e-12) << what << " " << name;
    }
  };
  EXPECT_EQ(got.trials, want.trials) << what;
  near(got.pse, want.pse, "pse");
  near(got.constant_error[0].mean, want.px, "px");
  near(got.constant_error[0].sd, want.sd_px, "sd px");
  near(got.constant_error[1].mean, want.pct, "pct");
  near(got.constant_error[1].sd, want.sd_pct, "sd pct");
}

// Worked out by hand from the two files. P01 (record): square 63, 66, 60, 69 (the last
// ended by the closing window, without a plan: it counts) and one without a final length;
// circle 57, and 70 in a plan's trial the closing window broke off. P02: square 62
// (record) and 58 (web); circle 52 and 60, and a row without a final length (web); square
// 190 at test length 200, started at the test length: neither ascending nor descending.
TEST(StatsSummary, HandTableOfARecordAndAWebTable) {
  std::vector<record::TrialRow> rows;
  for (const char* name : {"stats_record.csv", "stats_web.csv"}) {
    const stats::TrialsRead read = stats::read_trials(file(name));
    ASSERT_EQ(read.problem, "") << name;
    ASSERT_TRUE(read.unread.empty()) << name;
    rows.insert(rows.end(), read.rows.begin(), read.rows.end());
  }
  const stats::Summary summary = stats::summarize(rows);
  EXPECT_EQ(summary.rows, 13u);
  EXPECT_EQ(summary.finished, 10u);
  EXPECT_EQ(summary.without_final_length, 2u);
  EXPECT_EQ(summary.broken_off, 1u);

  const std::optional<double> none;
  const double r2 = std::sqrt(2.0);
  const struct {
    std::string observer, shape;
    int figure_size, test_length;
    std::size_t unfinished;
    Expected all, ascending, descending;
  } cells[] = {
      {"P01", "circle", 80, 60, 1, {1, 57, -3, none, -5, none}, {1, 57, -3, none, -5, none}, {0, none, none, none, none, none}},
      // Deviations -1.5, 1.5, -4.5, 4.5 from 64.5: sd sqrt(45 / 3); per cent: times 100 / 60.
      {"P01", "square", 80, 60, 1,
       {4, 64.5, 4.5, std::sqrt(15.0), 7.5, std::sqrt(15.0) * 100 / 60},
       {2, 61.5, 1.5, 1.5 * r2, 2.5, 2.5 * r2},
       {2, 67.5, 7.5, 1.5 * r2, 12.5, 2.5 * r2}},
      {"P02", "circle", 80, 60, 1,
       {2, 56, -4, 4 * r2, -20.0 / 3, 4 * r2 * 100 / 60},
       {1, 52, -8, none, -40.0 / 3, none},
       {1, 60, 0, none, 0, none}},
      {"P02", "square", 80, 60, 0,
       {2, 60, 0, 2 * r2, 0, 2 * r2 * 100 / 60},
       {1, 58, -2, none, -10.0 / 3, none},
       {1, 62, 2, none, 10.0 / 3, none}},
      {"P02", "square", 120, 200, 0, {1, 190, -10, none, -5, none}, {}, {}},
  };
  ASSERT_EQ(summary.observers.size(), std::size(cells));
  for (std::size_t i = 0; i < std::size(cells); ++i) {
    const auto& want = cells[i];
    const stats::ObserverCell& got = summary.observers[i];
    const std::string what = want.observer + " " + want.shape + " " + std::to_string(want.figure_size) + " " +
                             std::to_string(want.test_length);
    EXPECT_EQ(got.observer, want.observer) << what;
    EXPECT_EQ(got.condition, (stats::Condition{want.shape, want.figure_size, want.test_length})) << what;
    EXPECT_EQ(got.unfinished, want.unfinished) << what;
    expect_settings(got.all, want.all, what + " all");
    expect_settings(got.ascending, want.ascending, what + " ascending");
    expect_settings(got.descending, want.descending, what + " descending");
  }

  // Across observers: mean -/+ t(0.975, 1) * sd / sqrt(2), t(0.975, 1) = 12.7062047361747.
  const double t = 12.7062047361747;
  const struct {
    std::string shape;
    int figure_size, test_length;
    std::size_t observers;
    std::optional<double> px, sd_px, half_px, pct, sd_pct, half_pct;
  } conditions[] = {
      // P01 -3 and P02 -4; -5 % and -6.667 %.
      {"circle", 80, 60, 2, -3.5, 0.5 * r2, t * 0.5, -35.0 / 6, 5.0 / 6 * r2, t * 5.0 / 6},
      // P01 4.5 and P02 0; 7.5 % and 0 %.
      {"square", 80, 60, 2, 2.25, 2.25 * r2, t * 2.25, 3.75, 3.75 * r2, t * 3.75},
      // P02 alone.
      {"square", 120, 200, 1, -10, none, none, -5, none, none},
  };
  ASSERT_EQ(summary.conditions.size(), std::size(conditions));
  for (std::size_t i = 0; i < std::size(conditions); ++i) {
    const auto& want = conditions[i];
    const stats::ConditionCell& got = summary.conditions[i];
    const std::string what = want.shape + " " + std::to_string(want.figure_size);
    EXPECT_EQ(got.condition, (stats::Condition{want.shape, want.figure_size, want.test_length})) << what;
    EXPECT_EQ(got.observers, want.observers) << what;
    const auto check = [&what](const stats::MeanInterval& m, std::optional<double> mean, std::optional<double> sd,
                               std::optional<double> half) {
      EXPECT_NEAR(*m.sample.mean, *mean, 1e-12) << what;
      ASSERT_EQ(m.sample.sd.has_value(), sd.has_value()) << what;
      ASSERT_EQ(m.ci95_low.has_value(), half.has_value()) << what;
      if (!sd) return;
      EXPECT_NEAR(*m.sample.sd, *sd, 1e-12) << what;
      EXPECT_NEAR(*m.ci95_low, *mean - *half, 1e-9) << what;
      EXPECT_NEAR(*m.ci95_high, *mean + *half, 1e-9) << what;
    };
    check(got.constant_error[0], want.px, want.sd_px, want.half_px);
    check(got.constant_error[1], want.pct, want.sd_pct, want.half_pct);
  }
}

}  // namespace

// Degrees only where a row has its angles, from the angles the record writes (P03: 573 mm
// from a screen of 3.7795 pixels per mm; the test line's 61 pixels are 1.614 deg).
// Square: 1.667, 1.720, 1.587 deg, errors 0.053, 0.106, -0.027. Circle: 55 with its
// angle (1.481, error -0.133), 57 on a screen of unknown size, and one broken off.
TEST(StatsSummary, DegreesFromTheRowsWithAngles) {
  const stats::TrialsRead read = stats::read_trials(file("stats_record_v4.csv"));
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.rows.size(), 6u);
  const stats::Summary summary = stats::summarize(read.rows);
  ASSERT_EQ(summary.observers.size(), 2u);
  const stats::ObserverCell& circle = summary.observers[0];
  const stats::ObserverCell& square = summary.observers[1];
  ASSERT_EQ(stats::kUnits[2].name, "deg");
  EXPECT_EQ(circle.all.trials, 2u);
  EXPECT_NEAR(*circle.all.constant_error[0].mean, -4.0, 1e-12);
  EXPECT_NEAR(*circle.all.constant_error[2].mean, -0.133, 1e-12);
  EXPECT_FALSE(circle.all.constant_error[2].sd);
  EXPECT_EQ(circle.unfinished, 1u);
  EXPECT_NEAR(*square.all.constant_error[2].mean, 0.044, 1e-12);
  // Deviations 0.009, 0.062, -0.071 from 0.044.
  EXPECT_NEAR(*square.all.constant_error[2].sd, std::sqrt((0.009 * 0.009 + 0.062 * 0.062 + 0.071 * 0.071) / 2), 1e-12);
  EXPECT_NEAR(*square.descending.constant_error[2].mean, 0.106, 1e-12);
}
