// SPDX-License-Identifier: MIT
#pragma once
// A record file read back: the version and line end its header gives, each row as a
// TrialRow with its line, the lines that hold no row we can read, with why, and the end
// of the file that a write cut short. Each column reads its own field (trial_row.cpp),
// so the columns are named in one place. A damaged line costs only itself: the rows
// around it are read as usual. Errors are values, not exceptions.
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

// What the user is told to do with a file that is no record we can add to.
inline constexpr std::string_view kGiveAnotherFile = "give a new file or one written by baldwin";

struct ReadRow {
  int line = 0;  // the line where the row starts, from 1
  TrialRow row;
};

// A line (or a record over several lines) that holds no row we can read.
struct UnreadLine {
  enum Kind {
    // In the end of the file that a write cut short (a power cut, a crash): the last
    // line without its line end, or from a quote that is never closed to the end of the
    // file with no row after it. Opened for new rows, the file is cut back before it.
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
  // Where the end that a write cut short begins: its bytes, to the end of the file, are
  // the lines of kind torn. None when the file ends with a whole line.
  std::optional<std::size_t> torn_from;
};

struct RecordRead {
  std::optional<RecordContents> contents;  // none: the bytes are no baldwin record
  // Why not, to follow "the file exists and ": "its header is not that of a baldwin
  // record (column 1 is "name" where a baldwin record has "observer")".
  std::string problem;
  std::string remedy = std::string(kGiveAnotherFile);  // what to do about it
};

// A field as a message shows it, in quotes: a pasted page is cut short, on a character
// boundary.
std::string shown(std::string_view text);

// A whole record file's bytes. An empty file is a record without rows; so is the start
// of a header that a write cut short (all of it torn).
RecordRead read_record(std::string_view bytes);

}  // namespace record
