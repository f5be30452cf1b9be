// SPDX-License-Identifier: MIT
#include "fileio/safe_save.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

[[noreturn]] void cannot_create(const std::string& path, int error) {
  throw CannotCreateFile(path, error);
}

// Follows symbolic links in the last part of the path, so that the new file replaces
// the file a link points at rather than the link itself.
std::string final_target(const std::string& path) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    if (hops == 40) cannot_create(path, ELOOP);
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) cannot_create(path, errno);
    if (static_cast<std::size_t>(n) >= link.size()) cannot_create(path, ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(n));
    if (!link.empty() && link[0] == '/') {
      target = link;
    } else {
      std::size_t slash = target.rfind('/');
      target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
  }
}

std::string folder_of(const std::string& target) {
  std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// A device or pipe cannot be swapped for a new file: its bytes go straight to it.
void write_through(const std::string& path, const std::string& target,
                   std::span<const std::uint8_t> bytes, FileIo& io, const std::function<void()>& done) {
  // Not blocking on a pipe nobody reads: that fails at once instead.
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) cannot_create(path, errno);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int error = write_all(io, fd, bytes);
  ::close(fd);
  if (error != 0) throw StreamWriteError(error);
  if (done) done();
}

// Overwrites the existing file itself, keeping its inode and so its owner, group, mode
// and links. The space is asked for first, so that a full disk is found before a byte
// of the old file is gone.
void write_in_place(const std::string& path, const std::string& target,
                    std::span<const std::uint8_t> bytes, FileIo& io, const std::function<void()>& done) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) cannot_create(path, errno);
  int error = 0;
  if (!bytes.empty() &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno == ENOSPC) {
    error = ENOSPC;
  }
  if (error == 0) error = write_all(io, fd, bytes);
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && io.sync(fd) != 0) error = errno != 0 ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw StreamWriteError(error);
  if (done) done();
}

// The named temporary file of the save in progress, for a signal handler to remove.
// Written only while the signals that may read it are blocked.
char g_pending_name[PATH_MAX + 32];
volatile std::sig_atomic_t g_pending = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the cleanup signals for its lifetime, so that a name and its file come and go
// together as far as a handler can see.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void handle_cleanup_signal(int signal) {
  if (g_pending != 0) ::unlink(g_pending_name);
  // The handler was reset on entry: the signal, delivered once this returns, ends the
  // process as it would have without us.
  ::raise(signal);
}

// A hidden name in the folder that is not yet taken. Made and given a name (by `make`,
// which returns 0 or an errno) with the signals held, so a kill cannot leave it unseen.
class NamedTemporary {
 public:
  explicit NamedTemporary(std::string folder) : folder_(std::move(folder)) {}
  ~NamedTemporary() { remove(); }
  NamedTemporary(const NamedTemporary&) = delete;
  NamedTemporary& operator=(const NamedTemporary&) = delete;

  template <typename Make>
  int create(Make make) {
    for (int attempt = 0;; ++attempt) {
      std::string name = random_name();
      SignalsHeld held;
      int error = make(name);
      if (error == 0) {
        name_ = std::move(name);
        if (name_.size() < sizeof g_pending_name) {
          std::memcpy(g_pending_name, name_.c_str(), name_.size() + 1);
          g_pending = 1;
        }
        return 0;
      }
      if (error != EEXIST || attempt == 100) return error;
    }
  }
  // Renames it to target, then runs done: 0 or the errno.
  int rename_to(const std::string& target, const std::function<void()>& done) {
    SignalsHeld held;
    if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
    name_.clear();
    g_pending = 0;
    if (done) done();
    return 0;
  }
  void remove() {
    if (name_.empty()) return;
    SignalsHeld held;
    ::unlink(name_.c_str());
    name_.clear();
    g_pending = 0;
  }

 private:
  std::string random_name() const {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    std::string name = folder_ + ".baldwin-";
    for (int i = 0; i < 10; ++i) name += kChars[pick(generator)];
    return name + ".tmp";
  }
  std::string folder_;
  std::string name_;
};

int link_unnamed(int fd, const std::string& name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// The folder will not take a new file from us (as opposed to "cannot at all").
bool refused(int error) { return error == EACCES || error == EPERM; }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes it: 0 or the errno.
  int close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

CannotCreateFile::CannotCreateFile(const std::string& path, int error)
    : std::runtime_error("ファイル " + path + " を作成できません"), path_(path), error_(error) {}

StreamWriteError::StreamWriteError(int error)
    : std::runtime_error("ストリームへの書き込みエラー"), error_(error) {}

void write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes, FileIo& io,
                       const std::function<void()>& done) {
  if (path.empty()) cannot_create(path, ENOENT);
  const std::string target = final_target(path);

  struct stat old;
  bool replacing = false;
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) cannot_create(path, EISDIR);
    if (!S_ISREG(old.st_mode)) return write_through(path, target, bytes, io, done);
    if (!io.may_replace(target, old.st_mode)) cannot_create(path, EACCES);
    // A new file would split the links in two.
    if (old.st_nlink > 1) return write_in_place(path, target, bytes, io, done);
    replacing = true;
  } else if (errno != ENOENT) {
    cannot_create(path, errno);
  }

  const std::string folder = folder_of(target);
  NamedTemporary temporary(folder);
  Descriptor fd(io.open_unnamed(folder));
  const bool unnamed = fd.get() >= 0;
  if (!unnamed) {
    const int error = errno;
    // Other errors than these mean the file system has no nameless files.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
      if (replacing && refused(error)) return write_in_place(path, target, bytes, io, done);
      cannot_create(path, error);
    }
    const int made = temporary.create([&fd](const std::string& name) {
      fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      return fd.get() >= 0 ? 0 : errno;
    });
    if (made != 0) {
      if (replacing && refused(made)) return write_in_place(path, target, bytes, io, done);
      cannot_create(path, made);
    }
  }

  if (replacing) {
    // A new file that could not have the old one's owner and group would change who the
    // file belongs to: only an overwrite keeps them then.
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      fd.reset(-1);
      temporary.remove();
      return write_in_place(path, target, bytes, io, done);
    }
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) {
      // A file system without permission bits: nothing to keep.
    }
  }

  int error = write_all(io, fd.get(), bytes);
  if (error == 0 && io.sync(fd.get()) != 0) error = errno != 0 ? errno : EIO;
  if (error != 0) throw StreamWriteError(error);  // the temporary goes with its destructor

  if (unnamed && !replacing) {
    // A new target takes the complete file's name in one step, with no name before.
    SignalsHeld held;
    error = link_unnamed(fd.get(), target);
    if (error == 0) {
      if ((error = fd.close()) != 0) {
        ::unlink(target.c_str());
        throw StreamWriteError(error);
      }
      if (done) done();
      return io.sync_folder(folder);
    }
    if (error != EEXIST) cannot_create(path, error);
    // Someone made the target meanwhile: replace it as any other.
  }
  if (unnamed) {
    error = temporary.create([&fd](const std::string& name) { return link_unnamed(fd.get(), name); });
    if (error != 0) cannot_create(path, error);
  }
  if ((error = fd.close()) != 0) throw StreamWriteError(error);

  error = temporary.rename_to(target, done);
  if (error != 0) {
    temporary.remove();
    // A sticky folder keeps others from replacing a file they may write to.
    if (replacing && refused(error)) return write_in_place(path, target, bytes, io, done);
    cannot_create(path, error);
  }
  io.sync_folder(folder);
}

void remove_temporary_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = handle_cleanup_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
  for (int s : kCleanupSignals) {
    struct sigaction old {};
    // A signal the caller's caller chose to ignore stays ignored.
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace fileio
