// SPDX-License-Identifier: MIT
#include "record/record_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/trial_row.h"

namespace record {

namespace {

std::string reason(int error) { return std::strerror(error); }

// A failure of ours with errno attached.
struct SystemError {
  int error;
};

}  // namespace

CannotWriteRecord::CannotWriteRecord(const std::string& path, int error)
    : std::runtime_error("ファイル " + path + " に試行の記録を書き込めません（" + reason(error) +
                         "）。記録は保持され、次の試行の記録と一緒に書き込まれます"),
      error_(error) {}

RecordFile::RecordFile(std::string path, bmp::FileIo& io) : path_(std::move(path)), io_(io) {
  if (path_.empty()) throw CannotUseFile("the record file's name is empty");
  bool created = true;
  fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == EEXIST) {
    created = false;
    fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  }
  if (fd_ < 0) throw CannotUseFile("cannot open " + path_ + " for appending: " + reason(errno));

  const auto refuse = [this](const std::string& why) {
    ::close(fd_);
    fd_ = -1;
    throw CannotUseFile(path_ + ": " + why);
  };
  struct stat st {};
  if (::fstat(fd_, &st) != 0) refuse(reason(errno));
  if (!S_ISREG(st.st_mode)) refuse("not a regular file");

  const std::string_view header = header_line();
  if (st.st_size > 0) {
    std::string start(header.size(), '\0');
    const ssize_t got = ::pread(fd_, start.data(), start.size(), 0);
    if (got != static_cast<ssize_t>(header.size()) || start != header) {
      refuse("the file exists and does not start with the header of a baldwin record; "
             "give a new file or one written by baldwin");
    }
    char last = '\0';
    if (::pread(fd_, &last, 1, st.st_size - 1) != 1 || last != '\n') {
      refuse("the file's last line is incomplete; mend or move the file first");
    }
    committed_ = st.st_size;
    return;
  }
  try {
    write_all(std::string(header));
  } catch (const SystemError& e) {
    if (::ftruncate(fd_, 0) != 0) { /* the header's bytes stay; the next run refuses them */ }
    ::close(fd_);
    fd_ = -1;
    if (created) ::unlink(path_.c_str());
    throw CannotUseFile("cannot write the header to " + path_ + ": " + reason(e.error));
  }
  committed_ = static_cast<off_t>(header.size());
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::write_all(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (const int error = bmp::write_all(io_, fd_, {data, bytes.size()})) throw SystemError{error};
  if (io_.sync(fd_) != 0) throw SystemError{errno};
}

void RecordFile::append(const std::string& row) {
  kept_ += row;
  ++kept_rows_;
  try {
    write_all(kept_);
  } catch (const SystemError& e) {
    // Whatever part reached the file goes again with the next row: cut it off.
    if (::ftruncate(fd_, committed_) != 0) { /* the next append starts past it */ }
    throw CannotWriteRecord(path_, e.error);
  }
  committed_ += static_cast<off_t>(kept_.size());
  kept_.clear();
  kept_rows_ = 0;
}

}  // namespace record
