// SPDX-License-Identifier: MIT
#pragma once
// The record file: opened for appending before the window opens, each row on the disk
// (written and fsync'ed) before the call returns. A row that cannot be written is kept
// and goes out with the next row that can; the file is cut back to its last complete
// row, so it never holds half a row of ours.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <sys/types.h>

#include "export/safe_file.h"

namespace record {

// The file cannot be used: what() says why, in one line, for standard error.
class CannotUseFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A row could not be written. what() is the Japanese text of the error box and names
// the file.
class CannotWriteRecord : public std::runtime_error {
 public:
  CannotWriteRecord(const std::string& path, int error);
  int error() const { return error_; }

 private:
  int error_;
};

class RecordFile {
 public:
  // Opens or creates the file. A new or empty file gets the header line; a non-empty
  // one must start with exactly that line and end with a complete line, otherwise it is
  // left untouched. Throws CannotUseFile.
  explicit RecordFile(std::string path, bmp::FileIo& io = bmp::system_file_io());
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends the kept rows and this one and flushes them to the disk. On failure they
  // are all kept and CannotWriteRecord is thrown.
  void append(const std::string& row);

  const std::string& path() const { return path_; }
  // Rows not yet on the disk, and their text.
  std::size_t kept_rows() const { return kept_rows_; }
  const std::string& kept_text() const { return kept_; }

 private:
  void write_all(const std::string& bytes);

  std::string path_;
  bmp::FileIo& io_;
  int fd_ = -1;
  off_t committed_ = 0;  // the file's length up to its last complete row
  std::string kept_;
  std::size_t kept_rows_ = 0;
};

}  // namespace record
