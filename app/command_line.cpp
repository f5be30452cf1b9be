// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace baldwin {

namespace {

// Well-formed UTF-8 without overlong forms or surrogates.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::optional<std::uint32_t> seed_number(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

CommandLine failure(std::string message) {
  CommandLine c;
  c.action = CommandLine::Action::usage_error;
  c.error = std::move(message);
  return c;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  bool observer_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") return CommandLine{CommandLine::Action::help, {}, {}};
    if (arg == "--version" || arg == "-V") return CommandLine{CommandLine::Action::version, {}, {}};
    if (arg.rfind("--", 0) != 0 || arg == "--") return failure("unexpected argument '" + arg + "'");

    // --name VALUE or --name=VALUE
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    if (name != "--log" && name != "--observer" && name != "--seed") {
      return failure("unknown option '" + name + "'");
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return failure("option '" + name + "' needs a value");
    }

    const bool repeated = (name == "--log" && result.options.log_path) ||
                          (name == "--observer" && observer_given) ||
                          (name == "--seed" && result.options.seed);
    if (repeated) return failure("option '" + name + "' given twice");
    if (name == "--log") {
      if (value.empty()) return failure("option '--log' needs a file name");
      result.options.log_path = value;
    } else if (name == "--observer") {
      if (!valid_utf8(value)) return failure("the observer ID is not valid UTF-8");
      result.options.observer = value;
      observer_given = true;
    } else {
      const std::optional<std::uint32_t> seed = seed_number(value);
      if (!seed) {
        return failure("'" + value + "' is not a seed: give a whole number from 0 to " +
                       std::to_string(std::numeric_limits<std::uint32_t>::max()));
      }
      result.options.seed = seed;
    }
  }
  if (!result.options.log_path && (observer_given || result.options.seed)) {
    return failure("--observer and --seed go with --log FILE");
  }
  return result;
}

CommandLine parse_command_line(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(args);
}

std::string usage_text() {
  return "Usage: baldwin [--log FILE [--observer ID] [--seed N]] | --help | --version\n";
}

std::string help_text() {
  return usage_text() +
         "Measure the Baldwin illusion by the method of adjustment.\n"
         "\n"
         "Without options the window keeps no record: copy each setting down by hand.\n"
         "\n"
         "  --log FILE     append one CSV row per finished trial to FILE, flushed to the\n"
         "                 disk before the next trial is drawn; a new FILE gets a header,\n"
         "                 an existing one must carry the same header\n"
         "  --observer ID  the observer's ID, written into every row\n"
         "  --seed N       start the trial generator from N (0 to 4294967295) instead of\n"
         "                 the clock, so that the same N gives the same start values\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n"
         "\n"
         "On exit with --log, a summary of the constant error per condition is printed.\n"
         "With --log, SIGTERM, SIGINT and SIGHUP close the window like its close button:\n"
         "the running trial gets its row and the summary is printed.\n"
         "\n"
         "Exit status: 0 when the window is closed; 2 for a bad command line or a record\n"
         "file that cannot be used; 1 when no window can be shown; 3 when rows could\n"
         "not be written at exit (they are then printed on standard error). Closed by a\n"
         "signal, the program then ends by that signal (status 128+N in the shell).\n";
}

std::string version_text() { return std::string("baldwin ") + BALDWIN_VERSION + "\n"; }

std::optional<int> answer_without_window(const CommandLine& command, std::ostream& out,
                                         std::ostream& err) {
  switch (command.action) {
    case CommandLine::Action::run:
      return std::nullopt;
    case CommandLine::Action::help:
      out << help_text();
      return 0;
    case CommandLine::Action::version:
      out << version_text();
      return 0;
    case CommandLine::Action::usage_error:
      err << "baldwin: " << command.error << "\n" << usage_text();
      return 2;
  }
  return 2;
}

}  // namespace baldwin
