// SPDX-License-Identifier: MIT
#pragma once
// An open file descriptor, closed when its holder goes, unless released first.
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace fileio {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the one held (unchecked) and holds fd instead.
  void reset(int fd = -1) { Descriptor(fd).swap_with(*this); }
  // Hands the descriptor over: the holder no longer closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes it now: 0, or the errno of a close that failed (a write the disk refused late).
  int close() {
    if (fd_ < 0) return 0;
    return ::close(release()) == 0 ? 0 : errno;
  }

 private:
  void swap_with(Descriptor& other) noexcept { std::swap(fd_, other.fd_); }
  int fd_;
};

}  // namespace fileio
