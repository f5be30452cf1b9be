// SPDX-License-Identifier: MIT
#pragma once
// The record file: opened for appending before the window opens, each row on the disk
// (written and fsync'ed) before the call returns. Several programs may append to one
// file (two lab machines on a shared folder): each append holds an exclusive flock on
// the file, writes at the end it finds under that lock and, when a row does not fit,
// cuts back only to that end, so another program's rows are never touched and the
// header is written once. A row that cannot be written is kept and goes out with the
// next row that can.
//
// Two faults stop the writing for good (the rows are kept from then on, for the caller
// to save elsewhere): a half row that cannot be cut off again, and a path that no longer
// names the file we hold (deleted, moved or replaced while we record).
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fileio/descriptor.h"
#include "fileio/file_io.h"
#include "record/record_reader.h"
#include "record/trial_row.h"

namespace record {

// The file cannot be used: what() says why, in one line, for standard error.
class CannotUseFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why rows are not on the disk.
struct WriteProblem {
  enum Kind { not_written, half_row_stays, file_gone };
  Kind kind = not_written;
  int error = 0;  // the system's reason (errno); ENOENT for a file gone
  // "ファイル <path> に試行の記録を書き込めません（reason）" and the like: the fault alone,
  // naming the file, with nothing about what happens next.
  std::string text;
};

// A row could not be written. what() is the Japanese text of the error box: the problem
// and what becomes of the row.
class CannotWriteRecord : public std::runtime_error {
 public:
  explicit CannotWriteRecord(WriteProblem problem);
  int error() const { return problem_.error; }
  const WriteProblem& problem() const { return problem_; }

 private:
  WriteProblem problem_;
};

class RecordFile {
 public:
  // Opens or creates the file. A file empty under the lock gets the header line; any
  // other must start with the header of a version of the record (a byte-order mark and
  // CRLF line ends are fine: rows follow in the file's own line ends) and end with a
  // complete line, otherwise it is left untouched. A file marked read-only is refused
  // even to root. Throws CannotUseFile.
  explicit RecordFile(std::string path, fileio::FileIo& io = fileio::system_file_io());
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Appends the kept rows and this one and flushes them to the disk. On failure they
  // are all kept and CannotWriteRecord is thrown, once for a fault that stops the
  // writing; after that rows are only kept.
  void append(const TrialRow& row);
  // The same for rows of another file (saving them here instead), all or none.
  void append(const std::vector<TrialRow>& rows);
  // Writes the kept rows again: after room was made, once a half row can be cut off, or
  // into the file now at the path (the one put back, or a new one). Throws
  // CannotWriteRecord, or CannotUseFile when the path holds no usable record.
  void retry();
  // Gives the kept rows up (they went elsewhere).
  void forget_kept() { kept_.clear(); }

  const std::string& path() const { return path_; }
  // The version of the columns the file has.
  int version() const { return version_; }
  // Rows not on the disk, and why.
  std::size_t kept_rows() const { return kept_.size(); }
  const std::vector<TrialRow>& kept() const { return kept_; }
  const WriteProblem& problem() const { return problem_; }
  // No row goes to the file any more (a fault that stops the writing).
  bool stopped() const { return stopped_; }
  // Whether two programs on this file are kept apart: false where the file system has
  // no locks (a warning for the caller to pass on), and from the moment a lock that
  // held at the start fails (a network folder whose lock manager went away).
  bool locked() const { return locking_; }
  // Why the lock failed during the run (the system's errno); 0 while it holds, or when
  // the file system never had it.
  int lock_lost_error() const { return lock_lost_error_; }
  // Called once, at the moment the lock fails during the run, before the row that
  // meets it is written (without the lock, as every row from then on).
  void on_lock_lost(std::function<void(int error)> listener) { lock_lost_ = std::move(listener); }

 private:
  // Opens the path (again), under the lock: the header written or checked. Until it
  // succeeds the file held so far stays.
  void open_file();
  Format read_header(int fd, off_t size) const;
  void write_kept();
  // A lock that held before has failed with `error` (0: it has not).
  void check_lock(int error);
  [[noreturn]] void fail(WriteProblem::Kind kind, int error, const std::string& more = "");

  std::string path_;
  fileio::FileIo& io_;
  fileio::Descriptor fd_;
  bool locking_ = true;
  int lock_lost_error_ = 0;
  std::function<void(int)> lock_lost_;
  int version_ = kRecordVersion;
  std::string line_end_ = "\n";
  std::vector<TrialRow> kept_;
  WriteProblem problem_;
  bool stopped_ = false;
  // The half row that could not be cut off: the file's end before and after it.
  off_t half_from_ = 0, half_to_ = 0;
};

}  // namespace record
