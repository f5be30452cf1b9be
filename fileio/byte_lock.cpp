// SPDX-License-Identifier: MIT
#include "fileio/byte_lock.h"

#include <cerrno>
#include <fcntl.h>

namespace fileio {

ByteLock::ByteLock(const std::string& path, std::uint32_t offset) {
  // Writable for the group and others as the umask allows: the programs of other users
  // on a shared folder take their locks in it too.
  fd_ = Descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd_) {
    error_ = errno;
    return;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset & 0x7FFFFFFFu);
  lock.l_len = 1;
  int result;
  while ((result = ::fcntl(fd_.get(), F_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  if (result == 0) {
    state_ = State::held;
  } else if (errno == EAGAIN || errno == EACCES) {
    state_ = State::held_elsewhere;
  } else {
    error_ = errno;
    fd_.reset();
  }
}

}  // namespace fileio
