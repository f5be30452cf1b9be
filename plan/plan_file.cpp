// SPDX-License-Identifier: MIT
#include "plan/plan_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "csv/reader.h"
#include "digest/sha256.h"
#include "fileio/file_io.h"

namespace plan {

namespace {

// The plan's columns. Each sets its member of the condition from the cell's value (the
// shape's value being its index).
struct ColumnInfo {
  // Compared exactly, case and all, with each trimmed header cell.
  std::string_view name;
  bool required;
  ValueRange range;  // for the whole numbers
  void (*set)(Condition&, std::int32_t);
};

// This order is the order of column_of's slots and of the names the messages list, and
// kShapeColumn relies on shape coming first.
constexpr std::array<ColumnInfo, 5> kColumns = {{
    {"shape", true, {}, [](Condition& c, std::int32_t v) { c.shape = v; }},
    {"figure_size", true, kFigureSizeRange, [](Condition& c, std::int32_t v) { c.figure_size = v; }},
    {"test_length", true, kTestLengthRange, [](Condition& c, std::int32_t v) { c.test_length = v; }},
    {"start_length", false, kStartLengthRange, [](Condition& c, std::int32_t v) { c.start_length = v; }},
    {"repetitions", false, kRepetitionsRange, [](Condition& c, std::int32_t v) { c.repetitions = v; }},
}};
// parse_conditions tells the shape column by this address, since only its cells are names rather
// than numbers.
constexpr const ColumnInfo* kShapeColumn = &kColumns[0];


// "a, b and c".
std::string and_list(const std::vector<std::string_view>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // One name comes back alone, two give "a and b", and none gives an empty string.
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// With required_only, only the required columns ("shape, figure_size and test_length"); otherwise
// all five.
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
  // An empty text or one of blanks only becomes empty, which the callers treat as no value.
  if (first == std::string_view::npos) return {};
  // The length runs from the first to the last non-blank byte, both included.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A cell as a message shows it: a pasted essay is cut short, on a character boundary.
std::string shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() <= kLongest) return std::string(text);
  // The cut backs up past UTF-8 continuation bytes (10xxxxxx) to the lead byte of the character it
  // would split, so that character is dropped whole.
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

// A record with no fields, or with only blank cells, is blank.
bool blank(const csv::Record& record) {
  for (const std::string& field : record.fields) {
    if (!trimmed(field).empty()) return false;
  }
  return true;
}

}  // namespace

// Exact comparison with each shape's name and radio text; the first shape in kShapes that matches
// wins.
std::optional<std::int32_t> shape_from_name(std::string_view name) {
  for (const stimulus::Shape& s : stimulus::kShapes) {
    if (s.name == name || s.radio_text == name) return s.index;
  }
  return std::nullopt;
}

WholeNumber read_whole_number(std::string_view text, ValueRange range) {
  const std::string_view number = trimmed(text);
  std::string_view digits = number;
  // The sign is set aside only for the digit test, so "+-5", "1.5" and an empty cell are refused
  // here as not whole numbers.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return {std::nullopt, quoted(text) + " is not a whole number"};
  }
  // Read into 64 bits; too many digits make from_chars fail, and that failure gives the same range
  // message as a value out of range.
  std::int64_t value = 0;
  // from_chars takes a '-' but not a '+', so a leading '+' is stepped over: " +12 " reads as 12.
  const auto [end, error] =
      std::from_chars(number.data() + (number.front() == '+'), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || value < range.least ||
      value > range.most) {
    return {std::nullopt, "must be from " + std::to_string(range.least) + " to " +
                              std::to_string(range.most) + ", not " + shown(number)};
  }
  // The range bounds are 32-bit, so a value within them survives the cast.
  return {static_cast<std::int32_t>(value), {}};
}

std::vector<Condition> parse_conditions(std::string_view bytes, std::string_view shown_name) {
  constexpr std::string_view kSaveAsUtf8 = "save it as \"CSV UTF-8\"";
  csv::Reader reader(bytes);
  if (reader.utf16()) {
    throw PlanError(where(shown_name, 1) + "the file is UTF-16 text, not UTF-8: " + std::string(kSaveAsUtf8));
  }
  // All records are read before any fault is reported; the first faulted record in file order is
  // the one named.
  std::vector<csv::Record> records;
  while (std::optional<csv::Record> read = reader.next()) records.push_back(std::move(*read));
  for (const csv::Record& r : records) {
    if (r.fault == csv::Fault::none) continue;
    std::string problem(csv::describe(r.fault));
    if (r.fault == csv::Fault::not_utf8) problem += " (a spreadsheet's Shift_JIS export?): " + std::string(kSaveAsUtf8);
    throw PlanError(where(shown_name, r.fault_line, r.fault_column) + problem);
  }
  // Blank records above the header are passed over; the first record with a non-blank cell is the
  // header.
  auto record = records.begin();
  while (record != records.end() && blank(*record)) ++record;
  if (record == records.end()) throw PlanError(std::string(shown_name) + ": the file is empty");

  // Which column each header cell names; none for a cell left empty.
  const csv::Record& header = *record;
  // One entry per header cell, by position, so a row's k-th cell is looked up as columns[k].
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
      // kColumns' names differ, so at most one matches.
      if (c.name == name) info = &c;
    }
    if (info == nullptr) {
      // A spreadsheet set to another separator writes the whole header as one cell.
      const std::string hint = name.find_first_of(";\t") != std::string_view::npos
                                   ? "a plan's columns are separated by commas"
                                   : "a plan has the columns " + column_names(false);
      throw PlanError(where(shown_name, header.line, number) + "unknown column " + quoted(name) + " (" +
                      hint + ")");
    }
    // The pointer's distance from the start of kColumns is the column's slot in column_of.
    int& seen = column_of[static_cast<std::size_t>(info - kColumns.data())];
    if (seen != 0) {
      throw PlanError(where(shown_name, header.line, number) + "a second column '" + std::string(name) +
                      "' (the first is column " + std::to_string(seen) + ")");
    }
    seen = number;
    columns.push_back(info);
  }
  // Only the first missing required column, in kColumns order, is reported.
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (kColumns[i].required && column_of[i] == 0) {
      throw PlanError(where(shown_name, header.line) + "no column '" + std::string(kColumns[i].name) +
                      "' (a plan needs " + column_names(true) + ")");
    }
  }

  std::vector<Condition> conditions;
  for (++record; record != records.end(); ++record) {
    if (blank(*record)) continue;
    Condition condition;
    condition.number = static_cast<int>(conditions.size()) + 1;
    condition.line = record->line;
    // Up to the longer of row and header, so a short row still has its missing required cells
    // refused and a long one its stray cells.
    for (std::size_t k = 0; k < std::max(record->fields.size(), columns.size()); ++k) {
      const std::string_view cell = k < record->fields.size() ? trimmed(record->fields[k]) : "";
      const int number = static_cast<int>(k) + 1;
      // A cell beyond the header, or under an empty header cell, may only be empty.
      if (k >= columns.size() || columns[k] == nullptr) {
        if (!cell.empty()) {
          throw PlanError(where(shown_name, record->line, number) + quoted(cell) +
                          " stands under no column name");
        }
        continue;
      }
      const ColumnInfo& info = *columns[k];
      const std::string place = where(shown_name, record->line, number, info.name);
      // An empty optional cell leaves its member of the Condition as none.
      if (cell.empty()) {
        if (info.required) throw PlanError(place + "no value");
        continue;
      }
      // The shape column takes a name through shape_from_name; each other column takes a whole
      // number within its range.
      if (&info == kShapeColumn) {
        const std::optional<std::int32_t> shape = shape_from_name(cell);
        if (!shape) {
          throw PlanError(place + "unknown shape " + quoted(cell) + " (a plan knows " + shape_names() + ")");
        }
        info.set(condition, *shape);
        continue;
      }
      const WholeNumber read = read_whole_number(cell, info.range);
      if (!read.value) throw PlanError(place + read.problem);
      info.set(condition, *read.value);
    }
    conditions.push_back(condition);
  }
  // A header alone, or with only blank rows below it, is refused.
  if (conditions.empty()) {
    throw PlanError(where(shown_name, header.line) + "no rows of conditions under the header");
  }
  return conditions;
}

Plan load_plan(const std::string& path) {
  // The plan's name is the part after the last '/', while messages below name the file by its
  // whole path.
  const std::string name = path.substr(path.rfind('/') + 1);
  const fileio::FileBytes file = fileio::read_whole_file(path, kMostPlanBytes);
  if (file.error == EFBIG) {
    throw PlanError(path + ": larger than " + std::to_string(kMostPlanBytes / 1024 / 1024) +
                    " MiB, which no plan is");
  }
  if (file.error != 0) throw PlanError(path + ": cannot read it: " + std::strerror(file.error));
  const std::string& bytes = file.bytes;
  return Plan{name, digest::sha256_hex(bytes), parse_conditions(bytes, path)};
}

}  // namespace plan
