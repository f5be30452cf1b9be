// SPDX-License-Identifier: MIT
#pragma once
// File calls that fail where a test says: a full disk after so many bytes, short
// writes, a write that takes nothing, an interrupted call, a failing flush to disk, a
// read error, a lock the file system refuses.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "fileio/file_io.h"

namespace test_support {

// Takes at most `take` bytes per call; fails with `error` once `fail_after` bytes are
// through (ENOSPC: the disk is full).
class FaultyIo : public fileio::FileIo {
 public:
  std::size_t fail_after = SIZE_MAX, take = SIZE_MAX, written = 0;
  int error = ENOSPC;
  bool zero_instead = false, fail_sync = false, interrupt_once = false;
  // Reads and locks fail with this errno (EIO, ENOLCK); 0: they work.
  int read_error = 0, lock_error = 0;

  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (interrupt_once) {
      interrupt_once = false;
      errno = EINTR;
      return -1;
    }
    if (written >= fail_after) {
      if (zero_instead) return 0;
      errno = error;
      return -1;
    }
    size = std::min({size, take, fail_after - written});
    const ssize_t n = FileIo::write(fd, data, size);
    if (n > 0) written += static_cast<std::size_t>(n);
    return n;
  }
  ssize_t read(int fd, void* data, std::size_t size) override {
    if (read_error != 0) {
      errno = read_error;
      return -1;
    }
    return FileIo::read(fd, data, size);
  }
  int lock(int fd, int operation) override {
    if (lock_error != 0) {
      errno = lock_error;
      return -1;
    }
    return FileIo::lock(fd, operation);
  }
  int sync(int fd) override {
    if (fail_sync) {
      errno = EIO;
      return -1;
    }
    return FileIo::sync(fd);
  }
};

}  // namespace test_support
