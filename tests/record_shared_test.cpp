// SPDX-License-Identifier: MIT
// One record file written by two real programs at once (two lab machines on a shared
// folder, two windows), and a file that changes under a running program: one header,
// no row of one program cut off by the other, a failed cut that stops the writing, a
// file deleted or replaced meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "record/record_file.h"
#include "record/trial_row.h"
#include "support/other_program.h"
#include "support/needs_root.h"
#include "support/record_files.h"
#include "support/temp_folder.h"

namespace {

using test_support::OtherProgram;
using test_support::read_csv_with_python;
using test_support::read_text;

record::TrialRow make_row(const std::string& observer, int trial) {
  record::TrialRow row;
  row.observer = observer;
  row.trial = trial;
  row.session = row.started_at = row.ended_at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 15};
  row.test_length = 60;
  row.figure_size = 80;
  row.start_length = 30;
  row.start_box = "Edit4";
  row.final_length = 31;
  return row;
}

std::string row_text(const std::string& observer, int trial) {
  return record::format_row(make_row(observer, trial));
}

std::size_t count_lines(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) {
    if (at == 0 || text[at - 1] == '\n') ++n;
  }
  return n;
}

// observer -> the trial numbers of that observer's rows, in the file's order; a record
// with the wrong number of fields is listed under "(broken)".
std::map<std::string, std::vector<std::string>> rows_by_observer(const std::string& path) {
  std::map<std::string, std::vector<std::string>> rows;
  const auto records = read_csv_with_python(path);
  for (std::size_t i = 1; i < records.size(); ++i) {
    const bool whole = records[i].size() == records[0].size();
    rows[whole ? records[i][0] : "(broken)"].push_back(whole ? records[i][2] : "");
  }
  return rows;
}

std::vector<std::string> trials(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(std::to_string(n));
  return out;
}

// Both programs start on a file that does not exist yet, released at the same moment.
TEST(SharedRecord, TwoProgramsStartingTogetherWriteOneHeader) {
  test_support::TempFolder dir;
  const int pairs = 300;
  int two_headers = 0, rows_lost = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    const std::string path = dir.at("r" + std::to_string(pair) + ".csv");
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        ::close(gate[1]);
        char c;
        if (::read(gate[0], &c, 1) != 0) ::_exit(3);
        try {
          record::RecordFile file(path);
          file.append(make_row("P", pair));
        } catch (...) {
          ::_exit(1);
        }
        ::_exit(0);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "pair " << pair;
    }
    const std::string text = read_text(path);
    if (count_lines(text, std::string(record::header_line())) != 1) ++two_headers;
    rows_lost += 2 - static_cast<int>(count_lines(text, row_text("P", pair)));
  }
  EXPECT_EQ(two_headers, 0) << "of " << pairs << " pairs";
  EXPECT_EQ(rows_lost, 0) << "of " << 2 * pairs << " rows";
}

// A tmpfs filled up while two programs append: rows go in until the file's last page is
// full, then the disk refuses them. Every row a program was told is on the disk stays
// there, and the refused ones follow once there is room.
TEST(SharedRecord, AFullDiskCutsOnlyTheRowItCouldNotFinish) {
  test_support::TempFolder dir;
  test_support::SmallDisk disk(dir.at("small"));
  SKIP_UNLESS_ROOT("to mount a small tmpfs");
  ASSERT_TRUE(disk.mounted()) << disk.failure();
  const std::string path = dir.at("small/r.csv");
  // A's rows are longer than B's, so that A's is the one that does not fit.
  OtherProgram a(path, std::string(120, 'A'), make_row), b(path, "B", make_row);
  ASSERT_EQ(a.opened().error, 0);
  ASSERT_EQ(b.opened().error, 0);
  disk.fill();
  int a_written = 0, b_written = 0, round = 0;
  for (bool a_failed = false; !a_failed && round < 60;) {
    ++round;
    if (b.append(round).error == 0) ++b_written;
    const OtherProgram::Result r = a.append(round);
    if (r.error == 0) {
      ++a_written;
    } else {
      EXPECT_EQ(r.error, ENOSPC);
      a_failed = true;
    }
  }
  ASSERT_LT(round, 60) << "the disk never filled up";
  auto rows = rows_by_observer(path);
  EXPECT_EQ(rows["B"].size(), static_cast<std::size_t>(b_written)) << "rows of B cut off by A";
  EXPECT_EQ(rows["(broken)"].size(), 0u);

  disk.make_room();
  EXPECT_EQ(a.append(round + 1).kept, 0);
  EXPECT_EQ(b.append(round + 1).kept, 0);
  rows = rows_by_observer(path);
  EXPECT_EQ(rows[std::string(120, 'A')].size(), static_cast<std::size_t>(round + 1));
  EXPECT_EQ(rows["B"].size(), static_cast<std::size_t>(round + 1));
  EXPECT_EQ(rows["(broken)"].size(), 0u);
  EXPECT_EQ(count_lines(read_text(path), std::string(record::header_line())), 1u);
}

// The disk fills while the file is append-only (chattr +a): the half row that went in
// cannot be cut off. The program says so, writes nothing more to the file, and keeps
// its rows; the other program's rows stay whole.
TEST(SharedRecord, AHalfRowThatCannotBeCutStopsTheWriting) {
  test_support::TempFolder dir;
  test_support::SmallDisk disk(dir.at("small"));
  SKIP_UNLESS_ROOT("to mount a small tmpfs");
  ASSERT_TRUE(disk.mounted()) << disk.failure();
  const std::string path = dir.at("small/r.csv");
  const std::string long_a(120, 'A');
  OtherProgram a(path, long_a, make_row), b(path, "B", make_row);
  {
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags |= FS_APPEND_FL;
    ASSERT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << "chattr +a";
    ::close(fd);
  }
  disk.fill();
  int round = 0;
  OtherProgram::Result failed;
  while (failed.error == 0 && round < 60) failed = a.append(++round);
  ASSERT_LT(round, 60) << "the disk never filled up";
  EXPECT_EQ(failed.error, ENOSPC);
  EXPECT_EQ(failed.kept, 1);
  disk.make_room();
  // A writes no more to the file; B's rows stay whole.
  const OtherProgram::Result later = a.append(round + 1);
  EXPECT_EQ(later.kept, 2);
  EXPECT_EQ(b.append(1).error, 0);
  EXPECT_EQ(b.append(2).error, 0);
  auto rows = rows_by_observer(path);
  EXPECT_EQ(rows[long_a], trials(1, round - 1));
  EXPECT_EQ(rows["B"], trials(1, 2));
  EXPECT_LE(rows["(broken)"].size(), 1u) << "only A's half row";
  {
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }
}

// The file is deleted, or replaced by a copy (a sync tool, a file manager's move), while
// a program records into it: the next row says so at once and is not lost.
TEST(SharedRecord, AFileDeletedOrReplacedMeanwhileIsNoticedAtTheNextRow) {
  const struct {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }},
      {"moved away", [](const std::string& path) { std::filesystem::rename(path, path + ".moved"); }},
      {"replaced by a copy",
       [](const std::string& path) {
         std::filesystem::copy_file(path, path + ".copy");
         std::filesystem::rename(path + ".copy", path);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder dir;
    const std::string path = dir.at("r.csv");
    OtherProgram a(path, "A", make_row);
    ASSERT_EQ(a.append(1).error, 0);
    c.change(path);
    const OtherProgram::Result r = a.append(2);
    EXPECT_NE(r.error, 0) << "the row went to a file that no longer has this name";
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(a.append(3).kept, 2);
  }
}

}  // namespace
