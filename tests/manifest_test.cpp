// SPDX-License-Identifier: MIT
// The renderer's list of a set's files, with its writes failing where a test says: the
// list holds whole lines only, and every file at its path is listed.
#include "tools/manifest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "fileio/safe_save.h"
#include "support/faulty_io.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace {

using test_support::Bytes;
using test_support::FaultyIo;
using test_support::read_file;
using test_support::write_file;

constexpr char kHeader[] = "file,stimulus,length,size,shape,width,height,bytes,sha256,version\n";

std::string text_of(const std::string& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

class ManifestTest : public ::testing::Test, protected test_support::TempFolder {
 protected:
  render::Job job(int length) const {
    return {true, length, 80, 0, at("t" + std::to_string(length) + ".bmp"), render::Format::kBmp};
  }
  // A file's bytes, distinct for each length.
  static Bytes bytes_of(int length) { return Bytes(3000 + static_cast<std::size_t>(length), 0x40); }
  std::string line_of(const render::Manifest& m, int length) const {
    return m.line(job(length), plan_, bytes_of(length)) + "\n";
  }
  void save(render::Manifest& m, int length) const {
    m.save(job(length).path, bytes_of(length), m.line(job(length), plan_, bytes_of(length)));
  }
  render::Plan plan_;
};

// A fault in the line, or in the file after its line: the list keeps whole lines and
// names only files that are there with those bytes.
TEST_F(ManifestTest, AFailedLineOrFileLeavesWholeLinesForTheFilesThere) {
  struct Case {
    const char* what;
    bool existing;  // the file is there from an earlier set, with two hard links (saved in place)
    std::function<void(FaultyIo&, std::size_t file_bytes)> fault;
    bool list_failed;
  };
  const Case cases[] = {
      {"the disk fills in the middle of the line", false,
       [](FaultyIo& io, std::size_t file) { io.fail_after = io.written + file + 40; }, true},
      {"the line's write takes nothing", false,
       [](FaultyIo& io, std::size_t file) {
         io.fail_after = io.written + file;
         io.zero_instead = true;
       },
       true},
      {"the line fails before a file that replaces an earlier one", true,
       [](FaultyIo& io, std::size_t) {
         io.fail_after = io.written + 10;
         io.error = EIO;
       },
       true},
      {"the file, written in place, fails after its line", true,
       [](FaultyIo& io, std::size_t) { io.fail_after = io.written + 200 + 100; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    const std::string list = at("manifest.csv");
    std::string earlier_line;
    if (c.existing) {
      // An earlier set made t3 and listed it.
      FaultyIo io;
      render::Manifest earlier(list, "1", io);
      earlier_line = line_of(earlier, 3);
      save(earlier, 3);
      earlier.finish();
      ASSERT_EQ(::link(job(3).path.c_str(), at("twin.bmp").c_str()), 0);
    }
    FaultyIo io;
    render::Manifest m(list, "1", io);
    save(m, 1);
    save(m, 2);
    const int failing = c.existing ? 3 : 4;
    const Bytes other(200, 0x41);  // written in place: its line first, then its bytes
    const Bytes& failing_bytes = c.existing ? other : bytes_of(failing);
    c.fault(io, failing_bytes.size());
    try {
      m.save(job(failing).path, failing_bytes, m.line(job(failing), plan_, failing_bytes));
      ADD_FAILURE() << "no failure";
    } catch (const fileio::StreamWriteError&) {
    }
    EXPECT_EQ(m.list_failed(), c.list_failed);
    io = FaultyIo();  // the space is back for the list's last write
    m.finish();

    std::string want = kHeader + earlier_line + line_of(m, 1) + line_of(m, 2);
    if (c.existing && !c.list_failed) {
      // Written in place, half new: its line is the earlier one no more.
      want = kHeader + line_of(m, 1) + line_of(m, 2);
    }
    EXPECT_EQ(text_of(list), want);
    if (!c.existing) {
      EXPECT_FALSE(std::filesystem::exists(job(failing).path));
    } else if (c.list_failed) {
      EXPECT_EQ(read_file(job(3).path), bytes_of(3));
    }
  }
}

// An earlier list is read for whole lines only: the later of two lines for a file, none
// for a file that is gone, none cut off at the end; a quoted name may hold a comma.
TEST_F(ManifestTest, AnEarlierListKeepsTheRightLinesOfTheFilesThere) {
  write_file(at("t1.bmp"), bytes_of(1));
  write_file(at("a,b.bmp"), bytes_of(2));
  const std::string stale = "t1.bmp,test,1,80,square,400,400,9,00,1\n";
  const std::string right = "t1.bmp,test,1,80,square,400,400,3001,11,1\n";
  const std::string quoted = "\"a,b.bmp\",test,2,80,square,400,400,3002,22,1\n";
  const std::string gone = "t9.bmp,test,9,80,square,400,400,3009,99,1\n";
  const std::string cut = "t1.bmp,test,1,80,squ";
  const std::string text = std::string(kHeader) + stale + quoted + gone + right + cut;
  write_file(at("manifest.csv"), Bytes(text.begin(), text.end()));
  FaultyIo io;
  render::Manifest m(at("manifest.csv"), "1", io);
  EXPECT_EQ(text_of(at("manifest.csv")), kHeader + quoted + right);
  save(m, 3);
  m.finish();
  EXPECT_EQ(text_of(at("manifest.csv")), kHeader + quoted + right + line_of(m, 3));
}

// A read error in an earlier list (a failing disk) is no empty list: written anew, the
// list would lose its lines. It is refused and left as it was.
TEST_F(ManifestTest, AnEarlierListWithAReadErrorIsRefusedAndLeftAlone) {
  write_file(at("t1.bmp"), bytes_of(1));
  const std::string text = std::string(kHeader) + "t1.bmp,test,1,80,square,400,400,3001,11,1\n";
  write_file(at("manifest.csv"), Bytes(text.begin(), text.end()));
  FaultyIo io;
  io.read_error = EIO;
  try {
    render::Manifest m(at("manifest.csv"), "1", io);
    ADD_FAILURE() << "the list was read";
  } catch (const render::CannotReadList& e) {
    EXPECT_EQ(e.error(), EIO);
    EXPECT_STREQ(e.what(), "cannot read the earlier list, whose lines would be lost (Input/output error)");
  }
  EXPECT_EQ(text_of(at("manifest.csv")), text);
}

}  // namespace
