// SPDX-License-Identifier: MIT
#pragma once
// CSV text as our programs and spreadsheets save it: UTF-8 with or without a byte-order
// mark, LF, CRLF or CR line ends, fields in double quotes (quotes doubled inside) where
// they hold a comma, a quote or a line break. Read record by record: a record that is
// wrong says what is wrong with it and where, and the records around it are read as
// usual, so that one damaged line never costs the rest of a file.
//
// No exceptions: the same code runs in the browser, whose WebAssembly runtime cannot
// catch them. Every fault is a value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// What is wrong with one record. Its fields are then as far as they could be read.
enum class Fault {
  none,
  not_utf8,          // a field's bytes are not UTF-8 text
  unclosed_quote,    // a quote opens a field and no quote closes it before the text ends
  text_after_quote,  // text between a field's closing quote and the next comma or line end
};

// "the quote that opens this field is never closed", and the like.
std::string_view describe(Fault fault);

struct Record {
  int line = 0;  // the line where the record starts, from 1
  // Its bytes in the text (a byte-order mark before the first record included), its
  // line end too.
  std::size_t begin = 0, end = 0;
  // "\n", "\r\n" or "\r"; empty for a last record that the text ends without one.
  std::string_view line_end;
  std::vector<std::string> fields;
  Fault fault = Fault::none;
  int fault_line = 0;    // where the first fault is: the line, from 1,
  int fault_column = 0;  // and the field, from 1
};

class Reader {
 public:
  explicit Reader(std::string_view bytes);

  // UTF-16 text (a spreadsheet's "Unicode text", with its byte-order mark): it holds no
  // records we can read.
  bool utf16() const { return utf16_; }

  // The next record, or none at the end of the text. A blank line is a record of one
  // empty field. A quote that is never closed spoils only the line it stands on: the
  // record ends with that line and the next line is read as a record of its own.
  std::optional<Record> next();

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool utf16_ = false;
};

// Every record of the text, blank lines included.
std::vector<Record> read_all(std::string_view bytes);

// Well-formed UTF-8: no stray or missing continuation bytes, overlong forms or surrogates.
bool is_utf8(std::string_view text);

}  // namespace csv
