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
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "fileio/descriptor.h"

namespace fileio {

namespace {

[[noreturn]] void cannot_create(const std::string& path, int error) {
  throw CannotCreateFile(path, error);
}

std::string folder_of(const std::string& target) {
  std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// Whether open() follows a link in this folder: not one that another user put in a
// sticky world-writable folder (a shared /tmp), unless it is the folder's owner's. This
// is the kernel's rule under Debian's default fs.protected_symlinks = 1, kept here on
// any setting: the writer resolves links itself, so the kernel's check never runs.
bool may_follow(const std::string& folder, const struct stat& link) {
  struct stat dir;
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0) return true;
  return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

// Follows symbolic links in the last part of the path, so that the new file replaces
// the file a link points at rather than the link itself.
std::string final_target(const std::string& path) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    if (hops == 40) cannot_create(path, ELOOP);
    if (!may_follow(folder_of(target), st)) cannot_create(path, EACCES);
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

// Runs the caller's hook once, right before the new bytes take the path.
class BeforePlacing {
 public:
  explicit BeforePlacing(const std::function<void()>& hook) : hook_(hook) {}
  void operator()() {
    if (ran_ || !hook_) return;
    ran_ = true;
    hook_();
  }

 private:
  const std::function<void()>& hook_;
  bool ran_ = false;
};

// A device or pipe cannot be swapped for a new file: its bytes go straight to it.
void write_through(const std::string& path, const std::string& target,
                   std::span<const std::uint8_t> bytes, FileIo& io, BeforePlacing& before) {
  const Descriptor fd(open_stream(target));
  if (!fd) cannot_create(path, errno);
  before();
  if (const int error = write_all(io, fd.get(), bytes)) throw StreamWriteError(error);
}

// Overwrites the existing file itself, keeping its inode and so its owner, group, mode
// and links. The space is asked for first, so that a full disk is found before a byte
// of the old file is gone.
void write_in_place(const std::string& path, const std::string& target,
                    std::span<const std::uint8_t> bytes, FileIo& io, BeforePlacing& before) {
  Descriptor fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) cannot_create(path, errno);
  int error = 0;
  if (!bytes.empty() &&
      ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno == ENOSPC) {
    error = ENOSPC;
  }
  if (error == 0) before();
  if (error == 0) error = write_all(io, fd.get(), bytes);
  if (error == 0 && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && io.sync(fd.get()) != 0) error = errno != 0 ? errno : EIO;
  if (const int closed = fd.close(); closed != 0 && error == 0) error = closed;
  if (error != 0) throw StreamWriteError(error);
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
  // Runs before, then renames it to target: 0 or the errno.
  int rename_to(const std::string& target, BeforePlacing& before) {
    SignalsHeld held;
    before();
    if (::rename(name_.c_str(), target.c_str()) != 0) return errno;
    name_.clear();
    g_pending = 0;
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

// The names of a file's extended attributes, NUL-separated; empty where it has none or
// the file system keeps none.
std::vector<char> attribute_names(const std::string& path, int fd) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return {};
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = fd >= 0 ? ::flistxattr(fd, names.data(), names.size())
                                : ::llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};
  }
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

bool has_name(const std::vector<char>& names, const char* name) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    if (std::strcmp(names.data() + at, name) == 0) return true;
  }
  return false;
}

// Gives the new file the old one's access ACL and extended attributes (an ACL the new
// file took from its folder's default goes). False when one cannot be carried over (a
// file system or a user that may not set it): only an overwrite keeps them then.
bool carry_acl_and_attributes(const std::string& old_path, int fd) {
  const std::vector<char> old_names = attribute_names(old_path, -1);
  const std::vector<char> new_names = attribute_names(std::string(), fd);
  if (old_names.empty() && new_names.empty()) return true;
  if (has_name(old_names, kAccessAcl) || has_name(new_names, kAccessAcl)) {
    acl_t acl = ::acl_get_file(old_path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) return false;
    const int set = ::acl_set_fd(fd, acl);
    ::acl_free(acl);
    if (set != 0) return false;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < old_names.size(); at += std::strlen(old_names.data() + at) + 1) {
    const char* name = old_names.data() + at;
    if (std::strcmp(name, kAccessAcl) == 0) continue;
    ssize_t size = ::lgetxattr(old_path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    size = ::lgetxattr(old_path.c_str(), name, value.data(), value.size());
    if (size < 0 || ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0) return false;
  }
  return true;
}

}  // namespace

CannotCreateFile::CannotCreateFile(const std::string& path, int error)
    : std::runtime_error("ファイル " + path + " を作成できません"), path_(path), error_(error) {}

StreamWriteError::StreamWriteError(int error)
    : std::runtime_error("ストリームへの書き込みエラー"), error_(error) {}

void write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes, FileIo& io,
                       const std::function<void()>& before_placing) {
  if (path.empty()) cannot_create(path, ENOENT);
  const std::string target = final_target(path);
  BeforePlacing before(before_placing);

  struct stat old;
  bool replacing = false;
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) cannot_create(path, EISDIR);
    if (!S_ISREG(old.st_mode)) return write_through(path, target, bytes, io, before);
    errno = 0;
    // The reason is the system's where it has one: a read-only mount, an immutable file.
    if (!io.may_replace(target, old.st_mode)) cannot_create(path, errno != 0 ? errno : EACCES);
    // A new file would split the links in two.
    if (old.st_nlink > 1) return write_in_place(path, target, bytes, io, before);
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
      if (replacing && refused(error)) return write_in_place(path, target, bytes, io, before);
      cannot_create(path, error);
    }
    const int made = temporary.create([&fd](const std::string& name) {
      fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      return fd.get() >= 0 ? 0 : errno;
    });
    if (made != 0) {
      if (replacing && refused(made)) return write_in_place(path, target, bytes, io, before);
      cannot_create(path, made);
    }
  }

  if (replacing) {
    // A new file that could not have the old one's owner and group would change who the
    // file belongs to: only an overwrite keeps them then.
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      fd.reset(-1);
      temporary.remove();
      return write_in_place(path, target, bytes, io, before);
    }
    // The mode exactly (compared after, as fchmod may drop the set-group-ID bit), and the
    // ACL and attributes that widen or narrow it; else only an overwrite keeps what the
    // file is.
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) {
      // Compared below.
    }
    struct stat made;
    if (!carry_acl_and_attributes(target, fd.get()) || ::fstat(fd.get(), &made) != 0 ||
        (made.st_mode & 07777) != (old.st_mode & 07777)) {
      fd.reset(-1);
      temporary.remove();
      return write_in_place(path, target, bytes, io, before);
    }
  }

  int error = write_all(io, fd.get(), bytes);
  if (error == 0 && io.sync(fd.get()) != 0) error = errno != 0 ? errno : EIO;
  if (error != 0) throw StreamWriteError(error);  // the temporary goes with its destructor

  if (unnamed && !replacing) {
    // A new target takes the complete file's name in one step, with no name before.
    SignalsHeld held;
    before();
    error = link_unnamed(fd.get(), target);
    if (error == 0) {
      if ((error = fd.close()) != 0) {
        ::unlink(target.c_str());
        throw StreamWriteError(error);
      }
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

  error = temporary.rename_to(target, before);
  if (error != 0) {
    temporary.remove();
    // A sticky folder keeps others from replacing a file they may write to; a file
    // mounted over (a bind mount) cannot be renamed over.
    if (replacing && (refused(error) || error == EBUSY)) return write_in_place(path, target, bytes, io, before);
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
