// SPDX-License-Identifier: MIT
#include "record/record_reader.h"

#include "csv/reader.h"

namespace record {

namespace {

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// A field as a message shows it: a pasted page is cut short, on a character boundary.
std::string shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() <= kLongest) return "'" + std::string(text) + "'";
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

// How a header differs from that of the version it comes closest to.
std::string header_difference(const std::vector<std::string>& got) {
  std::vector<std::string_view> names;
  std::size_t same = 0;
  for (int version = kRecordVersion; version >= 1; --version) {
    const std::vector<std::string_view> candidate = column_names(version);
    std::size_t n = 0;
    while (n < got.size() && n < candidate.size() && got[n] == candidate[n]) ++n;
    if (names.empty() || n > same) {
      names = candidate;
      same = n;
    }
  }
  const std::string column = "column " + std::to_string(same + 1);
  if (same < got.size() && same < names.size()) {
    return column + " is " + quoted(got[same]) + " where a baldwin record has " + quoted(names[same]);
  }
  if (same < names.size()) {
    return "the header ends after column " + std::to_string(same) + " " + quoted(got.back()) +
           " where a baldwin record goes on with " + quoted(names[same]);
  }
  return column + " " + quoted(got[same]) + " is not a column of a baldwin record";
}

FormatRead format_of(const std::optional<csv::Record>& header, bool utf16) {
  if (utf16) return {std::nullopt, "its header is not that of a baldwin record (it is UTF-16 text, not UTF-8)"};
  if (!header || header->line_end.empty()) {
    return {std::nullopt, "its first line, the header of a baldwin record, has no line end"};
  }
  const std::optional<int> version = version_of_columns(header->fields);
  if (!version) {
    return {std::nullopt,
            "its header is not that of a baldwin record (" + header_difference(header->fields) + ")"};
  }
  return {Format{*version, std::string(header->line_end)}, {}};
}

// Why a record holds no row we can read; empty when it holds one.
std::string unreadable_because(const csv::Record& record, const std::vector<std::string_view>& columns,
                               int version, TrialRow& row) {
  const auto column = [&columns](std::size_t k) {
    return "column " + std::to_string(k + 1) + (k < columns.size() ? " (" + std::string(columns[k]) + ")" : "");
  };
  if (record.fault != csv::Fault::none) {
    return column(static_cast<std::size_t>(record.fault_column) - 1) + ": " +
           std::string(csv::describe(record.fault));
  }
  if (record.fields.size() != columns.size()) {
    return std::to_string(record.fields.size()) + " fields where the header has " + std::to_string(columns.size());
  }
  if (const std::optional<std::size_t> bad = read_row(record.fields, version, row)) {
    return column(*bad) + ": " + shown(record.fields[*bad]) + " is not a value of this column";
  }
  return {};
}

}  // namespace

FormatRead read_format(std::string_view bytes) {
  csv::Reader reader(bytes);
  return format_of(reader.next(), reader.utf16());
}

RecordRead read_record(std::string_view bytes) {
  csv::Reader reader(bytes);
  const std::optional<csv::Record> header = reader.next();
  RecordContents contents;
  if (!header && !reader.utf16()) return {std::move(contents), {}};
  FormatRead format = format_of(header, reader.utf16());
  if (!format.format) return {std::nullopt, std::move(format.problem)};
  contents.format = *format.format;

  const std::vector<std::string_view> columns = column_names(contents.format.version);
  while (std::optional<csv::Record> record = reader.next()) {
    if (record->fault == csv::Fault::none && record->fields == std::vector<std::string>{""}) continue;
    UnreadLine unread{UnreadLine::unreadable, record->line, record->begin, record->end, {}};
    if (record->line_end.empty()) {
      unread.kind = UnreadLine::torn;
      unread.reason = "the file ends inside it, before its line end";
      contents.unread.push_back(std::move(unread));
      continue;
    }
    TrialRow row;
    unread.reason = unreadable_because(*record, columns, contents.format.version, row);
    if (unread.reason.empty()) {
      contents.rows.push_back({record->line, std::move(row)});
    } else {
      contents.unread.push_back(std::move(unread));
    }
  }
  return {std::move(contents), {}};
}

}  // namespace record
