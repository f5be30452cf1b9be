// SPDX-License-Identifier: MIT
#include "record/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "fileio/descriptor.h"
#include "record/record_reader.h"

namespace record {

namespace {

std::string reason(int error) { return std::strerror(error); }

// Holds the file's exclusive lock for its lifetime. A file system without locks (an NFS
// mount without a lock manager) turns `locking` off: one program at a time there.
class Lock {
 public:
  Lock(fileio::FileIo& io, int fd, bool& locking) : io_(io), fd_(fd) {
    if (!locking) return;
    int result;
    while ((result = io_.lock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    held_ = result == 0;
    if (!held_) {
      error_ = errno != 0 ? errno : ENOLCK;
      locking = false;
    }
  }
  ~Lock() {
    if (held_) io_.lock(fd_, LOCK_UN);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  // Why the lock was asked for and refused; 0 when it holds or was not asked for.
  int error() const { return error_; }

 private:
  fileio::FileIo& io_;
  int fd_;
  bool held_ = false;
  int error_ = 0;
};

// Whether the path still names the file open on fd: not after it was deleted, moved
// away or replaced by another file. A path that cannot be looked at for another reason
// (a passing network fault) is given the benefit of the doubt.
bool path_names(const std::string& path, int fd) {
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0) return true;
  if (held.st_nlink == 0) return false;
  if (::stat(path.c_str(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

off_t size_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

bool ends_with_line_end(int fd, off_t size) {
  char last = '\0';
  return size == 0 || (::pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

}  // namespace

CannotWriteRecord::CannotWriteRecord(WriteProblem problem)
    : std::runtime_error(problem.text + (problem.kind == WriteProblem::not_written
                                             ? "。記録は保持され、次の試行の記録と一緒に書き込まれます"
                                             : "。このファイルにはもう書き込みません。以後の試行の記録は保持され、"
                                               "ウィンドウを閉じるときに別のファイルに保存できます")),
      problem_(std::move(problem)) {}

RecordFile::RecordFile(std::string path, fileio::FileIo& io) : path_(std::move(path)), io_(io) {
  if (path_.empty()) throw CannotUseFile("the record file's name is empty");
  open_file();
}

RecordFile::~RecordFile() = default;

void RecordFile::check_lock(int error) {
  if (error == 0) return;
  lock_lost_error_ = error;
  if (lock_lost_) lock_lost_(error);
}

void RecordFile::open_file() {
  // Another program that made the file and could not write its header removes it again:
  // then the name is looked up once more.
  for (int attempt = 0;; ++attempt) {
    bool created = true;
    fileio::Descriptor fd(::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0 && errno == EEXIST) {
      created = false;
      fd = fileio::Descriptor(::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    }
    if (fd.get() < 0) throw CannotUseFile("cannot open " + path_ + " for appending: " + reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw CannotUseFile(path_ + ": " + reason(errno));
    if (!S_ISREG(st.st_mode)) throw CannotUseFile(path_ + ": not a regular file");
    // As a save leaves a read-only file alone, even for root.
    if (!io_.may_replace(path_, st.st_mode)) {
      throw CannotUseFile("cannot open " + path_ + " for appending: " + reason(EACCES));
    }

    Lock lock(io_, fd.get(), locking_);
    // At the start the owner asks locked(); later the file had the lock and lost it.
    if (fd_) check_lock(lock.error());
    if (!path_names(path_, fd.get()) && attempt < 10) continue;
    const off_t size = size_of(fd.get());
    Format format;
    if (size > 0) {
      format = read_header(fd.get(), size);
      if (!ends_with_line_end(fd.get(), size)) {
        throw CannotUseFile(path_ + ": the file's last line is incomplete; mend or move the file first");
      }
    } else {
      // Empty under the lock: the header is ours to write.
      const std::string header = header_line();
      const auto* data = reinterpret_cast<const std::uint8_t*>(header.data());
      int error = fileio::write_all(io_, fd.get(), {data, header.size()});
      if (error == 0 && io_.sync(fd.get()) != 0) error = errno;
      if (error != 0) {
        if (::ftruncate(fd.get(), 0) != 0) { /* the header's bytes stay; the next run refuses them */ }
        if (created) ::unlink(path_.c_str());
        throw CannotUseFile("cannot write the header to " + path_ + ": " + reason(error));
      }
    }
    fd_ = std::move(fd);
    version_ = format.version;
    line_end_ = format.line_end;
    return;
  }
}

Format RecordFile::read_header(int fd, off_t size) const {
  std::string start(static_cast<std::size_t>(std::min<off_t>(size, 64 * 1024)), '\0');
  const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
  start.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  const FormatRead read = read_format(start);
  if (!read.format) {
    throw CannotUseFile(path_ + ": the file exists and " + read.problem +
                        "; give a new file or one written by baldwin");
  }
  return *read.format;
}

void RecordFile::fail(WriteProblem::Kind kind, int error, const std::string& more) {
  problem_.kind = kind;
  problem_.error = error;
  if (kind == WriteProblem::file_gone) {
    problem_.text = "ファイル " + path_ + " は記録中に移動、削除または置き換えられました";
  } else {
    problem_.text = "ファイル " + path_ + " に試行の記録を書き込めません（" + reason(error) + "）" + more;
  }
  stopped_ = kind != WriteProblem::not_written;
  throw CannotWriteRecord(problem_);
}

void RecordFile::append(const TrialRow& row) {
  kept_.push_back(row);
  write_kept();
}

void RecordFile::append(const std::vector<TrialRow>& rows) {
  kept_.insert(kept_.end(), rows.begin(), rows.end());
  write_kept();
}

void RecordFile::write_kept() {
  // Stopped: the user has been told; the rows wait for the caller.
  if (stopped_ || kept_.empty()) return;
  Lock lock(io_, fd_.get(), locking_);
  check_lock(lock.error());
  if (!path_names(path_, fd_.get())) fail(WriteProblem::file_gone, ENOENT);
  // Measured under the lock: the rows of other programs end here.
  const off_t end = size_of(fd_.get());
  std::string bytes;
  // Emptied meanwhile, it needs its header again; a line that another program left
  // unfinished is closed, so that our rows stay whole.
  if (end == 0) bytes = header_line(version_, line_end_);
  if (!ends_with_line_end(fd_.get(), end)) bytes = line_end_;
  for (const TrialRow& row : kept_) bytes += format_row(row, version_, line_end_);

  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  int error = fileio::write_all(io_, fd_.get(), {data, bytes.size()});
  if (error == 0 && io_.sync(fd_.get()) != 0) error = errno != 0 ? errno : EIO;
  if (error != 0) {
    // Whatever part reached the file goes again with the next row: cut it off, and only
    // it. A part that stays would leave the file with half a row.
    const off_t now = size_of(fd_.get());
    if (now != end && ::ftruncate(fd_.get(), end) != 0) {
      half_from_ = end;
      half_to_ = now;
      fail(WriteProblem::half_row_stays, error, "。書きかけの行を切り取れません（" + reason(errno) + "）");
    }
    fail(WriteProblem::not_written, error);
  }
  // Gone while we wrote: the rows went to a file nobody will find under this name.
  if (!path_names(path_, fd_.get())) fail(WriteProblem::file_gone, ENOENT);
  kept_.clear();
  problem_ = {};
}

void RecordFile::retry() {
  if (kept_.empty()) return;
  if (stopped_ && problem_.kind == WriteProblem::half_row_stays) {
    Lock lock(io_, fd_.get(), locking_);
    check_lock(lock.error());
    // Only while the file still ends with our half row: anything after it is not ours.
    if (size_of(fd_.get()) != half_to_ || ::ftruncate(fd_.get(), half_from_) != 0) throw CannotWriteRecord(problem_);
    stopped_ = false;
  } else if (stopped_) {
    open_file();  // throws CannotUseFile, and then holds on to the file it had
    stopped_ = false;
  }
  write_kept();
}

}  // namespace record
