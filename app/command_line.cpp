// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "app/trial_list.h"
#include "csv/reader.h"
#include "measure/decimal.h"
#include "measure/screen_size.h"
#include "plan/plan_file.h"
#include "stimulus/trial_random.h"
#include "version/program_version.h"

namespace baldwin {

namespace {

// Digits only: a blank or a sign is a slip, not a number.
std::optional<std::uint32_t> seed_number(std::string_view text) {
  // Checking every character before parsing means a blank, a sign or a stray letter (" 5", "+5",
  // "5x") fails here as a whole, and from_chars is left only to catch a number too large for 32
  // bits. The same check serves --repetitions.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  // The digits are already known to be good, so only overflow fails here: "4294967296" is all
  // digits but one above the largest uint32_t, from_chars reports result_out_of_range, and the
  // result is nullopt.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A fresh CommandLine, so anything parsed before the fault is dropped: the caller gets only
// usage_error and the one-line message, never half-filled options.
CommandLine failure(std::string message) {
  CommandLine c;
  c.action = CommandLine::Action::usage_error;
  c.error = std::move(message);
  return c;
}

}  // namespace

// Arguments are read left to right and the first fault ends the parse, so "--help --bogus" prints
// the help while "--bogus --help" is a usage error. The checks on which options need which others
// run only after the loop, so their order on the line does not matter.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  Options& options = result.options;
  // The observer is a plain string, where empty could mean either not given or given as empty;
  // this flag is what lets a second --observer be caught.
  bool observer_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return CommandLine{CommandLine::Action::help, {}, {}};
    if (arg == "--version" || arg == "-V") return CommandLine{CommandLine::Action::version, {}, {}};
    // A prefix test: single-dash words other than -h and -V, bare words and a lone "--" are all
    // refused.
    if (arg.rfind("--", 0) != 0 || arg == "--") return failure("unexpected argument '" + arg + "'");

    // --name VALUE or --name=VALUE; --resume and --list take none.
    const std::size_t equals = arg.find('=');
    // find gives the first '=', so the value may hold more: "--observer=a=b" gives the name
    // "--observer" and the value "a=b". Without '=', substr up to npos keeps the whole argument as
    // the name.
    const std::string name = arg.substr(0, equals);
    if (name == "--resume" || name == "--list") {
      if (equals != std::string::npos) return failure("option '" + name + "' takes no value");
      // A reference to whichever flag is named, so one branch handles the repeat check and the
      // setting for both.
      bool& flag = name == "--resume" ? options.resume : options.list;
      if (flag) return failure("option '" + name + "' given twice");
      flag = true;
      continue;
    }
    // The name is checked before any value is read, so an unknown option does not swallow the
    // argument after it.
    if (name != "--log" && name != "--observer" && name != "--seed" && name != "--plan" &&
        name != "--repetitions" && name != "--order" && name != "--viewing-distance" &&
        name != "--screen-width-mm") {
      return failure("unknown option '" + name + "'");
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like: "--log --seed" gives a log
      // file named "--seed".
      value = args[++i];
    } else {
      return failure("option '" + name + "' needs a value");
    }

    // Each option counts as given once its field is set; the observer goes by observer_given
    // instead.
    const bool repeated = (name == "--log" && options.log_path) || (name == "--observer" && observer_given) ||
                          (name == "--seed" && options.seed) || (name == "--plan" && options.plan_path) ||
                          (name == "--repetitions" && options.repetitions) ||
                          (name == "--order" && options.order) ||
                          (name == "--viewing-distance" && options.viewing_distance_mm) ||
                          (name == "--screen-width-mm" && options.screen_width_mm);
    if (repeated) return failure("option '" + name + "' given twice");
    if (name == "--log") {
      // Only "--log=" or an empty next argument gets here; an empty name would be no file.
      if (value.empty()) return failure("option '--log' needs a file name");
      options.log_path = value;
    } else if (name == "--plan") {
      if (value.empty()) return failure("option '--plan' needs a file name");
      options.plan_path = value;
    } else if (name == "--observer") {
      // Checked here because the observer ID goes into every row of the record.
      if (!csv::is_utf8(value)) return failure("the observer ID is not valid UTF-8");
      options.observer = value;
      observer_given = true;
    } else if (name == "--repetitions") {
      // Digits only, then the plan's range: "-3" fails the digit check, "0" parses but fails below
      // the least value.
      const std::optional<std::uint32_t> n = seed_number(value);
      const plan::ValueRange range = plan::kRepetitionsRange;
      if (!n || *n < static_cast<std::uint32_t>(range.least) || *n > static_cast<std::uint32_t>(range.most)) {
        return failure("'" + value + "' is not a number of repetitions: give a whole number from " +
                       std::to_string(range.least) + " to " + std::to_string(range.most));
      }
      options.repetitions = static_cast<int>(*n);
    } else if (name == "--viewing-distance") {
      // The decimal is read into thousandths of a millimetre, so the limits are scaled by 1000 to
      // compare: "573.5" becomes 573500, inside 50000 to 20000000.
      const std::optional<std::int64_t> mm = measure::read_decimal(value, measure::kMillimetrePlaces);
      if (!mm || *mm < kNearestViewingMm * 1000 || *mm > kFarthestViewingMm * 1000) {
        return failure("'" + value + "' is not a viewing distance: give the millimetres from the eye to the screen, " +
                       std::to_string(kNearestViewingMm) + " to " + std::to_string(kFarthestViewingMm) +
                       ", with a point for decimals (such as 573 or 573.5)");
      }
      options.viewing_distance_mm = mm;
    } else if (name == "--screen-width-mm") {
      const std::optional<std::int64_t> mm = measure::read_decimal(value, measure::kMillimetrePlaces);
      // Beyond what read_decimal refuses, only a zero width is turned away here.
      if (!mm || *mm == 0) {
        return failure("'" + value + "' is not a width: give the millimetres across the screen's picture, " +
                       "with a point for decimals (such as 531.4)");
      }
      options.screen_width_mm = mm;
    } else if (name == "--order") {
      // Set before it is checked; on failure the whole result is thrown away, so the empty order
      // never escapes.
      options.order = plan::order_from_name(value);
      if (!options.order) return failure("'" + value + "' is not an order: give random or sequential");
    } else {
      // The name list above leaves only --seed for this branch.
      const std::optional<std::uint32_t> seed = seed_number(value);
      if (!seed) {
        return failure("'" + value + "' is not a seed: give a whole number from 0 to " +
                       std::to_string(std::numeric_limits<std::uint32_t>::max()));
      }
      options.seed = seed;
    }
  }
  // The run's own command with --list shows its order: --log is then neither needed nor
  // touched.
  if (options.list) {
    // These checks come before the --log checks below, so with --list the options that need --log
    // (--observer, --viewing-distance and the rest) pass without it.
    if (!options.plan_path) return failure("--list goes with --plan FILE");
    if (options.resume) return failure("--list shows the order of a new run: it does not go with --resume");
    result.action = CommandLine::Action::list;
    return result;
  }
  // With no --log nothing is recorded, so options that only fill rows of the record are refused
  // rather than silently ignored.
  if (!options.log_path && (observer_given || options.seed || options.viewing_distance_mm || options.screen_width_mm)) {
    return failure("--observer, --seed, --viewing-distance and --screen-width-mm go with --log FILE");
  }
  // The chain here runs from the record down: --plan needs --log, the plan's own options need
  // --plan, and --resume needs --plan, which in turn has already been tied to --log.
  if (options.plan_path && !options.log_path) return failure("--plan goes with --log FILE");
  if (!options.plan_path && (options.repetitions || options.order)) {
    return failure("--repetitions and --order go with --plan FILE");
  }
  if (options.resume && !options.plan_path) return failure("--resume goes with --plan FILE");
  return result;
}

// argv[0] is the program's name and is skipped, matching what the vector overload expects.
CommandLine parse_command_line(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(args);
}

std::string usage_text() {
  return "Usage: baldwin [--log FILE [--observer ID] [--seed N] [--viewing-distance MM]\n"
         "                [--screen-width-mm MM]\n"
         "                [--plan FILE [--repetitions N] [--order random|sequential] [--resume]]]\n"
         "       baldwin --plan FILE --list [--seed N] [--repetitions N]\n"
         "                [--order random|sequential]\n"
         "       baldwin --help | --version\n";
}

// Builds on usage_text, so the usage lines appear once at the top of the help and cannot drift
// from what a usage error prints.
std::string help_text() {
  return usage_text() +
         "Measure the Baldwin illusion by the method of adjustment.\n"
         "\n"
         "Without options the window keeps no record: copy each setting down by hand.\n"
         "\n"
         "  --log FILE     append one CSV row per finished trial to FILE, flushed to the\n"
         "                 disk before the next trial is drawn; a new FILE gets a header,\n"
         "                 an existing one must carry the header of a baldwin record\n"
         "                 (also as a spreadsheet saves it) and keeps its own columns\n"
         "  --observer ID  the observer's ID, written into every row\n"
         "  --seed N       start the trial generator from N (0 to 4294967295) instead of\n"
         "                 the clock, so that the same N gives the same start values\n"
         "  --plan FILE    run the trials of a plan: a CSV file with one row per condition\n"
         "                 and the columns shape (square or circle), figure_size,\n"
         "                 test_length, and optionally start_length and repetitions; a\n"
         "                 row without start_length runs from both start values\n"
         "  --repetitions N  how often each condition without its own repetitions runs\n"
         "                 (1 to 100, default 1); every trial of one repetition comes\n"
         "                 before the next\n"
         "  --order random|sequential  each repetition in an order drawn from the seed\n"
         "                 (the default), or in the plan file's order\n"
         "  --resume       go on with the first planned trial that has no finished row\n"
         "                 in FILE, for this observer and this plan, with the earlier\n"
         "                 seed; without it, a plan is refused while this observer has\n"
         "                 an unfinished run of it in FILE (to start over, give a new\n"
         "                 FILE). One program at a time runs an observer's plan into\n"
         "                 FILE: the lock is in FILE.lock, beside it\n"
         "  --list         print the plan's trials in the order of the run as CSV on\n"
         "                 standard output (position, repetition, condition, shape,\n"
         "                 figure size, test length, start length and box, seed) and\n"
         "                 exit: no window, no record (--log may be given; it is not\n"
         "                 touched). Without --seed the order is drawn from the clock,\n"
         "                 as a run's would be: the seed is in every line and named on\n"
         "                 standard error, and --seed with it runs that very order\n"
         "  --viewing-distance MM  the distance from the observer's eyes to the screen in\n"
         "                 millimetres (50 to 20000), written into every row with the visual\n"
         "                 angles of the test line, the setting and the figure size\n"
         "  --screen-width-mm MM  the width of the screen's picture in millimetres, measured\n"
         "                 by hand, for a screen that reports its size wrongly or not at all\n"
         "                 (a projector, some laptops); every row says the size was given\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n"
         "\n"
         "On exit with --log, a summary of the constant error per condition is printed,\n"
         "of the finished trials: with a setting, and not broken off by the closing\n"
         "window in a plan.\n"
         "With --log, every row holds the screen's size as the monitor reports it (or\n"
         "--screen-width-mm gives it) and the pixels per millimetre; a screen that reports\n"
         "none, or one no screen has, is named on standard error and leaves them empty.\n"
         "With --log, SIGTERM, SIGINT and SIGHUP, and the loss of the display, end the\n"
         "program within a moment, with nobody to answer: the running trial gets its row,\n"
         "every box closes unanswered, rows that still cannot be written are printed on\n"
         "standard error, and the summary is printed.\n"
         "\n"
         "With --plan, the parameter boxes and the shape choice take the plan's values and\n"
         "are locked; the label under the buttons shows the trial's number in the plan.\n"
         "After the last trial a message says the plan is complete and the window closes.\n"
         "\n"
         "Exit status: 0 when the window is closed or the list printed; 2 for a bad\n"
         "command line, a plan or record file that cannot be used, or a run that cannot\n"
         "be resumed; 1 when no window can be shown, the display was lost or the list\n"
         "cannot be written; 3 when rows could not be written at exit (they are then\n"
         "printed on standard error). Closed by a signal, the program then ends by that\n"
         "signal (status 128+N in the shell).\n";
}

std::string program_version() { return std::string(version::program()); }

// The same version string that program_version hands to the record, with the program's name in
// front and a newline.
std::string version_text() { return "baldwin " + program_version() + "\n"; }

std::optional<int> answer_without_window(const CommandLine& command, std::ostream& out,
                                         std::ostream& err) {
  // Every action but run is answered here without a window; run returns nullopt so the caller goes
  // on to create the application.
  switch (command.action) {
    case CommandLine::Action::run:
      return std::nullopt;
    case CommandLine::Action::help:
      out << help_text();
      return 0;
    case CommandLine::Action::version:
      out << version_text();
      return 0;
    case CommandLine::Action::list:
      // The clock's seed is drawn here for every listing and handed over beside the options, so a
      // listing without --seed draws its order as a run would.
      return list_trials(command.options, stimulus::seed_from_clock(), out, err);
    case CommandLine::Action::usage_error:
      // The one-line error gets the program's name in front, then the usage follows so the right
      // form is in view.
      err << "baldwin: " << command.error << "\n" << usage_text();
      return 2;
  }
  // Reached only for a value outside the enumeration; it is treated as a usage error.
  return 2;
}

}  // namespace baldwin
