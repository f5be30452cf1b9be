// SPDX-License-Identifier: MIT
#include "fileio/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "fileio/descriptor.h"

namespace fileio {

namespace {

bool unnamed_files_can_be_linked() {
  // A nameless file gets its name through /proc; without /proc it could never get one.
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

ssize_t FileIo::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int FileIo::sync(int fd) { return ::fsync(fd); }

ssize_t FileIo::read(int fd, void* data, std::size_t size) { return ::read(fd, data, size); }

int FileIo::lock(int fd, int operation) { return ::flock(fd, operation); }

bool FileIo::may_replace(const std::string& path, unsigned mode) {
  return (mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

void FileIo::sync_folder(const std::string& folder) {
  // The new name is in place already; this only hastens it to the disk, so a failure
  // here is no failure of the save.
  const Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  if (::fsync(fd.get()) != 0) {
    // Nothing to undo; see above.
  }
}

int FileIo::open_unnamed(const std::string& folder) {
  if (!unnamed_files_can_be_linked()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  // 0666 lets the umask give the new file the usual permissions.
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

FileIo& system_file_io() {
  static FileIo io;
  return io;
}

namespace {

// Blocks SIGPIPE for its lifetime and takes back one that was raised meanwhile, so that a
// write to a pipe without a reader fails with EPIPE. The window and the renderer share
// this writer, so no process-wide setting is changed.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    already_pending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeHeld() {
    if (!already_pending_) {
      const timespec no_wait{};
      const int saved = errno;
      while (sigtimedwait(&pipe_, nullptr, &no_wait) == SIGPIPE) {
      }
      errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_, old_;
  bool already_pending_;
};

}  // namespace

FileBytes read_whole_file(const std::string& path, std::size_t most, FileIo& io) {
  FileBytes file;
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    file.error = errno;
    return file;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = io.read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.error = errno != 0 ? errno : EIO;
      break;
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > most - file.bytes.size()) {
      file.error = EFBIG;
      break;
    }
    file.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (file.error != 0) file.bytes.clear();
  return file;
}

int open_stream(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int write_all(FileIo& io, int fd, std::span<const std::uint8_t> bytes) {
  SigpipeHeld sigpipe;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = io.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return ENOSPC;
    done += std::min(static_cast<std::size_t>(n), bytes.size() - done);
  }
  return 0;
}

}  // namespace fileio
