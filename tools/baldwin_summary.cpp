// SPDX-License-Identifier: MIT
// baldwin-summary: the statistics of trials from records and the web plugin's data, as
// CSV on standard output. A development tool, built with the tests and not installed:
// the tests compare it with pandas.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/summary.h"
#include "stats/summary_csv.h"
#include "tools/trial_files.h"

namespace {

// The text printed for --help or -h. Either flag ends the run at once with status 0, before any
// file is read, even when other arguments follow it.
constexpr std::string_view kHelp = R"(Usage: baldwin-summary [--conditions] FILE...

Reads baldwin records and the web plugin's CSV data (any mix, told apart by their
headers) and writes, as CSV on standard output, per observer and condition (shape,
figure size, test length) the number of finished trials, the point of subjective
equality, the constant error in pixels and per cent and the standard deviation of the
settings, all of them and split by the direction they started from.

  --conditions  per condition instead: the mean of the observers' constant errors, its
                standard deviation and its 95 % confidence interval

Rows that are not of finished trials and lines that cannot be read are counted on
standard error, never averaged. Exit status: 0, 1 for a file that cannot be read, 2
for bad usage.
)";

}  // namespace

int main(int argc, char** argv) {
  bool conditions = false;
  std::vector<std::string> files;
  // Options and files may be mixed in any order. Any argument that starts with '-' and is not
  // --conditions or a help flag ends the run with status 2, and that includes a lone "-".
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--conditions") {
      conditions = true;
    } else if (arg.starts_with("-")) {
      std::cerr << "baldwin-summary: unknown option '" << arg << "'\n" << "Try 'baldwin-summary --help'.\n";
      return 2;
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "baldwin-summary: no file given\nTry 'baldwin-summary --help'.\n";
    return 2;
  }

  // When summarize_files returns nothing, it has already written its message to standard error, so
  // only the status is left to set here.
  const std::optional<stats::Summary> summary = tools::summarize_files("baldwin-summary", files, std::cerr);
  if (!summary) {
    return 1;
  }
  std::cout << (conditions ? stats::condition_table_csv(*summary) : stats::observer_table_csv(*summary)) << std::flush;
  // The flush makes a failed write, such as a full disk or a closed pipe, show in the stream's
  // state, and that state turns into status 1.
  return std::cout ? 0 : 1;
}
