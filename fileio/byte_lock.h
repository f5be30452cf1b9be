// SPDX-License-Identifier: MIT
#pragma once
// An exclusive lock on one byte of a lock file: a POSIX record lock (fcntl), taken
// without waiting and held until the holder goes or the process ends, however it ends.
// Network file systems pass these locks to their server (NFS through its lock manager,
// SMB as byte-range locks), so they keep programs on different machines apart too. Each
// byte is a lock of its own, so one file serves any number of them.
//
// The lock belongs to the process: closing any other descriptor of the same file in the
// process would drop it, so nothing else may open the lock file. It is never deleted
// either: another program may hold a lock in it at that moment.
#include <cstdint>
#include <string>

#include "fileio/descriptor.h"

namespace fileio {

class ByteLock {
 public:
  enum class State {
    held,           // ours until we go
    held_elsewhere, // another program holds it now
    unavailable,    // the file cannot be opened or its file system takes no locks: error()
  };

  // Opens the file at `path` (made, empty, if it is not there) and locks the byte at
  // `offset`, which must be below 2^31 (the limit of old NFS lock managers).
  ByteLock(const std::string& path, std::uint32_t offset);

  State state() const { return state_; }
  // Why the lock is unavailable: the system's errno (ENOLCK on an NFS mount without a
  // lock manager, EACCES for a file we may not write).
  int error() const { return error_; }

 private:
  Descriptor fd_;
  State state_ = State::unavailable;
  int error_ = 0;
};

}  // namespace fileio
