// SPDX-License-Identifier: MIT
#include "csv/reader.h"

#include <cstdint>

namespace csv {

namespace {

// The constructor skips the UTF-8 byte-order mark, but the first record's begin stays 0, so the
// mark counts as part of that record's bytes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the line end at i: 2 for CRLF, 1 for a lone LF or CR, 0 for none.
std::size_t line_end_at(std::string_view bytes, std::size_t i) {
  // Callers pass only i < bytes.size(); a CR followed by LF counts as one two-byte line end.
  if (bytes[i] == '\n') return 1;
  if (bytes[i] != '\r') return 0;
  return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
}

}  // namespace

std::string_view describe(Fault fault) {
  switch (fault) {
    case Fault::none: return "";
    case Fault::not_utf8: return "not UTF-8 text";
    case Fault::unclosed_quote: return "the quote that opens this field is never closed";
    case Fault::text_after_quote: return "text after the closing quote of a quoted field";
  }
  // Reached only for a value outside the enum's named ones.
  return "";
}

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
    // The last continuation byte sits at i + extra, so the sequence must end inside the text: a
    // lone "\xC3" at the end is rejected.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // The smallest code point for each length rejects overlong forms: C0 80 decodes to 0, below
    // 0x80. Lead bytes F5 to F7 pass the mask but decode above 0x10FFFF and are rejected too.
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

Reader::Reader(std::string_view bytes) : bytes_(bytes) {
  // A UTF-16 byte-order mark makes next return nothing at all, so read_all gives no records.
  utf16_ = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (bytes.starts_with(kByteOrderMark)) pos_ = kByteOrderMark.size();
}

std::optional<Record> Reader::next() {
  // A text ending in a line end leaves pos_ at the end, so it yields no extra empty record.
  if (utf16_ || pos_ >= bytes_.size()) return std::nullopt;
  Record record;
  record.line = line_;
  record.begin = record.line == 1 ? 0 : pos_;
  std::string field;
  int field_line = line_;
  bool quoted = false, after_quote = false;
  std::size_t quote_at = 0;
  int quote_line = 0;
  // Only the first fault of a record is kept; later ones are ignored.
  const auto fault = [&record](Fault f, int line, std::size_t column) {
    if (record.fault != Fault::none) return;
    record.fault = f;
    record.fault_line = line;
    record.fault_column = static_cast<int>(column);
  };
  const auto end_field = [&] {
    // The check runs on the field after its quotes are undone; the column is the field's number
    // from 1.
    if (!is_utf8(field)) fault(Fault::not_utf8, field_line, record.fields.size() + 1);
    record.fields.push_back(std::move(field));
    field.clear();
    after_quote = false;
    // A field's faults are reported on the line where it starts, which differs from the record's
    // line after a quoted line break.
    field_line = line_;
  };
  const auto end_record = [&](std::size_t end, std::size_t line_end) {
    end_field();
    record.line_end = bytes_.substr(end, line_end);
    // Moving pos_ past the line end makes the next call start at the following line.
    record.end = pos_ = end + line_end;
    return record;
  };

  std::size_t i = pos_;
  while (i < bytes_.size()) {
    const char c = bytes_[i];
    const std::size_t line_end = line_end_at(bytes_, i);
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character.
      if (c == '"' && i + 1 < bytes_.size() && bytes_[i + 1] == '"') {
        field += '"';
        i += 2;
      } else if (c == '"') {
        quoted = false;
        after_quote = true;
        ++i;
      } else {
        // Line ends inside quotes stay in the field byte for byte (CRLF as two bytes) and still
        // advance the line count.
        field.append(bytes_.substr(i, line_end > 0 ? line_end : 1));
        if (line_end > 0) ++line_;
        i += line_end > 0 ? line_end : 1;
      }
      continue;
    }
    if (line_end > 0) {
      ++line_;
      return end_record(i, line_end);
    }
    if (c == ',') {
      end_field();
    } else if (after_quote) {
      fault(Fault::text_after_quote, line_, record.fields.size() + 1);
      field += c;
    } else if (c == '"' && field.empty()) {
      quoted = true;
      quote_at = i;
      quote_line = line_;
    } else {
      field += c;
    }
    ++i;
  }
  // A text with no final line end leaves this record's line_end empty.
  if (!quoted) return end_record(bytes_.size(), 0);

  // The quote runs to the end of the text: most likely a stray one. The record ends with
  // its line, so that the lines after it are read as they stand.
  fault(Fault::unclosed_quote, quote_line, record.fields.size() + 1);
  std::size_t end = quote_at + 1;
  while (end < bytes_.size() && line_end_at(bytes_, end) == 0) ++end;
  // The spoiled field becomes the raw rest of the quote's line after the quote, quotes and all
  // undone; the fields before it on that line stay as read.
  field.assign(bytes_.substr(quote_at + 1, end - quote_at - 1));
  // The lines already counted inside the quote are taken back, so the next record's line number is
  // the line after the quote's.
  line_ = quote_line + 1;
  return end_record(end, end < bytes_.size() ? line_end_at(bytes_, end) : 0);
}

std::vector<Record> read_all(std::string_view bytes) {
  std::vector<Record> records;
  Reader reader(bytes);
  while (std::optional<Record> record = reader.next()) records.push_back(std::move(*record));
  return records;
}

}  // namespace csv
