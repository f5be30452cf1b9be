// SPDX-License-Identifier: MIT
// --list: the order of a plan's run, pinned for two plans and two seeds. The expected
// lists are written out here, worked out apart from the program (PCG32 as published,
// stream 0, Fisher-Yates from the last item down, each repetition on its own), so that
// another generator, stream or shuffle fails here before it changes a run's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "record/trial_row.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace {

// The README's classic design, and one with a start length and repetitions of its own.
constexpr char kClassic[] =
    "shape,figure_size,test_length\n"
    "square,20,60\nsquare,40,60\nsquare,60,60\nsquare,80,60\nsquare,100,60\nsquare,120,60\nsquare,140,60\n"
    "circle,20,60\ncircle,40,60\ncircle,60,60\ncircle,80,60\ncircle,100,60\ncircle,120,60\ncircle,140,60\n";
// Empty start_length and repetitions fields take the defaults: one repetition and two starts, 30
// (Edit4) and 150 (Edit13). Row 2 gives its own start, listed with start_box plan, and three
// repetitions. So the run has 2 + 3 + 2 × 2 = 9 trials. The third row's shape is spelled
// differently in the plan but is listed as square.
constexpr char kMixed[] =
    "shape,figure_size,test_length,start_length,repetitions\n"
    "square,40,60,,\n"
    "circle,100,80,45,3\n"
    "正方形,140,60,,2\n";

// One case: a plan file name inside the test's folder, the options added after --list, and the
// exact standard output expected.
struct Listed {
  std::string plan;
  std::vector<std::string> args;
  std::string list;
};

// The classic plan lists 14 conditions × 2 starts = 28 trials. The mixed plan shows each
// repetition shuffled on its own: repetition 2 holds only conditions 2 and 3, and repetition 3
// only condition 2. With --order sequential, conditions come in plan order, each with 30 before
// 150, and the seed is still printed.
const Listed kLists[] = {
    {"classic.csv", {"--seed", "1"},
     R"(plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed
1,1,11,circle,80,60,150,Edit13,1
2,1,11,circle,80,60,30,Edit4,1
3,1,9,circle,40,60,30,Edit4,1
4,1,2,square,40,60,30,Edit4,1
5,1,5,square,100,60,150,Edit13,1
6,1,12,circle,100,60,150,Edit13,1
7,1,3,square,60,60,150,Edit13,1
8,1,7,square,140,60,150,Edit13,1
9,1,4,square,80,60,30,Edit4,1
10,1,6,square,120,60,150,Edit13,1
11,1,2,square,40,60,150,Edit13,1
12,1,1,square,20,60,150,Edit13,1
13,1,4,square,80,60,150,Edit13,1
14,1,14,circle,140,60,30,Edit4,1
15,1,8,circle,20,60,30,Edit4,1
16,1,9,circle,40,60,150,Edit13,1
17,1,1,square,20,60,30,Edit4,1
18,1,10,circle,60,60,30,Edit4,1
19,1,3,square,60,60,30,Edit4,1
20,1,8,circle,20,60,150,Edit13,1
21,1,14,circle,140,60,150,Edit13,1
22,1,7,square,140,60,30,Edit4,1
23,1,5,square,100,60,30,Edit4,1
24,1,12,circle,100,60,30,Edit4,1
25,1,13,circle,120,60,30,Edit4,1
26,1,10,circle,60,60,150,Edit13,1
27,1,6,square,120,60,30,Edit4,1
28,1,13,circle,120,60,150,Edit13,1
)"},
    {"classic.csv", {"--seed", "2026"},
     R"(plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed
1,1,8,circle,20,60,150,Edit13,2026
2,1,5,square,100,60,30,Edit4,2026
3,1,13,circle,120,60,150,Edit13,2026
4,1,14,circle,140,60,30,Edit4,2026
5,1,13,circle,120,60,30,Edit4,2026
6,1,14,circle,140,60,150,Edit13,2026
7,1,7,square,140,60,30,Edit4,2026
8,1,2,square,40,60,30,Edit4,2026
9,1,2,square,40,60,150,Edit13,2026
10,1,1,square,20,60,150,Edit13,2026
11,1,12,circle,100,60,150,Edit13,2026
12,1,10,circle,60,60,30,Edit4,2026
13,1,4,square,80,60,30,Edit4,2026
14,1,6,square,120,60,30,Edit4,2026
15,1,10,circle,60,60,150,Edit13,2026
16,1,8,circle,20,60,30,Edit4,2026
17,1,9,circle,40,60,150,Edit13,2026
18,1,11,circle,80,60,30,Edit4,2026
19,1,11,circle,80,60,150,Edit13,2026
20,1,3,square,60,60,150,Edit13,2026
21,1,9,circle,40,60,30,Edit4,2026
22,1,1,square,20,60,30,Edit4,2026
23,1,5,square,100,60,150,Edit13,2026
24,1,6,square,120,60,150,Edit13,2026
25,1,12,circle,100,60,30,Edit4,2026
26,1,4,square,80,60,150,Edit13,2026
27,1,7,square,140,60,150,Edit13,2026
28,1,3,square,60,60,30,Edit4,2026
)"},
    {"mixed.csv", {"--seed", "1"},
     R"(plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed
1,1,3,square,140,60,30,Edit4,1
2,1,3,square,140,60,150,Edit13,1
3,1,1,square,40,60,30,Edit4,1
4,1,1,square,40,60,150,Edit13,1
5,1,2,circle,100,80,45,plan,1
6,2,3,square,140,60,150,Edit13,1
7,2,2,circle,100,80,45,plan,1
8,2,3,square,140,60,30,Edit4,1
9,3,2,circle,100,80,45,plan,1
)"},
    {"mixed.csv", {"--seed", "2026"},
     R"(plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed
1,1,1,square,40,60,150,Edit13,2026
2,1,1,square,40,60,30,Edit4,2026
3,1,2,circle,100,80,45,plan,2026
4,1,3,square,140,60,150,Edit13,2026
5,1,3,square,140,60,30,Edit4,2026
6,2,2,circle,100,80,45,plan,2026
7,2,3,square,140,60,30,Edit4,2026
8,2,3,square,140,60,150,Edit13,2026
9,3,2,circle,100,80,45,plan,2026
)"},
    {"mixed.csv", {"--seed", "7", "--order", "sequential"},
     R"(plan_position,plan_repetition,plan_condition,shape,figure_size,test_length,start_length,start_box,seed
1,1,1,square,40,60,30,Edit4,7
2,1,1,square,40,60,150,Edit13,7
3,1,2,circle,100,80,45,plan,7
4,1,3,square,140,60,30,Edit4,7
5,1,3,square,140,60,150,Edit13,7
6,2,2,circle,100,80,45,plan,7
7,2,3,square,140,60,30,Edit4,7
8,2,3,square,140,60,150,Edit13,7
9,3,2,circle,100,80,45,plan,7
)"},
};

// Both plans are written to the same folder first, so every case can name either of them.
TEST(TrialList, TheOrderOfEachPlanAndSeed) {
  test_support::TempFolder dir;
  test_support::write_text(dir.at("classic.csv"), kClassic);
  test_support::write_text(dir.at("mixed.csv"), kMixed);
  for (const Listed& c : kLists) {
    // The case's options come after --list, so a pass also shows that their order on the command
    // line does not matter.
    std::vector<std::string> args = {"--plan", dir.at(c.plan), "--list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    // A listing must succeed with status 0 and write nothing to the error stream.
    EXPECT_EQ(baldwin::answer_without_window(baldwin::parse_command_line(args), out, err), 0);
    // Every case begins with "--seed", so args[1] is its seed, and the failure message names the
    // plan and that seed.
    EXPECT_EQ(out.str(), c.list) << c.plan << " " << c.args[1];
    EXPECT_EQ(err.str(), "");
  }
}

// Standard output that takes nothing (a full disk, a closed pipe) is a failure, not a
// list.
TEST(TrialList, AnOutputThatFailsGivesStatusOne) {
  test_support::TempFolder dir;
  test_support::write_text(dir.at("classic.csv"), kClassic);
  std::ostringstream out, err;
  // Marking the stream bad before the call makes every write to it fail at once, as with a full
  // disk or a closed pipe.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(baldwin::answer_without_window(
                baldwin::parse_command_line({"--plan", dir.at("classic.csv"), "--seed", "1", "--list"}), out, err),
            1);
  // The exact error text is pinned, including the program name prefix and the final newline.
  EXPECT_EQ(err.str(), "baldwin: the list could not be written to standard output\n");
}

// Checks that each column of the pinned header, taken from the first case's first line, is a
// column name of the record file. The column order and any record columns missing from the list
// are not checked.
TEST(TrialList, ItsColumnsAreTheRecordsOwn) {
  const std::vector<std::string_view> record = record::column_names();
  std::istringstream header(std::string(kLists[0].list.substr(0, kLists[0].list.find('\n'))));
  std::string name;
  // Splits the header at commas; the header has no quoted fields, so a plain split is enough.
  while (std::getline(header, name, ',')) {
    EXPECT_NE(std::find(record.begin(), record.end(), name), record.end()) << name;
  }
}

}  // namespace
