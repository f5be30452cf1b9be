// SPDX-License-Identifier: MIT
// baldwin-summary: the statistics of trials from records and the web plugin's data, as
// CSV on standard output. A development tool, built with the tests and not installed:
// the tests compare it with pandas.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_io.h"
#include "stats/read_trials.h"
#include "stats/summary.h"
#include "stats/summary_csv.h"

namespace {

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

  std::vector<record::TrialRow> rows;
  std::size_t unread = 0;
  for (const std::string& file : files) {
    const fileio::FileBytes bytes = fileio::read_whole_file(file);
    if (bytes.error != 0) {
      std::cerr << "baldwin-summary: " << file << ": " << std::strerror(bytes.error) << "\n";
      return 1;
    }
    stats::TrialsRead read = stats::read_trials(bytes.bytes);
    if (!read.problem.empty()) {
      std::cerr << "baldwin-summary: " << file << ": " << read.problem << "\n";
      return 1;
    }
    for (const stats::UnreadLine& line : read.unread) {
      std::cerr << "baldwin-summary: " << file << ": line " << line.line << " left out: " << line.reason << "\n";
    }
    unread += read.unread.size();
    rows.insert(rows.end(), read.rows.begin(), read.rows.end());
  }
  const stats::Summary summary = stats::summarize(rows);
  std::cerr << "baldwin-summary: " << summary.rows << " rows, " << summary.finished << " of finished trials; left out: "
            << summary.without_final_length << " without a final length, " << summary.broken_off
            << " broken off by the closing window, " << unread << " lines that cannot be read\n";
  std::cout << (conditions ? stats::condition_table_csv(summary) : stats::observer_table_csv(summary)) << std::flush;
  return std::cout ? 0 : 1;
}
