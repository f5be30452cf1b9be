// SPDX-License-Identifier: MIT
// Plans of trials without a window: the plan file as spreadsheets save it and every way
// it can be wrong, the order of the trials drawn from a seed, and where a broken-off run
// goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "digest/sha256.h"
#include "plan/load_plan.h"
#include "plan/pcg32.h"
#include "plan/plan_file.h"
#include "plan/resume.h"
#include "plan/trial_order.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace plan {
// Google Test finds this overload by argument-dependent lookup because it sits in namespace plan
// beside Condition, so a failed comparison prints the fields by name. An empty start_length or
// repetitions prints as "-".
void PrintTo(const Condition& c, std::ostream* out) {
  *out << "{#" << c.number << " line " << c.line << " shape " << c.shape << " size " << c.figure_size
       << " test " << c.test_length << " start " << (c.start_length ? std::to_string(*c.start_length) : "-")
       << " reps " << (c.repetitions ? std::to_string(*c.repetitions) : "-") << "}";
}
// Only position, condition, repetition and start length are printed. The other fields still take
// part in EXPECT_EQ on whole trials but will not show in the failure text.
void PrintTo(const PlannedTrial& t, std::ostream* out) {
  *out << "{#" << t.position << " condition " << t.condition << " repetition " << t.repetition << " start "
       << t.start_length << "}";
}
}  // namespace plan

namespace {

using plan::Condition;
using plan::Order;
using plan::PlannedTrial;
using plan::RunSettings;
using plan::StartFrom;
using stimulus::kCircle;
using stimulus::kSquare;

constexpr std::string_view kHead = "shape,figure_size,test_length\n";

// One row of the table below. An empty message means the text must parse and equal conditions; a
// non-empty message means parsing must fail with exactly that text.
struct PlanCase {
  const char* what;
  std::string text;
  // The fields run in the order number, line, shape, figure_size, test_length, start_length,
  // repetitions, and {} leaves an optional field empty.
  std::vector<Condition> conditions;  // when the plan is good
  std::string message;                // when it is not
};

// Concatenates text the given number of times; zero or fewer gives an empty string. "あ" is three
// UTF-8 bytes, so repeated("あ", 20) is a 60-byte cell.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PlanFile, ReadsWhatSpreadsheetsSaveAndNamesWhereAPlanIsWrong) {
  // Shared middle of the figure_size and test_length range messages. The value is echoed as typed,
  // so 99999999999 appears whole even though it does not fit in 32 bits.
  const std::string nowhere = ": must be from 1 to 400, not ";
  const PlanCase cases[] = {
      {"plain",
       std::string(kHead) + "square,80,60\ncircle,40,60\n",
       {{1, 2, kSquare, 80, 60, {}, {}}, {2, 3, kCircle, 40, 60, {}, {}}},
       ""},
      {"byte-order mark, CRLF, Japanese names, columns in any order, empty optional cells, "
       "a spreadsheet's empty row, no line end at the end",
       "\xEF\xBB\xBFtest_length,shape,figure_size,start_length,repetitions\r\n60,正方形,20,,3\r\n"
       "60,円,140,100,\r\n,,,,\r\n60,円,20,0,100",
       {{1, 2, kSquare, 20, 60, {}, 3}, {2, 3, kCircle, 140, 60, 100, {}}, {3, 5, kCircle, 20, 60, 0, 100}},
       ""},
      {"quoted fields, doubled quotes, blanks around values, a header cell with no name",
       "\"shape\",\"figure_size\",test_length,\n\" circle \",\" 80\",+060,\"\"\n",
       {{1, 2, kCircle, 80, 60, {}, {}}},
       ""},
      {"old Mac line ends, blank lines, the ends of the ranges",
       "\r" + std::string("shape,figure_size,test_length\r") + "square,1,400\r\r\rcircle,400,1\r",
       {{1, 3, kSquare, 1, 400, {}, {}}, {2, 6, kCircle, 400, 1, {}, {}}},
       ""},
      {"a quoted cell over two lines",
       std::string(kHead) + "\"square\r\n\",\"80\",60\r\ncircle,80,60\r\n",
       {{1, 2, kSquare, 80, 60, {}, {}}, {2, 4, kCircle, 80, 60, {}, {}}},
       ""},
      {"empty", "", {}, "design.csv: the file is empty"},
      {"blank lines after a byte-order mark", "\xEF\xBB\xBF\r\n , \r\n", {}, "design.csv: the file is empty"},
      {"no rows",
       std::string(kHead) + ",,\n",
       {},
       "design.csv, line 1: no rows of conditions under the header"},
      {"unknown column",
       "shape,size,test_length\nsquare,80,60\n",
       {},
       "design.csv, line 1, column 2: unknown column 'size' (a plan has the columns shape, figure_size, "
       "test_length, start_length and repetitions)"},
      {"semicolons for commas",
       "shape;figure_size;test_length\nsquare;80;60\n",
       {},
       "design.csv, line 1, column 1: unknown column 'shape;figure_size;test_length' (a plan's columns are "
       "separated by commas)"},
      {"missing column",
       "shape,figure_size\nsquare,80\n",
       {},
       "design.csv, line 1: no column 'test_length' (a plan needs shape, figure_size and test_length)"},
      {"repeated column",
       "shape,figure_size,test_length,shape\nsquare,80,60,circle\n",
       {},
       "design.csv, line 1, column 4: a second column 'shape' (the first is column 1)"},
      {"unknown shape",
       std::string(kHead) + "square,80,60\ntriangle,80,60\n",
       {},
       "design.csv, line 3, column 1 (shape): unknown shape 'triangle' (a plan knows square, circle, 正方形 "
       "and 円)"},
      {"empty cell",
       std::string(kHead) + "square,,60\n",
       {},
       "design.csv, line 2, column 2 (figure_size): no value"},
      {"short row",
       std::string(kHead) + "square,80\n",
       {},
       "design.csv, line 2, column 3 (test_length): no value"},
      {"value under no column",
       std::string(kHead) + "square,80,60,x\n",
       {},
       "design.csv, line 2, column 4: 'x' stands under no column name"},
      {"decimal point",
       std::string(kHead) + "square,6.5,60\n",
       {},
       "design.csv, line 2, column 2 (figure_size): '6.5' is not a whole number"},
      {"hexadecimal, which a box reads but no spreadsheet writes",
       std::string(kHead) + "square,$3C,60\n",
       {},
       "design.csv, line 2, column 2 (figure_size): '$3C' is not a whole number"},
      {"full-width digits",
       std::string(kHead) + "square,80,６０\n",
       {},
       "design.csv, line 2, column 3 (test_length): '６０' is not a whole number: it holds full-width digits "
       "(全角); type it in half-width characters (半角): 60"},
      {"a full-width space after the number",
       "shape,figure_size,test_length,start_length\nsquare,１２０　,60,－５\n",
       {},
       "design.csv, line 2, column 2 (figure_size): '１２０　' is not a whole number: it holds full-width digits "
       "and spaces (全角); type it in half-width characters (半角): 120"},
      {"full-width digits out of range, and a full-width sign",
       "shape,figure_size,test_length,start_length\nsquare,80,60,－５\n",
       {},
       "design.csv, line 2, column 4 (start_length): '－５' is not a whole number: it holds full-width signs "
       "and digits (全角)"},
      {"a long text is cut on a character boundary",
       std::string(kHead) + "square," + repeated("あ", 20) + ",60\n",
       {},
       "design.csv, line 2, column 2 (figure_size): '" + repeated("あ", 13) + "...' is not a whole number"},
      {"size 0",
       std::string(kHead) + "square,0,60\n",
       {},
       "design.csv, line 2, column 2 (figure_size)" + nowhere + "0"},
      {"test length 401",
       std::string(kHead) + "square,80,401\n",
       {},
       "design.csv, line 2, column 3 (test_length)" + nowhere + "401"},
      {"beyond 32 bits",
       std::string(kHead) + "square,80,99999999999\n",
       {},
       "design.csv, line 2, column 3 (test_length)" + nowhere + "99999999999"},
      {"negative start",
       "shape,figure_size,test_length,start_length\nsquare,80,60,-1\n",
       {},
       "design.csv, line 2, column 4 (start_length): must be from 0 to 400, not -1"},
      {"no repetitions",
       "shape,figure_size,test_length,repetitions\nsquare,80,60,0\n",
       {},
       "design.csv, line 2, column 4 (repetitions): must be from 1 to 100, not 0"},
      {"too many repetitions",
       "shape,figure_size,test_length,repetitions\nsquare,80,60,101\n",
       {},
       "design.csv, line 2, column 4 (repetitions): must be from 1 to 100, not 101"},
      {"Shift_JIS export",
       std::string(kHead) + "\x90\xB3\x95\xFB\x8C\x60,80,60\r\n",
       {},
       "design.csv, line 2, column 1: not UTF-8 text (a spreadsheet's Shift_JIS export?): save it as \"CSV "
       "UTF-8\""},
      {"an Excel workbook",
       std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml\x90\xB3",
       {},
       "design.csv: the file is an Excel workbook, not CSV: save it as \"CSV UTF-8\""},
      {"an old Excel workbook",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10),
       {},
       "design.csv: the file is an Excel workbook, not CSV: save it as \"CSV UTF-8\""},
      {"an OpenDocument spreadsheet",
       std::string("PK\x03\x04", 4) + std::string(26, '\0') + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet",
       {},
       "design.csv: the file is an OpenDocument spreadsheet, not CSV: save it as \"Text CSV\" with the character "
       "set UTF-8"},
      {"UTF-16 export",
       "\xFF\xFEs\0h\0a\0p\0e\0",
       {},
       "design.csv, line 1: the file is UTF-16 text, not UTF-8: save it as \"CSV UTF-8\""},
      {"quote never closed",
       std::string(kHead) + "square,80,60\n\"circle,80,60\n",
       {},
       "design.csv, line 3, column 1: the quote that opens this field is never closed"},
      {"text after a closing quote",
       std::string(kHead) + "square,\"80\"0,60\n",
       {},
       "design.csv, line 2, column 2: text after the closing quote of a quoted field"},
  };
  // SCOPED_TRACE adds the case's description to every failure inside the loop body, so a failure
  // names its case.
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Checked carries either a value or a problem text, and "design.csv" is the name the messages
    // begin with.
    const plan::Checked<std::vector<Condition>> read = plan::parse_conditions(c.text, "design.csv");
    EXPECT_EQ(read.problem, c.message);
    // Ties the two outcomes together. A result that has both a value and a problem, or neither,
    // fails here even when the problem text happens to match.
    EXPECT_EQ(read.value.has_value(), c.message.empty());
    // Conditions are compared only when parsing succeeded, so an empty optional is never
    // dereferenced.
    if (read.value) {
      EXPECT_EQ(*read.value, c.conditions);
    }
  }
}

// TempFolder supplies at(), which gives a path inside a scratch folder, and dir_, the folder
// itself. Both are protected members the tests use directly.
class PlanLoad : public ::testing::Test, protected test_support::TempFolder {};

// at() gives a full path, yet file_name keeps only "design.csv". The hash covers the raw bytes,
// while conditions are parsed after the byte-order mark and CRLF are handled.
TEST_F(PlanLoad, NamesThePlanByItsFileNameAndTheHashOfItsBytes) {
  const std::string bytes = "\xEF\xBB\xBFshape,figure_size,test_length\r\n円,80,60\r\n";
  test_support::write_text(at("design.csv"), bytes);
  // value() throws std::bad_optional_access if loading failed. Google Test reports that as a
  // failure of this test rather than crashing the run.
  const plan::Plan loaded = plan::load_plan(at("design.csv")).value.value();
  EXPECT_EQ(loaded.file_name, "design.csv");
  EXPECT_EQ(loaded.sha256, digest::sha256_hex(bytes));  // of the bytes, byte-order mark and all
  EXPECT_EQ(loaded.conditions, (std::vector<Condition>{{1, 2, kCircle, 80, 60, {}, {}}}));
}

// A spreadsheet or an editor that saves the plan again may change its line ends and its
// byte-order mark and nothing else: the rows of the file as it was are still this plan's.
TEST_F(PlanLoad, KnowsItsTextInOtherLineEndsAndByteOrderMark) {
  // The quoted "square" must come through unchanged in every form: the forms differ only in line
  // ends and the byte-order mark.
  const std::string text = "shape,figure_size,test_length\n円,80,60\n\"square\",40,60\n";
  // Swaps each "\n" for line_end and copies every other byte unchanged. Only line ends differ
  // between the results.
  const auto replaced = [&text](std::string_view line_end) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string(line_end) : std::string(1, c);
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // A TextForm is a line-end name plus whether a byte-order mark leads the file. describe() turns
  // it into the trace label.
  const std::vector<std::pair<std::string, plan::TextForm>> forms = {
      {text, {"LF", false}},
      {bom + replaced("\r\n"), {"CRLF", true}},
      {replaced("\r\n"), {"CRLF", false}},
      {bom + text, {"LF", true}},
      {replaced("\r"), {"CR", false}},
  };
  // Each pass overwrites the same file, so every load sees only the bytes of that pass's form.
  for (const auto& [bytes, form] : forms) {
    SCOPED_TRACE(plan::describe(form));
    test_support::write_text(at("design.csv"), bytes);
    const plan::Plan loaded = plan::load_plan(at("design.csv")).value.value();
    // The form is detected from the bytes actually read, not taken from the file name.
    EXPECT_EQ(loaded.form, form);
    // Five other forms are expected whichever form was loaded, so the count does not depend on the
    // loaded form.
    EXPECT_EQ(loaded.other_forms.size(), 5u);
    for (const auto& [other_bytes, other_form] : forms) {
      // Hashes each form's bytes the same way load_plan hashes the file, so these digests are what
      // a record row made from that form would carry.
      const std::string digest = digest::sha256_hex(other_bytes);
      EXPECT_TRUE(loaded.same_text(digest)) << plan::describe(other_form);
      const plan::FormDigest* other = loaded.other_form(digest);
      // other_form answers nullptr for the digest of the loaded bytes themselves, while same_text
      // still accepts that digest.
      if (other_form == form) {
        EXPECT_EQ(other, nullptr);
      } else {
        ASSERT_NE(other, nullptr) << plan::describe(other_form);
        EXPECT_EQ(other->form, other_form);
      }
    }
    // An edit is another text in every form.
    EXPECT_FALSE(loaded.same_text(digest::sha256_hex("shape,figure_size,test_length\n円,80,60\n")));
    EXPECT_FALSE(loaded.same_text(digest::sha256_hex(text + "\n")));
  }
}

TEST_F(PlanLoad, RefusesWhatCannotBeAPlan) {
  // The header plus kMostPlanBytes newline bytes exceeds the limit by the header's length. It is
  // refused for size, not as a file with no rows, so the size check comes before parsing.
  test_support::write_text(at("huge.csv"), std::string(kHead) + std::string(plan::kMostPlanBytes, '\n'));
  // The message is the path followed by the system's error text.
  const std::pair<std::string, std::string> cases[] = {
      {at("missing.csv"), at("missing.csv") + ": cannot read it: No such file or directory"},
      {dir_, dir_ + ": cannot read it: Is a directory"},
      {at("huge.csv"), at("huge.csv") + ": larger than 1 MiB, which no plan is"},
  };
  for (const auto& [path, message] : cases) {
    const plan::Checked<plan::Plan> loaded = plan::load_plan(path);
    // Each of these paths must be refused outright, with no partial plan returned.
    EXPECT_FALSE(loaded.value) << path << " accepted";
    EXPECT_EQ(loaded.problem, message);
  }
}

// The test vectors of FIPS 180-2.
TEST(PlanIdentity, IsTheSha256OfTheBytes) {
  // The digest is written as 64 lower-case hexadecimal characters.
  EXPECT_EQ(digest::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digest::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(WholeNumber, ReadsTheRepetitionsOption) {
  // Blanks around the digits are trimmed. The range 1 to 100 both checks the value and goes into
  // the message.
  EXPECT_EQ(plan::read_whole_number(" 12 ", plan::kRepetitionsRange).value, 12);
  EXPECT_EQ(plan::read_whole_number("-3", plan::kRepetitionsRange).problem, "must be from 1 to 100, not -3");
  // A sign with no digits after it is reported as not a whole number rather than as out of range.
  EXPECT_EQ(plan::read_whole_number("+", plan::kRepetitionsRange).problem, "'+' is not a whole number");
}

// The published first outputs of pcg32 seeded with 42 on stream 54 (pcg32-demo).
TEST(Pcg32, GivesThePublishedNumbers) {
  // The first argument is the seed and the second the stream, and next() advances the state once
  // per call.
  plan::Pcg32 random(42, 54);
  for (std::uint32_t expected :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu}) {
    EXPECT_EQ(random.next(), expected);
  }
}

// Traced step by step: {0,1,2,3} keeps place 3, becoming {0,1,2,3}; swapping places 2 and 0 gives
// {2,1,0,3}; swapping places 1 and 0 gives {1,2,0,3}. Each place i trades with a draw below i+1.
TEST(Pcg32, ShufflesWithUnbiasedDraws) {
  // From the numbers above: the last place keeps its item (0xa15c02b7 % 4 = 3), the
  // third takes the first's (0x7b47f409 % 3 = 0), the second the first's (0xba1d3330 % 2 = 0).
  std::array<int, 4> items = {0, 1, 2, 3};
  plan::Pcg32 reference(42, 54);
  plan::shuffle(std::span<int>(items), reference);
  EXPECT_EQ(items, (std::array<int, 4>{1, 2, 0, 3}));

  // Taken modulo the bound alone, draws below 2^30 would come half the time, not a third.
  plan::Pcg32 random(1, 0);
  int low = 0;
  for (int i = 0; i < 30000; ++i) low += random.below(0xC0000000u) < 0x40000000u;
  EXPECT_NEAR(low / 30000.0, 1 / 3.0, 0.02);

  // Every order of three items equally often (a swap with any item, not only the
  // earlier ones, gives some orders 4/27 of the time and others 5/27).
  std::map<std::array<int, 3>, int> orders;
  // The same generator continues from the loop above. Each of the six orders expects 10000 hits
  // with a standard deviation near 91, so 500 allows about five and a half.
  for (int i = 0; i < 60000; ++i) {
    std::array<int, 3> three = {0, 1, 2};
    plan::shuffle(std::span<int>(three), random);
    ++orders[three];
  }
  // All six permutations must occur, so no order of three is out of the shuffle's reach.
  EXPECT_EQ(orders.size(), 6u);
  for (const auto& [order, count] : orders) EXPECT_NEAR(count, 10000, 500);
}

plan::Plan classic_plan() {
  // The hash is a fixed text that no check here recomputes from bytes.
  plan::Plan p{"design.csv", "ab12", {}};
  for (std::int32_t shape : {kSquare, kCircle}) {
    for (int size = 20; size <= 140; size += 20) {
      const int number = static_cast<int>(p.conditions.size()) + 1;
      p.conditions.push_back({number, number + 1, shape, size, 60, {}, {}});
    }
  }
  return p;
}

using Key = std::tuple<int, int, std::int32_t>;  // condition, repetition, start length
std::vector<Key> keys(const std::vector<PlannedTrial>& trials) {
  std::vector<Key> out;
  for (const PlannedTrial& t : trials) out.emplace_back(t.condition, t.repetition, t.start_length);
  return out;
}

// With settings {seed 7, sequential, 2} and starts {25, 175}, traced: condition 1 gives both
// starts; condition 2 gives one trial from its own start 100 and runs 3 repetitions; condition 3
// stops after 1. Repetition 1 holds five trials, repetition 2 three, and repetition 3 only
// condition 2, nine in all. A row's repetitions replace the run's.
TEST(TrialOrder, SequentialKeepsTheFileOrderRepetitionByRepetition) {
  const plan::Plan p{
      "design.csv",
      "ab12",
      {{1, 2, kSquare, 20, 60, {}, {}}, {2, 3, kCircle, 40, 70, 100, 3}, {3, 5, kSquare, 80, 60, {}, 1}}};
  // RunSettings are {seed, order, repetitions}. The last argument lists the start lengths used for
  // rows that give none.
  const std::vector<PlannedTrial> trials = plan::plan_trials(p, {7, Order::sequential, 2}, {25, 175}).value.value();
  const std::vector<Key> expected = {{1, 1, 25}, {1, 1, 175}, {2, 1, 100}, {3, 1, 25}, {3, 1, 175},
                                     {1, 2, 25}, {1, 2, 175}, {2, 2, 100}, {2, 3, 100}};
  EXPECT_EQ(keys(trials), expected);
  for (std::size_t i = 0; i < trials.size(); ++i) {
    const PlannedTrial& t = trials[i];
    // Condition numbers count from 1, so number − 1 indexes conditions.
    const Condition& c = p.conditions[static_cast<std::size_t>(t.condition) - 1];
    EXPECT_EQ(t.position, static_cast<int>(i) + 1);
    EXPECT_EQ(std::tie(t.line, t.shape, t.figure_size, t.test_length),
              std::tie(c.line, c.shape, c.figure_size, c.test_length));
    // plan_row when the row has its own start length; otherwise first_box for 25 and second_box
    // for 175, the first and second entries of the start list.
    EXPECT_EQ(t.start_from, c.start_length         ? StartFrom::plan_row
                            : t.start_length == 25 ? StartFrom::first_box
                                                   : StartFrom::second_box);
  }
}

TEST(TrialOrder, TheSeedDrawsEachRepetitionsOrderAndOnlyThat) {
  const plan::Plan p = classic_plan();
  // Even with an empty start list each condition yields two trials per repetition: 14 × 2 × 2 =
  // 56.
  const std::vector<PlannedTrial> sequential = plan::plan_trials(p, {0, Order::sequential, 2}, {}).value.value();
  ASSERT_EQ(sequential.size(), 56u);
  std::set<std::vector<Key>> orders;
  // The seeds include both 0 and the largest 32-bit value.
  for (std::uint32_t seed : {0u, 1u, 2u, 3u, 42u, 4294967295u}) {
    SCOPED_TRACE(seed);
    const std::vector<PlannedTrial> trials = plan::plan_trials(p, {seed, Order::random, 2}, {}).value.value();
    // A second call with the same settings must return identical trials, so the order depends on
    // the seed alone.
    EXPECT_EQ(trials, plan::plan_trials(p, {seed, Order::random, 2}, {}).value);
    orders.insert(keys(trials));
    // The first 28 trials are repetition 1, each condition from each start once.
    for (std::size_t half = 0; half < 2; ++half) {
      const auto from = trials.begin() + static_cast<std::ptrdiff_t>(half * 28);
      std::vector<PlannedTrial> block(from, from + 28);
      std::vector<PlannedTrial> planned(sequential.begin() + static_cast<std::ptrdiff_t>(half * 28),
                                        sequential.begin() + static_cast<std::ptrdiff_t>(half * 28 + 28));
      std::sort(block.begin(), block.end(), [](const PlannedTrial& a, const PlannedTrial& b) {
        return std::tie(a.condition, a.start_length) < std::tie(b.condition, b.start_length);
      });
      for (std::size_t i = 0; i < 28; ++i) block[i].position = planned[i].position;
      EXPECT_EQ(block, planned);
    }
  }
  // Six seeds must give six different orders.
  EXPECT_EQ(orders.size(), 6u) << "two seeds gave the same order";
  // No seed may reproduce the sequential file order.
  EXPECT_EQ(orders.count(keys(sequential)), 0u);
}

TEST(TrialOrder, RefusesARunOfMoreTrialsThanAPlanMayHave) {
  plan::Plan p{"design.csv", "ab12", {}};
  // 50 conditions × 2 starts × 100 repetitions is exactly kMostTrials, which is accepted.
  for (int i = 1; i <= 50; ++i) p.conditions.push_back({i, i + 1, kSquare, 80, 60, {}, {}});
  EXPECT_EQ(plan::plan_trials(p, {1, Order::random, 100}, {}).value.value().size(), plan::kMostTrials);
  // This row gives a single trial from its own start length with one repetition, bringing the
  // total to 10001.
  p.conditions.push_back({51, 52, kSquare, 80, 60, 30, 1});
  const plan::Checked<std::vector<PlannedTrial>> refused = plan::plan_trials(p, {1, Order::random, 100}, {});
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.problem, "design.csv: 10001 trials, more than the 10000 a plan may have");
}

// missing holds 0-based indexes into the run's trials, so {2, 3} means positions 3 and 4 have no
// row. seed is the run a successful resume must pick.
struct ResumeCase {
  const char* what;
  std::vector<plan::RecordedTrial> rows;
  plan::ResumeRequest request;
  std::vector<std::size_t> missing;  // when it resumes
  std::string refusal;               // when it does not
  std::uint32_t seed = 7;            // of the run it resumes
};

// The fifth member lists another form of the same text with its digest, so rows carrying
// "ab12crlf" count as rows of this plan. Each run here has 2 conditions × 2 starts × 1 repetition
// = 4 trials.
TEST(Resume, GoesOnWithTheFirstPlannedTrialWithoutARowOrSaysWhyNot) {
  // Saved again with CRLF line ends, the plan's bytes had the SHA-256 "ab12crlf".
  const plan::Plan p{"design.csv",
                     "ab12",
                     {{1, 2, kSquare, 20, 60, {}, {}}, {2, 3, kCircle, 40, 60, {}, {}}},
                     {},
                     {{{"CRLF", false}, "ab12crlf"}}};
  const RunSettings run7{7, Order::random, 1};
  const RunSettings run9{9, Order::random, 1};
  // Builds a row of design.csv. The five-field form counts as a recorded trial, unlike the
  // explicit false in the second case.
  const auto row = [](std::string observer, std::string sha, RunSettings run, int position) {
    return plan::RecordedTrial{std::move(observer), "design.csv", std::move(sha), run, position};
  };
  // A row with no plan name or hash, at position 0, which must be ignored rather than counted or
  // refused.
  const plan::RecordedTrial no_plan{"P01", "", "", {}, 0};
  const std::string of = "plan design.csv for observer 'P01'";
  // A request holds observer, seed, order and repetitions, and {} leaves a setting to the record.
  // In "of two runs", run 7 holds positions 1, 2, 4 and 3 under the CRLF digest, so it is finished
  // and seed 9 is chosen with missing {1, 2, 3}. In the changed-ID case, '01' is not offered,
  // because its row has hash ef56, another text of the file.
  const ResumeCase cases[] = {
      {"after two trials, among rows without a plan and of another observer",
       {no_plan, row("P01", "ab12", run7, 1), row("P02", "ab12", run7, 3), row("P01", "ab12", run7, 2)},
       {"P01", {}, {}, {}},
       {2, 3},
       ""},
      {"a trial the closing window ended",
       {row("P01", "ab12", run7, 1), plan::RecordedTrial{"P01", "design.csv", "ab12", run7, 2, false}},
       {"P01", {}, {}, {}},
       {1, 2, 3},
       ""},
      {"a trial between two with rows",
       {row("P01", "ab12", run7, 1), row("P01", "ab12", run7, 3)},
       {"P01", 7, Order::random, 1},
       {1, 3},
       ""},
      {"the run that the seed names",
       {row("P01", "ab12", run7, 1), row("P01", "ab12", run9, 2)},
       {"P01", 9, {}, {}},
       {0, 2, 3},
       "",
       9},
      {"rows of the same text saved with other line ends",
       {row("P01", "ab12crlf", run7, 1), row("P01", "ab12", run7, 2)},
       {"P01", {}, {}, {}},
       {2, 3},
       ""},
      {"of two runs, the one not finished",
       {row("P01", "ab12", run7, 1), row("P01", "ab12", run7, 2), row("P01", "ab12", run9, 1),
        row("P01", "ab12crlf", run7, 3), row("P01", "ab12", run7, 4)},
       {"P01", {}, {}, {}},
       {1, 2, 3},
       "",
       9},
      {"no rows of this observer",
       {no_plan, row("P02", "ab12", run7, 1)},
       {"P01", {}, {}, {}},
       {},
       "the record holds no rows of " + of +
           ", only for observer 'P02': to go on with a run, give --observer as the record has it; start without "
           "--resume only for a new observer"},
      {"an ID that a spreadsheet or a slip changed",
       {row("001", "ab12", run7, 1), row("P01", "ab12", run7, 1), row("p 01", "ab12crlf", run7, 2),
        row("01", "ef56", run7, 1)},
       {"1", {}, {}, {}},
       {},
       "the record holds no rows of plan design.csv for observer '1', only for observers '001' (the same but "
       "for leading zeros), 'P01' and 'p 01': to go on with a run, give --observer as the record has it; start "
       "without --resume only for a new observer"},
      {"an ID typed in lower case with a blank",
       {row("P01", "ab12", run7, 1)},
       {"p01 ", {}, {}, {}},
       {},
       "the record holds no rows of plan design.csv for observer 'p01 ', only for observer 'P01' (the same but "
       "for blanks and upper and lower case): to go on with a run, give --observer as the record has it; start "
       "without --resume only for a new observer"},
      {"rows of other plans only",
       {plan::RecordedTrial{"P01", "other.csv", "ef56", run7, 1},
        plan::RecordedTrial{"P01", "third.csv", "ef57", run7, 1},
        plan::RecordedTrial{"P01", "other.csv", "ef56", run7, 2}},
       {"P01", {}, {}, {}},
       {},
       "the record holds no rows of " + of +
           ", only of plan other.csv and third.csv: start without --resume"},
      {"the plan file changed since",
       {row("P01", "cd34", run7, 1)},
       {"P01", {}, {}, {}},
       {},
       "the record's rows of " + of +
           " were made from other contents of that file: resume with the file as it was then, or start a new "
           "record"},
      {"another seed",
       {row("P01", "ab12", run7, 1)},
       {"P01", 8, {}, {}},
       {},
       "the record's rows of " + of +
           " were made with seed 7, order random, repetitions 1, not as the options say: leave out the "
           "options that differ"},
      {"another order",
       {row("P01", "ab12", run7, 1)},
       {"P01", {}, Order::sequential, {}},
       {},
       "the record's rows of " + of +
           " were made with seed 7, order random, repetitions 1, not as the options say: leave out the "
           "options that differ"},
      {"two runs",
       {row("P01", "ab12", run7, 1), row("P01", "ab12", run9, 1)},
       {"P01", {}, {}, {}},
       {},
       "the record holds 2 unfinished runs of " + of +
           " (seed 7, order random, repetitions 1: 1 of 4 trials recorded; seed 9, order random, repetitions 1: "
           "1 of 4 trials recorded): choose one with --seed, --order or --repetitions"},
      {"all done",
       {row("P01", "ab12", run7, 4), row("P01", "ab12", run7, 2), row("P01", "ab12", run7, 1),
        row("P01", "ab12", run7, 3)},
       {"P01", {}, {}, {}},
       {},
       "all 4 trials of " + of + " are recorded already: nothing to resume"},
      {"a trial the run does not have",
       {row("P01", "ab12", run7, 5)},
       {"P01", {}, {}, {}},
       {},
       "the record has a row of " + of + " at trial 5, but the run has 4 trials: the record was changed"},
      {"repetitions no run has",
       {row("P01", "ab12", {7, Order::random, 0}, 1)},
       {"P01", {}, {}, {}},
       {},
       "the record's rows of " + of +
           " were made with seed 7, order random, repetitions 0, which no run of this plan can have: the "
           "record was changed"},
  };
  // Every case uses the same plan and passes the rows as the record's contents.
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const plan::ResumeResult result = plan::resume(p, {}, c.request, c.rows);
    EXPECT_EQ(result.refusal, c.refusal);
    // A refusal must come with no resumption, and the remaining checks are skipped for it.
    if (!c.refusal.empty()) {
      EXPECT_FALSE(result.resumption);
      continue;
    }
    ASSERT_TRUE(result.resumption);
    // Every resuming case is a random run with one repetition, and only the seed differs.
    const RunSettings run{c.seed, Order::random, 1};
    EXPECT_EQ(result.resumption->run, run);
    // The resumed trials equal a fresh plan_trials of that run, so the order is drawn again from
    // the seed and matches the run that was broken off.
    EXPECT_EQ(result.resumption->trials, plan::plan_trials(p, run, {}).value);
    EXPECT_EQ(result.resumption->missing, c.missing);
    // recorded counts trials that have a row. Four trials less the missing ones gives 2 in the
    // first case and 1 in the second.
    EXPECT_EQ(result.resumption->recorded, 4 - c.missing.size());
  }
}

// A start without --resume while the observer has a run of the plan that is not finished
// would begin a second run beside it: refused, naming the run and --resume.
TEST(NewRun, IsRefusedWhileTheObserverHasAnUnfinishedRunOfThePlan) {
  // The plan is the same as above, but the other form of its text has a byte-order mark and CRLF.
  const plan::Plan p{"design.csv",
                     "ab12",
                     {{1, 2, kSquare, 20, 60, {}, {}}, {2, 3, kCircle, 40, 60, {}, {}}},
                     {},
                     {{{"CRLF", true}, "ab12crlf"}}};
  const RunSettings run7{7, Order::random, 1};
  const RunSettings run9{9, Order::random, 1};
  // finished is explicit here so that the broken-off case can pass false.
  const auto row = [](std::string observer, std::string sha, RunSettings run, int position, bool finished = true) {
    return plan::RecordedTrial{std::move(observer), "design.csv", std::move(sha), run, position, finished};
  };
  // Rows for positions 1 to 4, which completes a run of this plan for the given observer and
  // settings.
  const auto all_four = [&row](std::string observer, RunSettings run) {
    std::vector<plan::RecordedTrial> rows;
    for (int position = 1; position <= 4; ++position) rows.push_back(row(observer, "ab12", run, position));
    return rows;
  };
  const std::string resume_it = "): add --resume to go on with it, or give another file to --log for a new run";
  // An empty refusal means a new run with seed 9 for 'P01' may start. In the second unfinished
  // case the two rows at position 1 count once, giving 2 of 4. A run with only broken-off rows is
  // still unfinished, at 0 of 4.
  const struct {
    const char* what;
    std::vector<plan::RecordedTrial> rows;
    std::string refusal;
  } cases[] = {
      {"a record without rows", {}, ""},
      {"an unfinished run", {row("P01", "ab12", run7, 2)},
       "observer 'P01' has an unfinished run of plan design.csv in the record (seed 7, order random, "
       "repetitions 1: 1 of 4 trials recorded" + resume_it},
      {"an unfinished run of the file with other line ends and byte-order mark",
       {row("P01", "ab12crlf", run7, 1), row("P01", "ab12crlf", run7, 1), row("P01", "ab12", run7, 3)},
       "observer 'P01' has an unfinished run of plan design.csv in the record (seed 7, order random, "
       "repetitions 1: 2 of 4 trials recorded" + resume_it},
      {"trials broken off only", {row("P01", "ab12", run7, 1, false)},
       "observer 'P01' has an unfinished run of plan design.csv in the record (seed 7, order random, "
       "repetitions 1: 0 of 4 trials recorded" + resume_it},
      {"two unfinished runs", {row("P01", "ab12", run7, 1), row("P01", "ab12", {3, Order::sequential, 2}, 8)},
       "observer 'P01' has 2 unfinished runs of plan design.csv in the record (seed 7, order random, "
       "repetitions 1: 1 of 4 trials recorded; seed 3, order sequential, repetitions 2: 1 of 8 trials "
       "recorded): add --resume and --seed to go on with one, or give another file to --log for a new run"},
      {"a finished run", all_four("P01", run7), ""},
      {"a finished run with the very settings of the new one", all_four("P01", run9),
       "the record holds a run of plan design.csv for observer 'P01' with seed 9, order random, repetitions 1 "
       "already: give another --seed for another run"},
      {"another observer's unfinished run, another plan's, and a record changed by hand",
       {row("P02", "ab12", run7, 1), row("P01", "cd34", run7, 1), row("P01", "ab12", {7, Order::random, 0}, 1)},
       ""},
  };
  // The new run is always observer 'P01' with seed 9, random order, 1 repetition. A finished run
  // with seed 7 therefore does not block it, but a finished run with seed 9 does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plan::new_run_refusal(p, {}, "P01", run9, c.rows), c.refusal);
  }
}

}  // namespace
