#include "fileio/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

bool FileIo::may_replace(const std::string& path, unsigned mode) {
  return (mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

void FileIo::sync_folder(const std::string& folder) {
  // The new name is in place already; this only hastens it to the disk, so a failure
  // here is no failure of the save.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) {
    // Nothing to undo; see above.
  }
  ::close(fd);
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

int write_all(FileIo& io, int fd, std::span<const std::uint8_t> bytes) {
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
