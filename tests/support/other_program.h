// SPDX-License-Identifier: MIT
#pragma once
// A second program on the same record file: a child process with a RecordFile of its
// own, which appends a row whenever the test tells it to and says how that went.
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "record/record_file.h"

namespace test_support {

class OtherProgram {
 public:
  struct Result {
    int error = 0;          // 0: the row is on the disk; -1: the file was refused
    std::int32_t kept = 0;  // rows the program holds unwritten afterwards
  };
  using MakeRow = record::TrialRow (*)(const std::string& observer, int trial);

  OtherProgram(const std::string& path, std::string observer, MakeRow row)
      : observer_(std::move(observer)) {
    int to[2], from[2];
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to[1]);
      ::close(from[0]);
      serve(path, row, to[0], from[1]);
    }
    ::close(to[0]);
    ::close(from[1]);
    commands_ = to[1];
    replies_ = from[0];
    opened_ = reply();
  }
  ~OtherProgram() {
    if (pid_ <= 0) return;
    ::close(commands_);
    ::close(replies_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  const Result& opened() const { return opened_; }
  Result append(int trial) {
    const std::int32_t n = trial;
    if (::write(commands_, &n, sizeof n) != sizeof n) return {EPIPE, 0};
    return reply();
  }

 private:
  Result reply() {
    Result r{EPIPE, 0};
    if (::read(replies_, &r, sizeof r) != sizeof r) return {EPIPE, 0};
    return r;
  }

  [[noreturn]] void serve(const std::string& path, MakeRow row, int commands, int replies) {
    const auto send = [replies](Result r) {
      if (::write(replies, &r, sizeof r) != sizeof r) ::_exit(3);
    };
    try {
      record::RecordFile file(path);
      send({0, 0});
      for (std::int32_t trial; ::read(commands, &trial, sizeof trial) == sizeof trial;) {
        Result r;
        try {
          file.append(row(observer_, trial));
        } catch (const record::CannotWriteRecord& e) {
          r.error = e.error();
        }
        r.kept = static_cast<std::int32_t>(file.kept_rows());
        send(r);
      }
    } catch (const record::CannotUseFile&) {
      send({-1, 0});
    }
    // Not exit(): the test's own objects (its folders) belong to the parent.
    ::_exit(0);
  }

  std::string observer_;
  pid_t pid_ = -1;
  int commands_ = -1, replies_ = -1;
  Result opened_;
};

}  // namespace test_support
