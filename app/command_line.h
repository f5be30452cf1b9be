// SPDX-License-Identifier: MIT
#pragma once
// The program's options. Without any, the program is the plain experiment window;
// --log turns on the record of every trial, --plan runs the trials of a plan file, and
// --list prints a plan's trials instead. No Qt here: the parsing is checked without a
// display.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plan/trial_order.h"

namespace baldwin {

struct Options {
  std::optional<std::string> log_path;
  std::string observer;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> plan_path;
  std::optional<int> repetitions;
  std::optional<plan::Order> order;
  bool resume = false;
  bool list = false;
  // Thousandths of a millimetre.
  std::optional<std::int64_t> viewing_distance_mm;
  std::optional<std::int64_t> screen_width_mm;
};

// The viewing distances taken, in millimetres.
inline constexpr std::int64_t kNearestViewingMm = 50;
inline constexpr std::int64_t kFarthestViewingMm = 20000;

struct CommandLine {
  enum class Action { run, help, version, list, usage_error };
  Action action = Action::run;
  Options options;
  std::string error;  // for usage_error: one line, no program name
};

// args: the arguments after the program's name.
CommandLine parse_command_line(const std::vector<std::string>& args);
CommandLine parse_command_line(int argc, char** argv);

std::string usage_text();
std::string help_text();
std::string version_text();
// This build's version, as --version prints it and every row of the record keeps it.
std::string program_version();

// Answers --help, --version, --list and a usage error (exit status 0, 0, that of the
// list, 2); nullopt when the program is to run.
std::optional<int> answer_without_window(const CommandLine& command, std::ostream& out,
                                         std::ostream& err);

}  // namespace baldwin
