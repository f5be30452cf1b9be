// SPDX-License-Identifier: MIT
#include "record/record_reader.h"

#include <algorithm>

#include "csv/reader.h"

namespace record {

namespace {

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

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

// The line (from 1) where a record that a spreadsheet saved again as Shift_JIS shows it
// first: its header still plain ASCII, every line with other bytes Shift_JIS text, not
// UTF-8, and at least one two-byte character among them. None for a record in UTF-8,
// where a line of bytes that are not UTF-8 is damage that costs that line alone.
std::optional<int> shift_jis_line(std::string_view bytes) {
  std::optional<int> first;
  int line = 1;
  for (std::size_t begin = 0; begin < bytes.size(); ++line) {
    const std::size_t end = std::min(bytes.find('\n', begin), bytes.size());
    const std::string_view text = bytes.substr(begin, end - begin);
    begin = end + 1;
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) continue;
    bool two_byte = false;
    if (csv::is_utf8(text) || !csv::is_shift_jis(text, &two_byte)) return std::nullopt;
    if (two_byte && !first) first = line;
  }
  return first;
}

struct FormatRead {
  std::optional<Format> format;
  std::string problem;  // why there is none
  std::string remedy = std::string(kGiveAnotherFile);
};

// `bytes`: the file's whole lines, for the Shift_JIS check (a line cut short in the middle
// of a character is the end a write cut short, not another encoding).
FormatRead format_of(const std::optional<csv::Record>& header, bool utf16, std::string_view bytes) {
  if (utf16) return {std::nullopt, "its header is not that of a baldwin record (it is UTF-16 text, not UTF-8)"};
  if (!header || header->line_end.empty()) {
    return {std::nullopt, "its first line, the header of a baldwin record, has no line end"};
  }
  const std::optional<int> version = version_of_columns(header->fields);
  if (!version) {
    return {std::nullopt,
            "its header is not that of a baldwin record (" + header_difference(header->fields) + ")"};
  }
  if (const std::optional<int> line = shift_jis_line(bytes)) {
    return {std::nullopt,
            "is a baldwin record saved again as Shift_JIS text, by a spreadsheet perhaps (line " +
                std::to_string(*line) + " is Shift_JIS, not UTF-8), and a record takes only UTF-8",
            "convert it to UTF-8 first (in the spreadsheet, save it as \"CSV UTF-8\"; or iconv -f CP932 -t UTF-8), "
            "or give a new file"};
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

std::string shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() <= kLongest) return "'" + std::string(text) + "'";
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "...'";
}

RecordRead read_record(std::string_view bytes) {
  csv::Reader reader(bytes);
  const std::optional<csv::Record> header = reader.next();
  RecordContents contents;
  if (!header && !reader.utf16()) return {std::move(contents), {}};
  // The header of a new file, cut short as it was written: a record with nothing in it
  // yet. (Our headers are written without a byte-order mark.)
  if (header && header->line_end.empty() && header_line().starts_with(bytes)) {
    contents.unread.push_back({UnreadLine::torn, 1, 0, bytes.size(), "the file ends inside the header, before its line end"});
    contents.torn_from = 0;
    return {std::move(contents), {}};
  }
  FormatRead format = format_of(header, reader.utf16(), bytes.substr(0, bytes.rfind('\n') + 1));
  if (!format.format) return {std::nullopt, std::move(format.problem), std::move(format.remedy)};
  contents.format = *format.format;

  const std::vector<std::string_view> columns = column_names(contents.format.version);
  // Unread lines with a quote that is never closed, and the first of them since the
  // last row: from there on, other CSV readers see one field.
  std::vector<std::size_t> open_quotes;
  std::optional<std::size_t> open_quote_since_row;
  std::optional<std::size_t> torn_line;
  while (std::optional<csv::Record> record = reader.next()) {
    if (record->fault == csv::Fault::none && record->fields == std::vector<std::string>{""}) continue;
    UnreadLine unread{UnreadLine::unreadable, record->line, record->begin, record->end, {}};
    // In a CRLF file a last line that ends in a lone CR lost its LF.
    if (record->line_end.empty() ||
        (record->end == bytes.size() && record->line_end == "\r" && contents.format.line_end == "\r\n")) {
      torn_line = record->begin;
      unread.reason = "the file ends inside it, before its line end";
    } else {
      TrialRow row;
      unread.reason = unreadable_because(*record, columns, contents.format.version, row);
      if (unread.reason.empty()) {
        contents.rows.push_back({record->line, std::move(row)});
        open_quote_since_row.reset();
        continue;
      }
    }
    if (record->fault == csv::Fault::unclosed_quote) {
      open_quotes.push_back(contents.unread.size());
      if (!open_quote_since_row) open_quote_since_row = record->begin;
    }
    contents.unread.push_back(std::move(unread));
  }

  // The end a power cut tore: from the start of the row being written, or of the line
  // whose quote it never closed (a quoted observer ID over two lines, cut after the
  // line break).
  contents.torn_from = open_quote_since_row ? open_quote_since_row : torn_line;
  for (UnreadLine& unread : contents.unread) {
    if (contents.torn_from && unread.begin >= *contents.torn_from) unread.kind = UnreadLine::torn;
  }
  for (std::size_t i : open_quotes) {
    UnreadLine& unread = contents.unread[i];
    if (unread.kind == UnreadLine::unreadable) {
      unread.reason += ", so other programs (such as Python's csv module) read the rest of the file as part of it";
    }
  }
  return {std::move(contents), {}};
}

}  // namespace record
