// SPDX-License-Identifier: MIT
#pragma once
// A record file read back: the version and line end its header gives, each row as a
// TrialRow with its line, and the lines that hold no row we can read, with why. Each
// column reads its own field (trial_row.cpp), so the columns are named in one place.
// A damaged line costs only itself: the rows around it are read as usual. Errors are
// values, not exceptions.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/trial_row.h"

namespace record {

// What the header says: the version of the columns, and the line end the file's rows
// take (a spreadsheet that saved the file again may have made it CRLF).
struct Format {
  int version = kRecordVersion;
  std::string line_end = "\n";
};

struct FormatRead {
  std::optional<Format> format;
  // Why there is none, to follow "the file exists and ": "its header is not that of a
  // baldwin record (column 1 is "name" where a baldwin record has "observer")".
  std::string problem;
};

// The header at the start of a record's bytes; `bytes` need to hold only its first line.
FormatRead read_format(std::string_view bytes);

struct ReadRow {
  int line = 0;  // the line where the row starts, from 1
  TrialRow row;
};

// A line (or a record over several lines) that holds no row we can read.
struct UnreadLine {
  enum Kind {
    // The last line, without its line end: a write cut short by a power cut or a crash.
    torn,
    // Not CSV (bytes that are not UTF-8, a quote that is never closed), another number
    // of fields than the header's, or a value that its column never holds.
    unreadable,
  };
  Kind kind = unreadable;
  int line = 0;                    // where it starts, from 1
  std::size_t begin = 0, end = 0;  // its bytes in the file, line end included
  std::string reason;              // "column 1 (observer): not UTF-8 text"
};

struct RecordContents {
  Format format;
  std::vector<ReadRow> rows;
  std::vector<UnreadLine> unread;
};

struct RecordRead {
  std::optional<RecordContents> contents;  // none: the bytes are no baldwin record
  std::string problem;                     // why, as read_format says it
};

// A whole record file's bytes. An empty file is a record without rows.
RecordRead read_record(std::string_view bytes);

}  // namespace record
