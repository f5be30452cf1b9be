// SPDX-License-Identifier: MIT
// The program's options: what each form asks for, and the real program's answer to
// every form that must not open a window (message, exit status, the file left alone).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "record/trial_row.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace {

using baldwin::CommandLine;
using baldwin::parse_command_line;
using Action = CommandLine::Action;

// With no arguments the parse asks for a run with no log path. The full form checks that an
// observer ID with non-ASCII letters and a comma is kept as given, and that 4294967295, the top of
// the seed range named in the error messages, is accepted.
TEST(CommandLine, FormsThatRun) {
  EXPECT_EQ(parse_command_line({}).action, Action::run);
  EXPECT_FALSE(parse_command_line({}).options.log_path);

  const CommandLine full = parse_command_line({"--log", "r.csv", "--observer", "田中, H.", "--seed", "4294967295"});
  ASSERT_EQ(full.action, Action::run);
  EXPECT_EQ(full.options.log_path, "r.csv");
  EXPECT_EQ(full.options.observer, "田中, H.");
  EXPECT_EQ(full.options.seed, 4294967295u);

  // In the joined "--name=value" form the text after '=' is the value. So "--observer=" gives an
  // empty observer, which is accepted, while an empty file name for --log or --plan is refused in
  // kBadForms. "--log=-x.csv" keeps its leading dash.
  const CommandLine joined = parse_command_line({"--seed=0", "--observer=", "--log=-x.csv"});
  ASSERT_EQ(joined.action, Action::run) << joined.error;
  EXPECT_EQ(joined.options.log_path, "-x.csv");
  EXPECT_EQ(joined.options.observer, "");
  EXPECT_EQ(joined.options.seed, 0u);
  // --resume is a flag that takes no value. --repetitions and --order are accepted here only
  // because --plan is present; without it kBadForms expects them refused.
  const CommandLine planned = parse_command_line(
      {"--plan", "d.csv", "--resume", "--log", "r.csv", "--repetitions=100", "--order", "sequential"});
  ASSERT_EQ(planned.action, Action::run) << planned.error;
  EXPECT_EQ(planned.options.plan_path, "d.csv");
  EXPECT_TRUE(planned.options.resume);
  EXPECT_EQ(planned.options.repetitions, 100);
  EXPECT_EQ(planned.options.order, plan::Order::sequential);
  // Distances are written in millimetres with a decimal point and held as thousandths of a
  // millimetre, so "573.5" becomes 573500 and "531.36" becomes 531360.
  const CommandLine measured =
      parse_command_line({"--log", "r.csv", "--viewing-distance", "573.5", "--screen-width-mm=531.36"});
  ASSERT_EQ(measured.action, Action::run) << measured.error;
  EXPECT_EQ(measured.options.viewing_distance_mm, 573500);
  EXPECT_EQ(measured.options.screen_width_mm, 531360);
  // When --resume, --repetitions and --order are left out, the options stay unset instead of
  // taking a default value at parse time.
  const CommandLine plain_plan = parse_command_line({"--log", "r.csv", "--plan", "d.csv"});
  EXPECT_FALSE(plain_plan.options.resume);
  EXPECT_FALSE(plain_plan.options.repetitions);
  EXPECT_FALSE(plain_plan.options.order);
  // A value is taken as it stands, even one that looks like an option.
  EXPECT_EQ(parse_command_line({"--log", "--help"}).options.log_path, "--help");
}

// Help and version each go to standard output with status 0 and leave standard error empty, and a
// --help after a valid --log still wins. The expected text is chosen by the last argument:
// "--version" or "-V" expects version_text(), every other case expects help_text().
TEST(CommandLine, HelpAndVersionPrintAndExitWithZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--log", "r.csv", "--help"}, {"--version"}, {"-V"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(baldwin::answer_without_window(parse_command_line(args), out, err), 0);
    EXPECT_EQ(err.str(), "");
    const bool version = args.back() == "--version" || args.back() == "-V";
    EXPECT_EQ(out.str(), version ? baldwin::version_text() : baldwin::help_text()) << args.back();
  }
}

// One refused set of arguments, and the message that must follow "baldwin: " on standard error.
struct BadForm {
  std::vector<std::string> args;
  std::string message;
};

// Both the parser test and the real-program test use this table, so each message is checked
// in-process and from the built program. It covers unknown and short options, a bare word and
// "--", missing or empty values, out-of-range numbers, repeats, values given to flags, and options
// that need --log or --plan to be present.
const BadForm kBadForms[] = {
    {{"--logg", "r.csv"}, "unknown option '--logg'"},
    {{"-l", "r.csv"}, "unexpected argument '-l'"},
    {{"r.csv"}, "unexpected argument 'r.csv'"},
    {{"--"}, "unexpected argument '--'"},
    {{"--log"}, "option '--log' needs a value"},
    {{"--log", "r.csv", "--seed"}, "option '--seed' needs a value"},
    {{"--log", ""}, "option '--log' needs a file name"},
    {{"--log", "r.csv", "--seed", "-1"}, "'-1' is not a seed: give a whole number from 0 to 4294967295"},
    {{"--log", "r.csv", "--seed", "12x"}, "'12x' is not a seed: give a whole number from 0 to 4294967295"},
    {{"--log", "r.csv", "--seed", "4294967296"}, "'4294967296' is not a seed: give a whole number from 0 to 4294967295"},
    {{"--log", "r.csv", "--seed", " 7"}, "' 7' is not a seed: give a whole number from 0 to 4294967295"},
    {{"--log", "r.csv", "--seed="}, "'' is not a seed: give a whole number from 0 to 4294967295"},
    {{"--log", "a.csv", "--log", "b.csv"}, "option '--log' given twice"},
    {{"--log", "r.csv", "--observer", "a", "--observer", "b"}, "option '--observer' given twice"},
    {{"--log", "r.csv", "--observer", "\xff\xfe"}, "the observer ID is not valid UTF-8"},
    {{"--seed", "5"}, "--observer, --seed, --viewing-distance and --screen-width-mm go with --log FILE"},
    {{"--observer", "P01"}, "--observer, --seed, --viewing-distance and --screen-width-mm go with --log FILE"},
    {{"--viewing-distance", "573"}, "--observer, --seed, --viewing-distance and --screen-width-mm go with --log FILE"},
    {{"--log", "r.csv", "--viewing-distance", "573,5"},
     "'573,5' is not a viewing distance: give the millimetres from the eye to the screen, 50 to 20000, with a "
     "point for decimals (such as 573 or 573.5)"},
    {{"--log", "r.csv", "--viewing-distance", "57.3cm"},
     "'57.3cm' is not a viewing distance: give the millimetres from the eye to the screen, 50 to 20000, with a "
     "point for decimals (such as 573 or 573.5)"},
    {{"--log", "r.csv", "--viewing-distance", "49.999"},
     "'49.999' is not a viewing distance: give the millimetres from the eye to the screen, 50 to 20000, with a "
     "point for decimals (such as 573 or 573.5)"},
    {{"--log", "r.csv", "--viewing-distance", "573", "--viewing-distance", "600"}, "option '--viewing-distance' given twice"},
    {{"--log", "r.csv", "--screen-width-mm", "0"},
     "'0' is not a width: give the millimetres across the screen's picture, with a point for decimals (such as 531.4)"},
    {{"--log", "r.csv", "--screen-width-mm", "-531"},
     "'-531' is not a width: give the millimetres across the screen's picture, with a point for decimals (such as "
     "531.4)"},
    {{"--plan", "d.csv"}, "--plan goes with --log FILE"},
    {{"--log", "r.csv", "--resume"}, "--resume goes with --plan FILE"},
    {{"--log", "r.csv", "--repetitions", "2"}, "--repetitions and --order go with --plan FILE"},
    {{"--log", "r.csv", "--order", "sequential"}, "--repetitions and --order go with --plan FILE"},
    {{"--log", "r.csv", "--plan", ""}, "option '--plan' needs a file name"},
    {{"--log", "r.csv", "--plan", "d.csv", "--plan", "e.csv"}, "option '--plan' given twice"},
    {{"--log", "r.csv", "--plan", "d.csv", "--resume", "--resume"}, "option '--resume' given twice"},
    {{"--log", "r.csv", "--plan", "d.csv", "--resume=yes"}, "option '--resume' takes no value"},
    {{"--log", "r.csv", "--plan", "d.csv", "--repetitions", "0"},
     "'0' is not a number of repetitions: give a whole number from 1 to 100"},
    {{"--log", "r.csv", "--plan", "d.csv", "--repetitions=101"},
     "'101' is not a number of repetitions: give a whole number from 1 to 100"},
    {{"--log", "r.csv", "--plan", "d.csv", "--repetitions", "2x"},
     "'2x' is not a number of repetitions: give a whole number from 1 to 100"},
    {{"--log", "r.csv", "--plan", "d.csv", "--order", "Random"}, "'Random' is not an order: give random or sequential"},
    {{"--log", "r.csv", "--plan", "d.csv", "--order"}, "option '--order' needs a value"},
    {{"--list"}, "--list goes with --plan FILE"},
    {{"--log", "r.csv", "--list"}, "--list goes with --plan FILE"},
    {{"--plan", "d.csv", "--list", "--resume"}, "--list shows the order of a new run: it does not go with --resume"},
    {{"--plan", "d.csv", "--list=yes"}, "option '--list' takes no value"},
    {{"--plan", "d.csv", "--list", "--list"}, "option '--list' given twice"},
};

// Each refusal returns status 2 and writes nothing to standard output. Standard error gets
// "baldwin: ", the message, a line end, then the usage text. For example, {"--logg", "r.csv"}
// gives "baldwin: unknown option '--logg'\n" followed by usage_text().
TEST(CommandLine, EachBadFormIsOneLineAndTheUsageWithStatusTwo) {
  for (const BadForm& form : kBadForms) {
    std::ostringstream out, err;
    EXPECT_EQ(baldwin::answer_without_window(parse_command_line(form.args), out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "baldwin: " + form.message + "\n" + baldwin::usage_text());
  }
}

// The real program, run as a user runs it: status, standard output, standard error.
struct ProgramRun {
  // The exit status when the program exited on its own, or -1 otherwise.
  int status;
  std::string out, err;
};

// `offscreen`: Qt's offscreen platform, where a window would open unseen; without it
// there is no display at all, and a window cannot open.
ProgramRun run_program(const std::vector<std::string>& args, const std::string& dir, bool offscreen = true) {
  // A runtime folder as a desktop session has one: without it Qt warns before the
  // program's own message.
  std::string command = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY " +
                        (offscreen ? "QT_QPA_PLATFORM=offscreen " : "-u QT_QPA_PLATFORM ") + "XDG_RUNTIME_DIR='" +
                        dir + "' '" + std::string(BALDWIN_BUILD_DIR) + "/baldwin'";
  // Each argument goes to the shell inside single quotes, so spaces, commas and leading dashes
  // reach the program unchanged as one argument.
  for (const std::string& a : args) command += " '" + a + "'";
  // Both streams go to files in the test folder and are read back whole once the command has
  // returned.
  command += " >out.txt 2>err.txt";
  // std::system gives the shell's wait status. WIFEXITED and WEXITSTATUS take the exit code from
  // it, and a program ended by a signal is reported as -1.
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::read_text(dir + "/out.txt"),
          test_support::read_text(dir + "/err.txt")};
}

// The answer from the built program must match the parser test byte for byte, so standard error
// holds nothing before the program's own message.
TEST(Program, RefusesBadFormsAndUnusableFilesBeforeAnyWindow) {
  test_support::TempFolder dir;
  for (const BadForm& form : kBadForms) {
    if (form.message.find("UTF-8") != std::string::npos) continue;  // not a shell-safe byte
    const ProgramRun r = run_program(form.args, dir.path());
    EXPECT_EQ(r.status, 2) << form.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "baldwin: " + form.message + "\n" + baldwin::usage_text());
  }
  // Many of the bad forms name r.csv, yet none of them may create it, because each is refused
  // before the record file is opened.
  EXPECT_FALSE(std::filesystem::exists(dir.at("r.csv")));

  // The log file exists with a header that is not a baldwin record's. The program refuses with
  // status 2, names the first column that differs, and leaves the file's text exactly as written.
  const std::string others = "trial,length\n1,60\n";
  test_support::write_text(dir.at("theirs.csv"), others);
  const ProgramRun mismatch = run_program({"--log", "theirs.csv"}, dir.path());
  EXPECT_EQ(mismatch.status, 2);
  EXPECT_NE(mismatch.err.find("theirs.csv: the file exists and its header is not that of a baldwin "
                             "record (column 1 is \"trial\" where a baldwin record has \"observer\")"),
            std::string::npos) << mismatch.err;
  EXPECT_EQ(test_support::read_text(dir.at("theirs.csv")), others);

  // The log path lies in a folder that does not exist. The open-for-append error carries the
  // system's reason, and unlike the bad forms no usage text follows it.
  const ProgramRun missing = run_program({"--log", "no/such/folder.csv"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "baldwin: cannot open no/such/folder.csv for appending: No such file or directory\n");

  // --version from the built program needs no window: status 0, one line on standard output,
  // nothing on standard error.
  const ProgramRun version = run_program({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  // "baldwin 1.0.0\n", or from git "baldwin 1.0.0+git20261215.073000.c4308e1\n" (".dirty"
  // before the line end with changes not committed).
  EXPECT_TRUE(std::regex_match(
      version.out, std::regex(R"(baldwin \d+\.\d+\.\d+(\+git\d{8}\.\d{6}\.[0-9a-f]{7}(\.dirty)?)?\n)")))
      << version.out;
  EXPECT_EQ(version.err, "");
}

// A plan that cannot run and a run that cannot be resumed are refused before any window,
// in one line, and the record is left as it was, or not made.
TEST(Program, RefusesAPlanOrAResumeBeforeTheDisplayAndLeavesTheRecordAlone) {
  test_support::TempFolder dir;
  // A two-row plan whose columns are shape, figure_size and test_length.
  test_support::write_text(dir.at("d.csv"), "shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\n");
  // The same plan, but with a shape cell whose bytes are not valid UTF-8, which must draw the
  // advice to save the file as UTF-8.
  test_support::write_text(dir.at("sjis.csv"), "shape,figure_size,test_length\n\x90\xb3\x95\xfb\x8c\x60,40,60\n");
  // header_line(2) gives the header of a version-2 record, which cannot be tied to a plan.
  // header_line() with no argument gives the header that v3.csv holds as a record with no rows.
  const std::string v2 = record::header_line(2);
  test_support::write_text(dir.at("v2.csv"), v2);
  const std::string v3 = record::header_line();
  test_support::write_text(dir.at("v3.csv"), v3);
  // Each message is searched for within standard error rather than compared whole.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--plan", "none.csv"}, "none.csv: cannot read it: No such file or directory"},
      {{"--plan", "sjis.csv"}, "save it as \"CSV UTF-8\""},
      {{"--plan", "d.csv", "--resume"}, "r.csv: no such record file, so nothing to resume: start without --resume"},
      {{"--plan", "d.csv", "--log", "v2.csv"},
       "v2.csv: the file is a record of version 2, whose columns cannot tie a row to a plan"},
      {{"--plan", "d.csv", "--log", "v3.csv", "--resume", "--observer", "P01"},
       "v3.csv: the record holds no rows of plan d.csv for observer 'P01': start without --resume"},
  };
  for (const auto& c : cases) {
    // Every case gets "--log r.csv" first, so the test can check that a refused plan never creates
    // that record.
    std::vector<std::string> args = {"--log", "r.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A second --log is the case's own record.
    if (std::find(c.args.begin(), c.args.end(), "--log") != c.args.end()) args.erase(args.begin(), args.begin() + 2);
    const ProgramRun r = run_program(args, dir.path());
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "");
    // The answer must start with "baldwin: " and hold exactly one line end, so unlike the bad
    // forms no usage text follows these refusals.
    EXPECT_EQ(r.err.rfind("baldwin: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // This holds even for the --resume case, where r.csv is absent: the refusal does not create
    // the record.
    EXPECT_FALSE(std::filesystem::exists(dir.at("r.csv"))) << c.message;
  }
  // The v2 and v3 records are compared after all the cases have run, so neither refusal wrote to
  // them.
  EXPECT_EQ(test_support::read_text(dir.at("v2.csv")), v2);
  EXPECT_EQ(test_support::read_text(dir.at("v3.csv")), v3);

}

// --list needs no display and leaves the record alone; without --seed it says which seed
// the clock gave, and that seed gives the same list again.
TEST(Program, ListsAPlanWithoutADisplayOrTheRecord) {
  test_support::TempFolder dir;
  test_support::write_text(dir.at("d.csv"), "shape,figure_size,test_length\nsquare,40,60\ncircle,100,60\n");
  const std::string record = record::header_line();
  test_support::write_text(dir.at("r.csv"), record);

  // The run has no display at all, so status 0 shows that --list opens no window. The header-only
  // r.csv must stay as it was.
  const ProgramRun listed = run_program({"--plan", "d.csv", "--log", "r.csv", "--observer", "P01", "--list"},
                                        dir.path(), false);
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::string prefix = "baldwin: the order was drawn from seed ";
  ASSERT_EQ(listed.err.rfind(prefix, 0), 0u) << listed.err;
  // The seed is the text between the prefix and the next space. For example, "baldwin: the order
  // was drawn from seed 123 (from the clock)…" gives "123".
  const std::string seed = listed.err.substr(prefix.size(), listed.err.find(' ', prefix.size()) - prefix.size());
  EXPECT_EQ(listed.err, prefix + seed + " (from the clock); give --seed " + seed + " to run this order\n");
  std::istringstream lines(listed.out);
  std::string line;
  // count starts at -1 so that the first line, the header, brings it to 0. Only the rows after the
  // header are counted, and each row's last field must be the seed.
  int count = -1;
  while (std::getline(lines, line)) {
    ++count;
    if (count > 0) {
      EXPECT_EQ(line.substr(line.rfind(',') + 1), seed) << line;
    }
  }
  // The two rows of d.csv come out as four listed rows.
  EXPECT_EQ(count, 4) << listed.out;
  EXPECT_EQ(test_support::read_text(dir.at("r.csv")), record);

  // Given the same seed with --seed, the list comes out the same, no seed line goes to standard
  // error, and new.csv is not made, so --list creates no record.
  const ProgramRun again = run_program({"--plan", "d.csv", "--log", "new.csv", "--seed", seed, "--list"}, dir.path(), false);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, listed.out);
  EXPECT_EQ(again.err, "");
  EXPECT_FALSE(std::filesystem::exists(dir.at("new.csv")));

  // --list works without --log, unlike a run. A missing plan gives a single line with status 2.
  const ProgramRun missing = run_program({"--plan", "none.csv", "--list"}, dir.path(), false);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "baldwin: none.csv: cannot read it: No such file or directory\n");
}

}  // namespace
