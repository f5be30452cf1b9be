// SPDX-License-Identifier: MIT
#include "plan/plan_file.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "csv/reader.h"

namespace plan {

namespace {

// The plan's columns. Each sets its member of the condition from the cell's value (the
// shape's value being its index).
struct ColumnInfo {
  std::string_view name;
  bool required;
  ValueRange range;  // for the whole numbers
  void (*set)(Condition&, std::int32_t);
};

constexpr std::array<ColumnInfo, 5> kColumns = {{
    {"shape", true, {}, [](Condition& c, std::int32_t v) { c.shape = v; }},
    {"figure_size", true, kFigureSizeRange, [](Condition& c, std::int32_t v) { c.figure_size = v; }},
    {"test_length", true, kTestLengthRange, [](Condition& c, std::int32_t v) { c.test_length = v; }},
    {"start_length", false, kStartLengthRange, [](Condition& c, std::int32_t v) { c.start_length = v; }},
    {"repetitions", false, kRepetitionsRange, [](Condition& c, std::int32_t v) { c.repetitions = v; }},
}};
constexpr const ColumnInfo* kShapeColumn = &kColumns[0];

std::string column_names(bool required_only) {
  std::vector<std::string_view> names;
  for (const ColumnInfo& c : kColumns) {
    if (c.required || !required_only) names.push_back(c.name);
  }
  return and_list(names);
}

// The names a plan gives the shapes: the record's, then the shape choice's own texts.
std::string shape_names() {
  std::vector<std::string_view> names;
  for (const stimulus::Shape& s : stimulus::kShapes) names.push_back(s.name);
  for (const stimulus::Shape& s : stimulus::kShapes) names.push_back(s.radio_text);
  return and_list(names);
}

// Blanks around a value mean nothing, nor does a line break typed at a cell's end.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A cell as a message shows it: a pasted essay is cut short, on a character boundary.
std::string shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() <= kLongest) return std::string(text);
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

std::string quoted(std::string_view text) { return "'" + shown(text) + "'"; }

std::string where(std::string_view file, int line, int column = 0, std::string_view column_name = {}) {
  std::string place = std::string(file) + ", line " + std::to_string(line);
  if (column != 0) {
    place += ", column " + std::to_string(column);
    if (!column_name.empty()) place += " (" + std::string(column_name) + ")";
  }
  return place + ": ";
}

bool blank(const csv::Record& record) {
  for (const std::string& field : record.fields) {
    if (!trimmed(field).empty()) return false;
  }
  return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSaveAsUtf8 = "save it as \"CSV UTF-8\"";

// A spreadsheet's own file, which holds no text: "an Excel workbook" and the like, or
// empty for anything else. Workbooks are ZIP files (.xlsx, .ods) or, from older Excel,
// OLE2 compound files (.xls).
std::string workbook(std::string_view bytes) {
  if (bytes.starts_with("PK\x03\x04")) {
    // An OpenDocument file starts with its uncompressed "mimetype" entry.
    if (bytes.size() > 38 && bytes.substr(30, 8) == "mimetype" &&
        bytes.substr(38, 60).find("opendocument") != std::string_view::npos) {
      return "an OpenDocument spreadsheet, not CSV: save it as \"Text CSV\" with the character set UTF-8";
    }
    return "an Excel workbook, not CSV: " + std::string(kSaveAsUtf8);
  }
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return "an Excel workbook, not CSV: " + std::string(kSaveAsUtf8);
  }
  return {};
}

// A number as a Japanese input method types it in full-width characters (全角): digits
// U+FF10 to U+FF19, signs U+FF0B and U+FF0D, the space U+3000. Their half-width text,
// and which kinds there were; none when the text has none of them.
struct HalfWidth {
  std::string text;
  std::vector<std::string_view> kinds;  // "digits", "signs", "spaces"
};
std::optional<HalfWidth> half_width(std::string_view text) {
  HalfWidth half;
  const auto saw = [&half](std::string_view kind) {
    if (std::find(half.kinds.begin(), half.kinds.end(), kind) == half.kinds.end()) half.kinds.push_back(kind);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    const auto third = rest.size() >= 3 ? static_cast<unsigned char>(rest[2]) : 0u;
    if (rest.starts_with("\xEF\xBC") && third >= 0x90 && third <= 0x99) {
      half.text += static_cast<char>('0' + (third - 0x90));
      saw("digits");
    } else if (rest.starts_with("\xEF\xBC\x8B") || rest.starts_with("\xEF\xBC\x8D")) {
      half.text += third == 0x8B ? '+' : '-';
      saw("signs");
    } else if (rest.starts_with("\xE3\x80\x80")) {
      half.text += ' ';
      saw("spaces");
    } else {
      half.text += text[i];
      continue;
    }
    i += 2;
  }
  if (half.kinds.empty()) return std::nullopt;
  return half;
}

}  // namespace

std::string describe(const TextForm& form) {
  return std::string(form.line_ends) + " line ends" + (form.byte_order_mark ? " and a byte-order mark" : "");
}

TextForm form_of(std::string_view bytes) {
  TextForm form;
  form.byte_order_mark = bytes.starts_with(kByteOrderMark);
  const std::size_t end = bytes.find_first_of("\r\n");
  if (end != std::string_view::npos && bytes[end] == '\r') {
    form.line_ends = end + 1 < bytes.size() && bytes[end + 1] == '\n' ? "CRLF" : "CR";
  }
  return form;
}

std::string in_form(std::string_view bytes, const TextForm& form) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  const std::string_view line_end = form.line_ends == "CRLF" ? "\r\n" : form.line_ends == "CR" ? "\r" : "\n";
  std::string text = form.byte_order_mark ? std::string(kByteOrderMark) : std::string();
  text.reserve(bytes.size() + bytes.size() / 16 + 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      text += line_end;
    } else if (bytes[i] == '\n') {
      text += line_end;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

std::vector<TextForm> other_forms(const TextForm& form) {
  std::vector<TextForm> others;
  for (const std::string_view ends : {"LF", "CRLF", "CR"}) {
    for (const bool mark : {false, true}) {
      const TextForm other{ends, mark};
      if (other != form) others.push_back(other);
    }
  }
  return others;
}

bool Plan::same_text(std::string_view digest) const { return digest == sha256 || other_form(digest) != nullptr; }

const FormDigest* Plan::other_form(std::string_view digest) const {
  // A text without line ends is the same in some forms.
  if (digest == sha256) return nullptr;
  const auto found = std::find_if(other_forms.begin(), other_forms.end(),
                                  [digest](const FormDigest& f) { return f.sha256 == digest; });
  return found == other_forms.end() ? nullptr : &*found;
}

std::optional<std::int32_t> shape_from_name(std::string_view name) {
  for (const stimulus::Shape& s : stimulus::kShapes) {
    if (s.name == name || s.radio_text == name) return s.index;
  }
  return std::nullopt;
}

WholeNumber read_whole_number(std::string_view text, ValueRange range) {
  const std::string_view number = trimmed(text);
  std::string_view digits = number;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    std::string problem = quoted(text) + " is not a whole number";
    if (const std::optional<HalfWidth> half = half_width(number)) {
      problem += ": it holds full-width " + and_list(half->kinds) + " (全角)";
      if (const WholeNumber again = read_whole_number(half->text, range); again.value) {
        problem += "; type it in half-width characters (半角): " + std::to_string(*again.value);
      }
    }
    return {std::nullopt, problem};
  }
  std::int64_t value = 0;
  const auto [end, error] =
      std::from_chars(number.data() + (number.front() == '+'), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || value < range.least ||
      value > range.most) {
    return {std::nullopt, "must be from " + std::to_string(range.least) + " to " +
                              std::to_string(range.most) + ", not " + shown(number)};
  }
  return {static_cast<std::int32_t>(value), {}};
}

Checked<std::vector<Condition>> parse_conditions(std::string_view bytes, std::string_view shown_name) {
  using Result = Checked<std::vector<Condition>>;
  const auto refused = [](std::string problem) { return Result{std::nullopt, std::move(problem)}; };
  if (const std::string book = workbook(bytes); !book.empty()) {
    return refused(std::string(shown_name) + ": the file is " + book);
  }
  csv::Reader reader(bytes);
  if (reader.utf16()) {
    return refused(where(shown_name, 1) + "the file is UTF-16 text, not UTF-8: " + std::string(kSaveAsUtf8));
  }
  std::vector<csv::Record> records;
  while (std::optional<csv::Record> read = reader.next()) records.push_back(std::move(*read));
  for (const csv::Record& r : records) {
    if (r.fault == csv::Fault::none) continue;
    std::string problem(csv::describe(r.fault));
    if (r.fault == csv::Fault::not_utf8) problem += " (a spreadsheet's Shift_JIS export?): " + std::string(kSaveAsUtf8);
    return refused(where(shown_name, r.fault_line, r.fault_column) + problem);
  }
  auto record = records.begin();
  while (record != records.end() && blank(*record)) ++record;
  if (record == records.end()) return refused(std::string(shown_name) + ": the file is empty");

  // Which column each header cell names; none for a cell left empty.
  const csv::Record& header = *record;
  std::vector<const ColumnInfo*> columns;
  std::array<int, kColumns.size()> column_of{};  // 1-based, 0: not there
  for (std::size_t k = 0; k < header.fields.size(); ++k) {
    const int number = static_cast<int>(k) + 1;
    const std::string_view name = trimmed(header.fields[k]);
    if (name.empty()) {
      columns.push_back(nullptr);
      continue;
    }
    const ColumnInfo* info = nullptr;
    for (const ColumnInfo& c : kColumns) {
      if (c.name == name) info = &c;
    }
    if (info == nullptr) {
      // A spreadsheet set to another separator writes the whole header as one cell.
      const std::string hint = name.find_first_of(";\t") != std::string_view::npos
                                   ? "a plan's columns are separated by commas"
                                   : "a plan has the columns " + column_names(false);
      return refused(where(shown_name, header.line, number) + "unknown column " + quoted(name) + " (" + hint + ")");
    }
    int& seen = column_of[static_cast<std::size_t>(info - kColumns.data())];
    if (seen != 0) {
      return refused(where(shown_name, header.line, number) + "a second column '" + std::string(name) +
                     "' (the first is column " + std::to_string(seen) + ")");
    }
    seen = number;
    columns.push_back(info);
  }
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (kColumns[i].required && column_of[i] == 0) {
      return refused(where(shown_name, header.line) + "no column '" + std::string(kColumns[i].name) +
                     "' (a plan needs " + column_names(true) + ")");
    }
  }

  std::vector<Condition> conditions;
  for (++record; record != records.end(); ++record) {
    if (blank(*record)) continue;
    Condition condition;
    condition.number = static_cast<int>(conditions.size()) + 1;
    condition.line = record->line;
    for (std::size_t k = 0; k < std::max(record->fields.size(), columns.size()); ++k) {
      const std::string_view cell = k < record->fields.size() ? trimmed(record->fields[k]) : "";
      const int number = static_cast<int>(k) + 1;
      if (k >= columns.size() || columns[k] == nullptr) {
        if (!cell.empty()) {
          return refused(where(shown_name, record->line, number) + quoted(cell) + " stands under no column name");
        }
        continue;
      }
      const ColumnInfo& info = *columns[k];
      const std::string place = where(shown_name, record->line, number, info.name);
      if (cell.empty()) {
        if (info.required) return refused(place + "no value");
        continue;
      }
      if (&info == kShapeColumn) {
        const std::optional<std::int32_t> shape = shape_from_name(cell);
        if (!shape) return refused(place + "unknown shape " + quoted(cell) + " (a plan knows " + shape_names() + ")");
        info.set(condition, *shape);
        continue;
      }
      const WholeNumber read = read_whole_number(cell, info.range);
      if (!read.value) return refused(place + read.problem);
      info.set(condition, *read.value);
    }
    conditions.push_back(condition);
  }
  if (conditions.empty()) return refused(where(shown_name, header.line) + "no rows of conditions under the header");
  return {std::move(conditions), {}};
}

}  // namespace plan
