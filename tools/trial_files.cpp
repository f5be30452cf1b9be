// SPDX-License-Identifier: MIT
#include "tools/trial_files.h"

#include <cstring>

#include "fileio/file_io.h"
#include "stats/read_trials.h"

namespace tools {

// Reads every file whole, pools the rows of all files and summarises them once. The first file
// that cannot be read or parsed stops everything with one message, and the rows already gathered
// are dropped.
std::optional<stats::Summary> summarize_files(std::string_view program, const std::vector<std::string>& files,
                                              std::ostream& errors) {
  std::vector<record::TrialRow> rows;
  std::size_t unread = 0;
  for (const std::string& file : files) {
    const fileio::FileBytes bytes = fileio::read_whole_file(file);
    if (bytes.error != 0) {
      errors << program << ": " << file << ": " << std::strerror(bytes.error) << "\n";
      return std::nullopt;
    }
    stats::TrialsRead read = stats::read_trials(bytes.bytes);
    if (!read.problem.empty()) {
      errors << program << ": " << file << ": " << read.problem << "\n";
      return std::nullopt;
    }
    // Lines that cannot be read are reported one by one and counted, but the rest of the file is
    // still used.
    for (const stats::UnreadLine& line : read.unread) {
      errors << program << ": " << file << ": line " << line.line << " left out: " << line.reason << "\n";
    }
    unread += read.unread.size();
    rows.insert(rows.end(), read.rows.begin(), read.rows.end());
  }
  stats::Summary summary = stats::summarize(rows);
  // The tally goes to the error stream even when everything succeeds, so the CSV on standard
  // output stays clean.
  errors << program << ": " << summary.rows << " rows, " << summary.finished << " of finished trials; left out: "
         << summary.without_final_length << " without a final length, " << summary.broken_off
         << " broken off by the closing window, " << unread << " lines that cannot be read\n";
  return summary;
}

}  // namespace tools
