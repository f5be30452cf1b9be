// SPDX-License-Identifier: MIT
#pragma once
// CSV text as a spreadsheet saves it: UTF-8 with or without a byte-order mark, LF, CRLF
// or CR line ends, fields in double quotes (quotes doubled inside) where they hold a
// comma, a quote or a line break.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plan {

struct CsvRecord {
  int line = 0;  // the line where the record starts, from 1
  std::vector<std::string> fields;
};

// Text that is not CSV we can read. column is 0 when the fault is not in one field.
class CsvError : public std::runtime_error {
 public:
  CsvError(int line, int column, const std::string& message)
      : std::runtime_error(message), line_(line), column_(column) {}
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// Every record, blank lines included (as one empty field). Throws CsvError for a quote
// that is never closed, text after a closing quote, and text that is not UTF-8.
std::vector<CsvRecord> read_spreadsheet_csv(std::string_view bytes);

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms or surrogates.
bool is_utf8(std::string_view text);

}  // namespace plan
