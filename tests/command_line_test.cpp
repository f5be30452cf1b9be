// SPDX-License-Identifier: MIT
// The program's options: what each form asks for, and the real program's answer to
// every form that must not open a window (message, exit status, the file left alone).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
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

TEST(CommandLine, FormsThatRun) {
  EXPECT_EQ(parse_command_line({}).action, Action::run);
  EXPECT_FALSE(parse_command_line({}).options.log_path);

  const CommandLine full = parse_command_line({"--log", "r.csv", "--observer", "田中, H.", "--seed", "4294967295"});
  ASSERT_EQ(full.action, Action::run);
  EXPECT_EQ(full.options.log_path, "r.csv");
  EXPECT_EQ(full.options.observer, "田中, H.");
  EXPECT_EQ(full.options.seed, 4294967295u);

  const CommandLine joined = parse_command_line({"--seed=0", "--observer=", "--log=-x.csv"});
  ASSERT_EQ(joined.action, Action::run) << joined.error;
  EXPECT_EQ(joined.options.log_path, "-x.csv");
  EXPECT_EQ(joined.options.observer, "");
  EXPECT_EQ(joined.options.seed, 0u);
  // A value is taken as it stands, even one that looks like an option.
  EXPECT_EQ(parse_command_line({"--log", "--help"}).options.log_path, "--help");
}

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

struct BadForm {
  std::vector<std::string> args;
  std::string message;
};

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
    {{"--seed", "5"}, "--observer and --seed go with --log FILE"},
    {{"--observer", "P01"}, "--observer and --seed go with --log FILE"},
};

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
  int status;
  std::string out, err;
};

ProgramRun run_program(const std::vector<std::string>& args, const std::string& dir) {
  // A runtime folder as a desktop session has one: without it Qt warns before the
  // program's own message.
  std::string command = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen " +
                        "XDG_RUNTIME_DIR='" + dir + "' '" + std::string(BALDWIN_BUILD_DIR) + "/baldwin'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >out.txt 2>err.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::read_text(dir + "/out.txt"),
          test_support::read_text(dir + "/err.txt")};
}

TEST(Program, RefusesBadFormsAndUnusableFilesBeforeAnyWindow) {
  test_support::TempFolder dir;
  for (const BadForm& form : kBadForms) {
    if (form.message.find("UTF-8") != std::string::npos) continue;  // not a shell-safe byte
    const ProgramRun r = run_program(form.args, dir.path());
    EXPECT_EQ(r.status, 2) << form.message;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "baldwin: " + form.message + "\n" + baldwin::usage_text());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.at("r.csv")));

  const std::string others = "trial,length\n1,60\n";
  test_support::write_text(dir.at("theirs.csv"), others);
  const ProgramRun mismatch = run_program({"--log", "theirs.csv"}, dir.path());
  EXPECT_EQ(mismatch.status, 2);
  EXPECT_NE(mismatch.err.find("theirs.csv: the file exists and its header is not that of a baldwin "
                             "record (column 1 is \"trial\" where a baldwin record has \"observer\")"),
            std::string::npos) << mismatch.err;
  EXPECT_EQ(test_support::read_text(dir.at("theirs.csv")), others);

  const ProgramRun missing = run_program({"--log", "no/such/folder.csv"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "baldwin: cannot open no/such/folder.csv for appending: No such file or directory\n");

  const ProgramRun version = run_program({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  // "baldwin X.Y.Z\n"
  EXPECT_EQ(version.out.rfind("baldwin ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.find_first_not_of("0123456789.", 8), version.out.size() - 1) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
  EXPECT_EQ(version.err, "");
}

}  // namespace
