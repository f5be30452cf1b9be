#include "export/bmp_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/stimulus_pixels.h"
#include "support/bmp_file.h"
#include "support/faulty_io.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "platform/raster/canvas.h"
#include "stimulus/figure.h"
#include "stimulus/test_stimulus.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

raster::Canvas default_stimulus() {
  raster::Canvas canvas(400, 400);
  stimulus::draw_test_stimulus(canvas, "60", "80", stimulus::kSquare);
  return canvas;
}

TEST(EncodeBmp, DefaultTestStimulusBytes) {
  const Bytes bytes = bmp::encode_bmp(default_stimulus().bitmap());
  ASSERT_EQ(bytes.size(), 480054u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), test_support::kBmpHeader400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      const std::size_t at = 54 + static_cast<std::size_t>(399 - y) * 1200 + 3 * static_cast<std::size_t>(x);
      const raster::Pixel p = test_support::default_test_stimulus_pixel(x, y);
      ASSERT_EQ(bytes[at], raster::blue_of(p)) << x << ", " << y;
      ASSERT_EQ(bytes[at + 1], raster::green_of(p)) << x << ", " << y;
      ASSERT_EQ(bytes[at + 2], raster::red_of(p)) << x << ", " << y;
    }
  }
  // Row 200 is bytes 238854 to 240053: red up to column 169, then the black line.
  EXPECT_EQ(Bytes(bytes.begin() + 238854 + 3 * 168, bytes.begin() + 238854 + 3 * 171),
            (Bytes{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(bytes.begin() + 240054 - 3, bytes.begin() + 240054), (Bytes{0, 0, 0}));  // the ring
}

TEST(EncodeBmp, RowsArePaddedToFourBytes) {
  const std::pair<int, std::uint64_t> rows[] = {{0, 0},  {1, 4},      {2, 8},      {3, 12},
                                                {4, 12}, {5, 16},     {400, 1200}, {401, 1204}};
  for (auto [width, row_bytes] : rows) {
    EXPECT_EQ(bmp::bmp_row_bytes(width), row_bytes) << width;
    const Bytes bytes = bmp::encode_bmp(raster::Bitmap(width, 2));
    ASSERT_EQ(bytes.size(), 54 + 2 * row_bytes) << width;
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 18), static_cast<std::uint32_t>(width));
    EXPECT_EQ(le32(bytes, 34), 2 * row_bytes);
    for (std::size_t row = 0; row < 2; ++row) {
      for (std::size_t i = 0; i < row_bytes; ++i) {
        // The white pixels' bytes, then zeros.
        EXPECT_EQ(bytes[54 + row * row_bytes + i], i < 3u * width ? 0xFF : 0x00) << width << ' ' << i;
      }
    }
  }
}

TEST(EncodeBmp, OddWidthImageBottomRowFirstInBlueGreenRed) {
  raster::Bitmap bitmap(3, 2);
  bitmap.set_pixel(0, 0, raster::make_pixel(0x10, 0x20, 0x30));
  bitmap.set_pixel(2, 0, raster::make_pixel(0x40, 0x50, 0x60));
  bitmap.set_pixel(0, 1, raster::make_pixel(0x70, 0x80, 0x90));
  const Bytes bytes = bmp::encode_bmp(bitmap);
  const Bytes pixels(bytes.begin() + 54, bytes.end());
  EXPECT_EQ(pixels, (Bytes{0x90, 0x80, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,  // y = 1
                           0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0x60, 0x50, 0x40, 0, 0, 0}));
  EXPECT_EQ(le32(bytes, 22), 2u);
  EXPECT_EQ(le32(bytes, 10), 54u);
}

// A fresh folder per test.
class SaveTest : public ::testing::Test, protected test_support::TempFolder {
 protected:
  void SetUp() override { bytes_ = bmp::encode_bmp(default_stimulus().bitmap()); }

  Bytes bytes_;
  const Bytes old_ = Bytes(1000, 0xAB);
};

TEST_F(SaveTest, WritesTheBytesAndReplacesAnExistingFile) {
  const std::string target = at("stimulus");  // no extension: the same bytes
  bmp::save_bmp(target, default_stimulus().bitmap());
  EXPECT_EQ(read_file(target), bytes_);
  write_file(target, Bytes(600000, 0x11));  // longer than the new file
  bmp::save_bmp(target, default_stimulus().bitmap());
  EXPECT_EQ(read_file(target), bytes_);
  EXPECT_EQ(entries(), std::set<std::string>{"stimulus"});

  // A trailing blank is part of the name; a relative path is from the current folder.
  bmp::save_bmp(at("x.bmp "), default_stimulus().bitmap());
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  bmp::save_bmp("relative.txt", default_stimulus().bitmap());
  fs::current_path(before);
  EXPECT_EQ(entries(), (std::set<std::string>{"stimulus", "x.bmp ", "relative.txt"}));
  EXPECT_EQ(read_file(at("relative.txt")), bytes_);
}

TEST_F(SaveTest, FlushesTheCompleteFileBeforeItTakesTheName) {
  class Watching : public bmp::FileIo {
   public:
    std::function<void()> at_sync;
    int syncs = 0;
    int sync(int fd) override {
      ++syncs;
      at_sync();
      return FileIo::sync(fd);
    }
  } io;
  const std::string target = at("stimulus.bmp");
  write_file(target, old_);
  io.at_sync = [&] {
    EXPECT_EQ(read_file(target), old_);
    for (const std::string& name : entries()) {
      if (name != "stimulus.bmp") {
        EXPECT_EQ(read_file(at(name)), bytes_) << name;
      }
    }
  };
  bmp::write_file_safely(target, bytes_, io);
  EXPECT_EQ(io.syncs, 1);
  EXPECT_EQ(read_file(target), bytes_);
}

TEST_F(SaveTest, NewFileTakesTheUmaskAndAReplacedFileKeepsItsPermissions) {
  const mode_t saved = ::umask(027);
  bmp::write_file_safely(at("new.bmp"), bytes_);
  write_file(at("old.bmp"), old_);
  ::chmod(at("old.bmp").c_str(), 0604);
  bmp::write_file_safely(at("old.bmp"), bytes_);
  ::umask(saved);
  EXPECT_EQ(mode_of(at("new.bmp")), 0640u);
  EXPECT_EQ(mode_of(at("old.bmp")), 0604u);
  EXPECT_EQ(read_file(at("old.bmp")), bytes_);
}

TEST_F(SaveTest, CannotCreateChangesNothing) {
  write_file(at("file.bmp"), old_);
  fs::create_directory(at("folder"));
  const std::string cases[] = {
      "", at("missing/x.bmp"), at("folder"), at("folder/"), dir_, at("file.bmp/x.bmp"), at("new/"),
  };
  for (const std::string& path : cases) {
    try {
      bmp::write_file_safely(path, bytes_);
      ADD_FAILURE() << "saved to " << path;
    } catch (const bmp::CannotCreateFile& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path + " を作成できません");
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"file.bmp", "folder"})) << path;
    EXPECT_TRUE(entries(at("folder")).empty()) << path;
    EXPECT_EQ(read_file(at("file.bmp")), old_) << path;
  }
  EXPECT_STREQ(bmp::CannotCreateFile("", ENOENT).what(), "ファイル  を作成できません");
}

TEST_F(SaveTest, ReadOnlyFileIsLeftAloneEvenForRoot) {
  // No write bit at all marks the file read-only for everyone, root included.
  const std::string target = at("locked.bmp");
  write_file(target, old_);
  ::chmod(target.c_str(), 0444);
  EXPECT_THROW(bmp::write_file_safely(target, bytes_), bmp::CannotCreateFile);
  EXPECT_EQ(read_file(target), old_);
  EXPECT_EQ(mode_of(target), 0444u);
  EXPECT_EQ(entries(), std::set<std::string>{"locked.bmp"});
}

TEST_F(SaveTest, AFileTheAccessCheckRefusesIsLeftAlone) {
  class Refusing : public bmp::FileIo {
   public:
    bool may_replace(const std::string&, unsigned) override { return false; }
  } io;
  const std::string target = at("stimulus.bmp");
  write_file(target, old_);
  EXPECT_THROW(bmp::write_file_safely(target, bytes_, io), bmp::CannotCreateFile);
  EXPECT_EQ(read_file(target), old_);
  // A new file needs no such check.
  bmp::write_file_safely(at("new.bmp"), bytes_, io);
  EXPECT_EQ(read_file(at("new.bmp")), bytes_);
}

TEST_F(SaveTest, WithoutRightsNothingIsWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root has every right";
  // Group-writable but not by us, and a folder we may not write in.
  write_file(at("theirs.bmp"), old_);
  ::chmod(at("theirs.bmp").c_str(), 0464);
  EXPECT_THROW(bmp::write_file_safely(at("theirs.bmp"), bytes_), bmp::CannotCreateFile);
  EXPECT_EQ(read_file(at("theirs.bmp")), old_);
  fs::create_directory(at("shut"));
  ::chmod(at("shut").c_str(), 0555);
  EXPECT_THROW(bmp::write_file_safely(at("shut/x.bmp"), bytes_), bmp::CannotCreateFile);
  EXPECT_TRUE(entries(at("shut")).empty());
}

using test_support::FaultyIo;

TEST_F(SaveTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    std::function<void(FaultyIo&)> fault;
  };
  const Case cases[] = {
      {"first write fails", [](FaultyIo& io) { io.fail_after = 0; }},
      {"after the file header", [](FaultyIo& io) { io.fail_after = 14; }},
      {"after both headers", [](FaultyIo& io) { io.fail_after = 54; }},
      {"in the pixels", [](FaultyIo& io) { io.fail_after = 300000; io.error = EIO; }},
      {"a write that takes nothing", [](FaultyIo& io) { io.fail_after = 1000; io.zero_instead = true; }},
      {"the flush to disk", [](FaultyIo& io) { io.fail_sync = true; }},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      const std::string target = at("stimulus.bmp");
      fs::remove(target);
      if (existing) write_file(target, old_);
      FaultyIo io;
      c.fault(io);
      try {
        bmp::write_file_safely(target, bytes_, io);
        ADD_FAILURE() << c.what << ": no failure";
      } catch (const bmp::StreamWriteError& e) {
        EXPECT_STREQ(e.what(), "ストリームへの書き込みエラー");
      }
      if (existing) {
        EXPECT_EQ(read_file(target), old_) << c.what;
        EXPECT_EQ(entries(), std::set<std::string>{"stimulus.bmp"}) << c.what;
      } else {
        EXPECT_TRUE(entries().empty()) << c.what;
      }
    }
  }
}

TEST_F(SaveTest, ShortAndInterruptedWritesAreCarriedOn) {
  FaultyIo io;
  io.take = 4093;
  io.interrupt_once = true;
  bmp::write_file_safely(at("stimulus.bmp"), bytes_, io);
  EXPECT_EQ(read_file(at("stimulus.bmp")), bytes_);
}

TEST_F(SaveTest, RunningOutOfSpaceOnARealDisk) {
  const std::string small = at("small");
  fs::create_directory(small);
  if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{small};
  const std::string target = small + "/stimulus.bmp";
  write_file(target, old_);
  EXPECT_THROW(bmp::write_file_safely(target, bytes_), bmp::StreamWriteError);
  EXPECT_EQ(read_file(target), old_);
  EXPECT_EQ(entries(small), std::set<std::string>{"stimulus.bmp"});
}

TEST_F(SaveTest, ALinkIsFollowedToItsFile) {
  write_file(at("real.bmp"), old_);
  fs::create_symlink("real.bmp", at("link.bmp"));
  fs::create_symlink("later.bmp", at("dangling.bmp"));
  bmp::write_file_safely(at("link.bmp"), bytes_);
  bmp::write_file_safely(at("dangling.bmp"), bytes_);
  EXPECT_TRUE(fs::is_symlink(at("link.bmp")));
  EXPECT_TRUE(fs::is_symlink(at("dangling.bmp")));
  EXPECT_EQ(read_file(at("real.bmp")), bytes_);
  EXPECT_EQ(read_file(at("later.bmp")), bytes_);
  EXPECT_EQ(entries(), (std::set<std::string>{"real.bmp", "link.bmp", "dangling.bmp", "later.bmp"}));
}

TEST_F(SaveTest, DevicesAndPipesAreWrittenThroughNotReplaced) {
  if (!fs::is_character_file("/dev/null") || !fs::is_character_file("/dev/full")) {
    GTEST_SKIP() << "no /dev/null or /dev/full";
  }
  bmp::write_file_safely("/dev/null", bytes_);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_THROW(bmp::write_file_safely("/dev/full", bytes_), bmp::StreamWriteError);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // A pipe with no reader fails at once rather than hanging.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_THROW(bmp::write_file_safely(at("pipe"), bytes_), bmp::CannotCreateFile);
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
}

}  // namespace
