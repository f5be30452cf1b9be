// SPDX-License-Identifier: MIT
#include "stats/read_trials.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "csv/reader.h"
#include "record/record_reader.h"

namespace stats {

namespace {

TrialsRead from_record(std::string_view bytes) {
  TrialsRead read;
  record::RecordRead record = record::read_record(bytes);
  if (!record.contents) {
    read.problem = "the file exists and " + record.problem + "; " + record.remedy;
    return read;
  }
  for (record::ReadRow& row : record.contents->rows) read.rows.push_back(std::move(row.row));
  for (const record::UnreadLine& line : record.contents->unread) read.unread.push_back({line.line, line.reason});
  return read;
}

// A column of the table, where the header has it.
std::optional<std::size_t> column_of(const std::vector<std::string>& header, std::string_view name) {
  const auto found = std::find(header.begin(), header.end(), name);
  if (found == header.end()) return std::nullopt;
  return static_cast<std::size_t>(found - header.begin());
}

TrialsRead from_table(csv::Reader& reader, const std::vector<std::string>& header) {
  TrialsRead read;
  std::vector<std::size_t> columns;
  for (std::string_view name : kTableColumns) {
    const std::optional<std::size_t> k = column_of(header, name);
    if (!k) {
      read.problem = "the file is neither a baldwin record nor a table of its trials (it has no column \"" +
                     std::string(name) + "\")";
      return read;
    }
    columns.push_back(*k);
  }
  // Where a table has them: how the trial ended (a trial of a plan that the closing window
  // broke off is not finished), the plan it belongs to, and the screen's size and the
  // viewing distance that give its angles.
  const std::optional<std::size_t> ended_by = column_of(header, "ended_by");
  const std::optional<std::size_t> plan_file = column_of(header, "plan_file");
  std::vector<std::pair<std::string_view, std::size_t>> viewing;
  for (std::string_view name : kViewingColumns) {
    if (const std::optional<std::size_t> k = column_of(header, name)) viewing.emplace_back(name, *k);
  }
  const std::string closed(record::ended_by_name(record::EndedBy::window_closed));

  while (std::optional<csv::Record> line = reader.next()) {
    if (line->fault == csv::Fault::none && line->fields == std::vector<std::string>{""}) continue;
    const auto unread = [&](std::string reason) { read.unread.push_back({line->line, std::move(reason)}); };
    if (line->fault != csv::Fault::none) {
      unread("column " + std::to_string(line->fault_column) + ": " + std::string(csv::describe(line->fault)));
      continue;
    }
    if (line->fields.size() != header.size()) {
      unread(std::to_string(line->fields.size()) + " fields where the header has " + std::to_string(header.size()));
      continue;
    }
    record::TrialRow row;
    std::string bad;
    for (std::size_t i = 0; i < columns.size() && bad.empty(); ++i) {
      const std::string& text = line->fields[columns[i]];
      if (!record::read_column(kTableColumns[i], text, row)) {
        bad = "column " + std::to_string(columns[i] + 1) + " (" + std::string(kTableColumns[i]) + "): " +
              record::shown(text) + " is not a value of this column";
      }
    }
    if (!bad.empty()) {
      unread(std::move(bad));
      continue;
    }
    // Other endings (the web plugin's key or button) are the observer's.
    row.ended_by = ended_by && line->fields[*ended_by] == closed ? record::EndedBy::window_closed
                                                               : record::EndedBy::next_trial;
    if (plan_file) record::read_column("plan_file", line->fields[*plan_file], row);
    // A screen or distance that cannot be read leaves the trial without angles, not unread.
    for (const auto& [name, k] : viewing) {
      if (!record::read_column(name, line->fields[k], row)) {
        row.screen.reset();
        row.viewing_distance_mm.reset();
        break;
      }
    }
    read.rows.push_back(std::move(row));
  }
  return read;
}

}  // namespace

TrialsRead read_trials(std::string_view bytes) {
  csv::Reader reader(bytes);
  const std::optional<csv::Record> header = reader.next();
  if (reader.utf16()) return {{}, {}, "the file is UTF-16 text, not UTF-8"};
  if (!header) return {};
  if (record::version_of_columns(header->fields)) return from_record(bytes);
  if (header->fault != csv::Fault::none) {
    return {{}, {}, "the header cannot be read (" + std::string(csv::describe(header->fault)) + ")"};
  }
  return from_table(reader, header->fields);
}

}  // namespace stats
