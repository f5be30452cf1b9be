// SPDX-License-Identifier: MIT
#pragma once
// The calls through which a file's bytes reach the disk or come back from it, and the
// loops over them. The saves, the record and the readers of whole files go through
// these, so that tests can put faults in.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace fileio {

class FileIo {
 public:
  virtual ~FileIo() = default;
  // As write(2): bytes taken, or -1 with errno set.
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  // As fsync(2).
  virtual int sync(int fd);
  // As read(2).
  virtual ssize_t read(int fd, void* data, std::size_t size);
  // As flock(2).
  virtual int lock(int fd, int operation);
  // Whether an existing file may be replaced by us: writable for this process, and not
  // marked read-only for everyone (a file with no write bit at all is left alone even
  // by root, as a read-only file is elsewhere).
  virtual bool may_replace(const std::string& path, unsigned mode);
  // Hastens a new name in the folder ("" is the current one) to the disk. The file's
  // bytes are there before it gets the name, so the path holds the old file or the whole
  // new one whether or not this has run; a run of many saves may do it once at the end.
  virtual void sync_folder(const std::string& folder);
  // A new file with no name in the folder ("" is the current one), open for writing, or
  // -1 with errno set; EOPNOTSUPP where the file system has no such files.
  virtual int open_unnamed(const std::string& folder);
};

FileIo& system_file_io();

// Writes every byte through io, going on after EINTR. Returns 0 or the failure's errno;
// a write that takes nothing counts as a full disk (ENOSPC), a pipe whose reader has gone
// EPIPE (SIGPIPE never ends the process here).
int write_all(FileIo& io, int fd, std::span<const std::uint8_t> bytes);

// A whole file's bytes, or why they could not be read.
struct FileBytes {
  std::string bytes;
  int error = 0;  // errno: ENOENT, EACCES, EISDIR, EIO, ...; EFBIG for a file over `most`
};

// Reads the file at path to its end. A read that fails is an error, never an early end;
// so is a file of more than `most` bytes.
FileBytes read_whole_file(const std::string& path, std::size_t most = SIZE_MAX,
                          FileIo& io = system_file_io());

// Opens a pipe or device for writing (a blocking descriptor), or -1 with errno set: a
// pipe that nobody reads fails at once (ENXIO) instead of waiting for a reader.
int open_stream(const std::string& path);

}  // namespace fileio
