#include "plan/plan_file.h"

#include <nettle/sha2.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "plan/spreadsheet_csv.h"

namespace plan {

namespace {

enum class Column { shape, figure_size, test_length, start_length, repetitions };

struct ColumnInfo {
  Column column;
  std::string_view name;
  bool required;
};

constexpr std::array<ColumnInfo, 5> kColumns = {{
    {Column::shape, "shape", true},
    {Column::figure_size, "figure_size", true},
    {Column::test_length, "test_length", true},
    {Column::start_length, "start_length", false},
    {Column::repetitions, "repetitions", false},
}};

constexpr std::string_view kColumnList = "shape, figure_size, test_length, start_length, repetitions";
constexpr std::string_view kShapeList = "square, circle, 正方形 and 円";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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

bool blank(const CsvRecord& record) {
  for (const std::string& field : record.fields) {
    if (!trimmed(field).empty()) return false;
  }
  return true;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::optional<stimulus::Shape> shape_from_name(std::string_view name) {
  if (name == "square" || name == "正方形") return stimulus::kSquare;
  if (name == "circle" || name == "円") return stimulus::kCircle;
  return std::nullopt;
}

WholeNumber read_whole_number(std::string_view text, ValueRange range) {
  const std::string_view number = trimmed(text);
  std::string_view digits = number;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return {std::nullopt, quoted(text) + " is not a whole number"};
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data() + (number.front() == '+'),
                                            number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || value < range.least ||
      value > range.most) {
    return {std::nullopt, "must be from " + std::to_string(range.least) + " to " +
                              std::to_string(range.most) + ", not " + shown(number)};
  }
  return {static_cast<std::int32_t>(value), {}};
}

std::vector<Condition> parse_conditions(std::string_view bytes, std::string_view shown_name) {
  std::vector<CsvRecord> records;
  try {
    records = read_spreadsheet_csv(bytes);
  } catch (const CsvError& e) {
    throw PlanError(where(shown_name, e.line(), e.column()) + e.what());
  }
  auto record = records.begin();
  while (record != records.end() && blank(*record)) ++record;
  if (record == records.end()) throw PlanError(std::string(shown_name) + ": the file is empty");

  // Which column each header cell names; none for a cell left empty.
  const CsvRecord& header = *record;
  std::vector<std::optional<Column>> columns;
  std::array<int, kColumns.size()> column_of{};  // 1-based, 0: not there
  for (std::size_t k = 0; k < header.fields.size(); ++k) {
    const int number = static_cast<int>(k) + 1;
    const std::string_view name = trimmed(header.fields[k]);
    if (name.empty()) {
      columns.emplace_back();
      continue;
    }
    const ColumnInfo* info = nullptr;
    for (const ColumnInfo& c : kColumns) {
      if (c.name == name) info = &c;
    }
    if (info == nullptr) {
      throw PlanError(where(shown_name, header.line, number) + "unknown column " + quoted(name) +
                      " (a plan has the columns " + std::string(kColumnList) + ")");
    }
    int& seen = column_of[static_cast<std::size_t>(info->column)];
    if (seen != 0) {
      throw PlanError(where(shown_name, header.line, number) + "column '" + std::string(name) +
                      "' again (it is column " + std::to_string(seen) + " already)");
    }
    seen = number;
    columns.emplace_back(info->column);
  }
  for (const ColumnInfo& c : kColumns) {
    if (c.required && column_of[static_cast<std::size_t>(c.column)] == 0) {
      throw PlanError(where(shown_name, header.line) + "no column '" + std::string(c.name) +
                      "' (a plan needs shape, figure_size and test_length)");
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
      if (k >= columns.size() || !columns[k]) {
        if (!cell.empty()) {
          throw PlanError(where(shown_name, record->line, number) + quoted(cell) +
                          " stands under no column name");
        }
        continue;
      }
      const ColumnInfo& info = kColumns[static_cast<std::size_t>(*columns[k])];
      const std::string place = where(shown_name, record->line, number, info.name);
      if (cell.empty()) {
        if (info.required) throw PlanError(place + "no value");
        continue;
      }
      if (info.column == Column::shape) {
        const std::optional<stimulus::Shape> shape = shape_from_name(cell);
        if (!shape) {
          throw PlanError(place + "unknown shape " + quoted(cell) + " (a plan knows " +
                          std::string(kShapeList) + ")");
        }
        condition.shape = *shape;
        continue;
      }
      const ValueRange range = info.column == Column::figure_size   ? kFigureSizeRange
                               : info.column == Column::test_length ? kTestLengthRange
                               : info.column == Column::start_length ? kStartLengthRange
                                                                     : kRepetitionsRange;
      const WholeNumber read = read_whole_number(cell, range);
      if (!read.value) throw PlanError(place + read.problem);
      switch (info.column) {
        case Column::figure_size: condition.figure_size = *read.value; break;
        case Column::test_length: condition.test_length = *read.value; break;
        case Column::start_length: condition.start_length = *read.value; break;
        case Column::repetitions: condition.repetitions = *read.value; break;
        case Column::shape: break;
      }
    }
    conditions.push_back(condition);
  }
  if (conditions.empty()) {
    throw PlanError(where(shown_name, header.line) + "a header but no rows of conditions under it");
  }
  return conditions;
}

Plan load_plan(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw PlanError(path + ": cannot read it: " + std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw PlanError(path + ": cannot read it: " + std::strerror(error));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > kMostPlanBytes) {
      ::close(fd);
      throw PlanError(path + ": larger than " + std::to_string(kMostPlanBytes / 1024 / 1024) +
                      " MiB, which no plan is");
    }
  }
  ::close(fd);
  return Plan{name, sha256_hex(bytes), parse_conditions(bytes, path)};
}

}  // namespace plan
