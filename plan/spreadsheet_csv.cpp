// SPDX-License-Identifier: MIT
#include "plan/spreadsheet_csv.h"

#include <cstdint>

namespace plan {

namespace {

// Appended to both encoding errors so that the message names the export setting to choose.
constexpr std::string_view kSaveAsUtf8 = "save it as \"CSV UTF-8\"";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The lead byte gives the count of continuation bytes and the first payload bits, and each
// continuation byte adds six bits. For example, C3 A9 builds (0x03 << 6) | 0x29 = 0xE9, which is
// at least 0x80, so it passes; C0 80 builds 0 and fails as an overlong form.
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07;
    } else {
      return false;
    }
    // Fails when the sequence's last continuation byte would lie past the end of the text.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

std::vector<CsvRecord> read_spreadsheet_csv(std::string_view bytes) {
  // Excel's "Unicode text" is UTF-16 with a byte-order mark.
  if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF")) {
    throw CsvError(1, 0, "the file is UTF-16 text, not UTF-8: " + std::string(kSaveAsUtf8));
  }
  // A UTF-8 byte-order mark is dropped so that it does not become part of the first field.
  if (starts_with(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);

  std::vector<CsvRecord> records;
  CsvRecord record{1, {}};
  std::string field;
  int line = 1;
  int quote_line = 0;  // where the open quote is, 0 outside quotes
  // Set by a closing quote; until end_field clears it, only a comma or a line end may follow.
  bool after_quote = false;
  const auto end_field = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
    after_quote = false;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // A CR ends a line only when no LF follows it, so CRLF counts as one line end, at its LF.
    const bool line_end = c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'));
    if (quote_line != 0) {
      // A doubled quote is one literal quote. Line ends stay in the field but are still counted,
      // so later records report their true line.
      if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quote_line = 0;
        after_quote = true;
      } else {
        field += c;
        if (line_end) ++line;
      }
    } else if (c == ',') {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (!line_end) continue;  // the CR of a CRLF
      end_field();
      records.push_back(std::move(record));
      // The next record starts on the line after this line end.
      record = CsvRecord{++line, {}};
    } else if (after_quote) {
      throw CsvError(line, static_cast<int>(record.fields.size()) + 1,
                     "text after the closing quote of a quoted field");
    } else if (c == '"' && field.empty()) {
      // A quote opens quoting only as a field's first character; later in an unquoted field it is
      // kept as text.
      quote_line = line;
    } else {
      field += c;
    }
  }
  if (quote_line != 0) {
    throw CsvError(quote_line, static_cast<int>(record.fields.size()) + 1,
                   "the quote that opens this field is never closed");
  }
  // The last line needs no line end.
  if (!field.empty() || after_quote || !record.fields.empty()) {
    // Input that ends without a line end still yields its last record; input that ends with one
    // adds no empty record.
    end_field();
    records.push_back(std::move(record));
  }

  // Checked after splitting, so that the error can name the record's line and the field's number
  // from 1.
  for (const CsvRecord& r : records) {
    for (std::size_t k = 0; k < r.fields.size(); ++k) {
      if (!is_utf8(r.fields[k])) {
        throw CsvError(r.line, static_cast<int>(k) + 1,
                       "not UTF-8 text (a spreadsheet's Shift_JIS export?): " + std::string(kSaveAsUtf8));
      }
    }
  }
  return records;
}

}  // namespace plan
