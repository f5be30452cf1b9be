// SPDX-License-Identifier: MIT
#include "export/bmp_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/stimulus_pixels.h"
#include "support/bmp_file.h"
#include "support/faulty_io.h"
#include "support/file_bytes.h"
#include "support/needs_root.h"
#include "support/temp_folder.h"
#include "raster/canvas.h"
#include "stimulus/shape.h"
#include "stimulus/test_stimulus.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

// The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more does not
// shift into the sign bit of an int.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Keeps the permission bits together with the setuid, setgid and sticky bits, and drops the file
// type.
unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// This is the picture every save test writes: L = 60 and S = 80 with squares on a 400 by 400
// canvas.
raster::Canvas default_stimulus() {
  raster::Canvas canvas(400, 400);
  stimulus::draw_test_stimulus(canvas, "60", "80", stimulus::kSquare);
  return canvas;
}

TEST(EncodeBmp, DefaultTestStimulusBytes) {
  const Bytes bytes = bmp::encode_bmp(default_stimulus().bitmap());
  // 54 header bytes plus 400 rows of 1200 bytes; 400 pixels times 3 bytes is already a multiple of
  // 4, so the rows have no padding.
  ASSERT_EQ(bytes.size(), 480054u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), test_support::kBmpHeader400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      // Rows are stored bottom first, so image row y sits at file row 399 - y, and each pixel is
      // three bytes.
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
  // The last pixel of row 200 is column 399. Its three bytes are black, from the outline left by
  // clearing the canvas.
  EXPECT_EQ(Bytes(bytes.begin() + 240054 - 3, bytes.begin() + 240054), (Bytes{0, 0, 0}));  // the ring
}

TEST(EncodeBmp, RowsArePaddedToFourBytes) {
  const std::pair<int, std::uint64_t> rows[] = {{0, 0},  {1, 4},      {2, 8},      {3, 12},
                                                {4, 12}, {5, 16},     {400, 1200}, {401, 1204}};
  for (auto [width, row_bytes] : rows) {
    EXPECT_EQ(bmp::bmp_row_bytes(width), row_bytes) << width;
    const Bytes bytes = bmp::encode_bmp(raster::Bitmap(width, 2));
    ASSERT_EQ(bytes.size(), 54 + 2 * row_bytes) << width;
    // Offset 2 holds the file size, 18 the width and 34 the size of the pixel data, all
    // little-endian.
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
  // An image row of 9 bytes gets 3 zero bytes of padding. Colours come out in blue, green, red
  // order, so make_pixel(0x10, 0x20, 0x30) is written as 30 20 10.
  EXPECT_EQ(pixels, (Bytes{0x90, 0x80, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,  // y = 1
                           0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0x60, 0x50, 0x40, 0, 0, 0}));
  // Offset 22 holds the height and offset 10 holds the start of the pixel data, right after the 54
  // header bytes.
  EXPECT_EQ(le32(bytes, 22), 2u);
  EXPECT_EQ(le32(bytes, 10), 54u);
}

// The widest image the renderer takes (50,000,000 pixels in one row): every offset in
// the row is past what 3 * x in an int could reach safely for wider rows; the
// sanitizer build runs this too.
TEST(EncodeBmp, TheWidestAcceptedRow) {
  constexpr int kWidth = 50'000'000;
  raster::Bitmap bitmap(kWidth, 1);
  bitmap.set_pixel(kWidth - 1, 0, raster::make_pixel(0x11, 0x22, 0x33));
  const Bytes bytes = bmp::encode_bmp(bitmap);
  // 50,000,000 pixels times 3 is 150,000,000 bytes, a multiple of 4, so the single row has no
  // padding.
  ASSERT_EQ(bytes.size(), 54u + 150'000'000u);
  EXPECT_EQ(le32(bytes, 2), bytes.size());
  EXPECT_EQ(le32(bytes, 18), static_cast<std::uint32_t>(kWidth));
  // The last six bytes are the white pixel before the last one and the pixel set above, written in
  // reverse colour order.
  EXPECT_EQ(Bytes(bytes.end() - 6, bytes.end()), (Bytes{0xFF, 0xFF, 0xFF, 0x33, 0x22, 0x11}));
}

// A fresh folder per test.
class SaveTest : public ::testing::Test, protected test_support::TempFolder {
 protected:
  // The bytes every save must leave in the file, encoded once for each test.
  void SetUp() override { bytes_ = bmp::encode_bmp(default_stimulus().bitmap()); }

  Bytes bytes_;
  // 1000 bytes of 0xAB, which no encoded stimulus equals, so a file still holding them was not
  // touched.
  const Bytes old_ = Bytes(1000, 0xAB);
};

TEST_F(SaveTest, WritesTheBytesAndReplacesAnExistingFile) {
  const std::string target = at("stimulus");  // no extension: the same bytes
  bmp::save_bmp(target, default_stimulus().bitmap());
  EXPECT_EQ(read_file(target), bytes_);
  // The old file is longer than the 480054 new bytes, so the comparison after the second save
  // shows that no tail of the old file is left.
  write_file(target, Bytes(600000, 0x11));  // longer than the new file
  bmp::save_bmp(target, default_stimulus().bitmap());
  EXPECT_EQ(read_file(target), bytes_);
  // Only the target is left, so no temporary file remains beside it.
  EXPECT_EQ(entries(), std::set<std::string>{"stimulus"});

  // A trailing blank is part of the name; a relative path is from the current folder.
  bmp::save_bmp(at("x.bmp "), default_stimulus().bitmap());
  const fs::path before = fs::current_path();
  // The save runs from inside the folder, and the working folder is put back before any check can
  // stop the test.
  fs::current_path(dir_);
  bmp::save_bmp("relative.txt", default_stimulus().bitmap());
  fs::current_path(before);
  EXPECT_EQ(entries(), (std::set<std::string>{"stimulus", "x.bmp ", "relative.txt"}));
  EXPECT_EQ(read_file(at("relative.txt")), bytes_);
}

TEST_F(SaveTest, FlushesTheCompleteFileBeforeItTakesTheName) {
  class Watching : public fileio::FileIo {
   public:
    std::function<void()> at_sync;
    int syncs = 0;
    // The sync is counted and checked at the moment it happens, before the file takes the target's
    // name.
    int sync(int fd) override {
      ++syncs;
      at_sync();
      return FileIo::sync(fd);
    }
  } io;
  const std::string target = at("stimulus.bmp");
  write_file(target, old_);
  io.at_sync = [&] {
    // During the flush the target still holds the old bytes, and any other entry (a named
    // temporary file) already holds all of the new ones; a nameless file is not among the entries,
    // so the loop then checks nothing.
    EXPECT_EQ(read_file(target), old_);
    for (const std::string& name : entries()) {
      if (name != "stimulus.bmp") {
        EXPECT_EQ(read_file(at(name)), bytes_) << name;
      }
    }
  };
  fileio::write_file_safely(target, bytes_, io);
  EXPECT_EQ(io.syncs, 1);
  EXPECT_EQ(read_file(target), bytes_);
}

TEST_F(SaveTest, NewFileTakesTheUmaskAndAReplacedFileKeepsItsPermissions) {
  // With umask 027, a new file created with 0666 gets 0640, while the replaced file must keep its
  // own 0604.
  const mode_t saved = ::umask(027);
  fileio::write_file_safely(at("new.bmp"), bytes_);
  write_file(at("old.bmp"), old_);
  ::chmod(at("old.bmp").c_str(), 0604);
  fileio::write_file_safely(at("old.bmp"), bytes_);
  ::umask(saved);
  EXPECT_EQ(mode_of(at("new.bmp")), 0640u);
  EXPECT_EQ(mode_of(at("old.bmp")), 0604u);
  EXPECT_EQ(read_file(at("old.bmp")), bytes_);
}

TEST_F(SaveTest, CannotCreateChangesNothing) {
  write_file(at("file.bmp"), old_);
  fs::create_directory(at("folder"));
  // The cases are an empty path, a missing folder, an existing folder with and without a slash,
  // the test folder itself, a path through a regular file, and a missing folder given with a
  // slash.
  const std::string cases[] = {
      "", at("missing/x.bmp"), at("folder"), at("folder/"), dir_, at("file.bmp/x.bmp"), at("new/"),
  };
  for (const std::string& path : cases) {
    try {
      fileio::write_file_safely(path, bytes_);
      ADD_FAILURE() << "saved to " << path;
    } catch (const fileio::CannotCreateFile& e) {
      EXPECT_EQ(std::string(e.what()), "ファイル " + path + " を作成できません");
    }
    // After each refusal the folder must hold exactly what it held before.
    EXPECT_EQ(entries(), (std::set<std::string>{"file.bmp", "folder"})) << path;
    EXPECT_TRUE(entries(at("folder")).empty()) << path;
    EXPECT_EQ(read_file(at("file.bmp")), old_) << path;
  }
  // With an empty path, the message has two blanks where the name would go.
  EXPECT_STREQ(fileio::CannotCreateFile("", ENOENT).what(), "ファイル  を作成できません");
}

TEST_F(SaveTest, ReadOnlyFileIsLeftAloneEvenForRoot) {
  // No write bit at all marks the file read-only for everyone, root included.
  const std::string target = at("locked.bmp");
  write_file(target, old_);
  ::chmod(target.c_str(), 0444);
  EXPECT_THROW(fileio::write_file_safely(target, bytes_), fileio::CannotCreateFile);
  EXPECT_EQ(read_file(target), old_);
  EXPECT_EQ(mode_of(target), 0444u);
  EXPECT_EQ(entries(), std::set<std::string>{"locked.bmp"});
}

TEST_F(SaveTest, AFileTheAccessCheckRefusesIsLeftAlone) {
  class Refusing : public fileio::FileIo {
   public:
    // Every existing file is refused, which shows that the save asks may_replace before it
    // replaces a file.
    bool may_replace(const std::string&, unsigned) override { return false; }
  } io;
  const std::string target = at("stimulus.bmp");
  write_file(target, old_);
  EXPECT_THROW(fileio::write_file_safely(target, bytes_, io), fileio::CannotCreateFile);
  EXPECT_EQ(read_file(target), old_);
  // A new file needs no such check.
  fileio::write_file_safely(at("new.bmp"), bytes_, io);
  EXPECT_EQ(read_file(at("new.bmp")), bytes_);
}

// What a save gives in a forked process, so that it may run as another user or be
// killed half-way: 0 saved, 1 cannot create, 2 write error, or the signal that ended it
// (as 100 + its number).
int save_in_child(const std::function<void()>& before, const std::string& path, const Bytes& bytes,
                  fileio::FileIo& io = fileio::system_file_io()) {
  // The child runs before(), saves, and leaves with _exit, so nothing of the test framework runs
  // twice; an exception other than the two named ones gives 3.
  const pid_t pid = ::fork();
  if (pid == 0) {
    before();
    int code = 3;
    try {
      fileio::write_file_safely(path, bytes, io);
      code = 0;
    } catch (const fileio::CannotCreateFile&) {
      code = 1;
    } catch (const fileio::StreamWriteError&) {
      code = 2;
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A signal that ended the child is told apart from an exit code by adding 100, so SIGKILL gives
  // 109.
  return WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Ids with no account behind them: nothing on the machine has to be set up first.
constexpr uid_t kUser = 64101, kOther = 64102;
constexpr gid_t kShared = 64110;

void become_user() {
  const gid_t groups[] = {kUser, kShared};
  // The groups are set first, then the group id and then the user id, since once the user id is
  // dropped the process can no longer change its groups; any failure ends the child with 90, which
  // matches no expected outcome.
  if (::setgroups(2, groups) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0) ::_exit(90);
}

struct FileState {
  ino_t inode;
  uid_t owner;
  gid_t group;
  unsigned mode;
  nlink_t links;
};

// stat follows symbolic links, so for the link cases this reads the linked file, not the link.
FileState state_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_uid, st.st_gid, st.st_mode & 07777u, st.st_nlink};
}

// The file's access ACL as text, and its extended attribute user.x.
std::string acl_text(const std::string& path) {
  // Gives "no ACL" when the ACL cannot be read, for example when there is no file.
  acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return "no ACL";
  char* text = ::acl_to_text(acl, nullptr);
  std::string result = text != nullptr ? text : "";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}
std::string attribute_x(const std::string& path) {
  char value[64];
  // Gives "none" when the attribute is missing or cannot be read.
  const ssize_t n = ::getxattr(path.c_str(), "user.x", value, sizeof value);
  return n < 0 ? "none" : std::string(value, static_cast<std::size_t>(n));
}

// Each save case as an unprivileged user (or root, where said): whether the file is
// replaced by a new one or written in place, what it keeps, and what is left beside it.
TEST_F(SaveTest, EachCaseReplacesOrWritesInPlaceKeepingWhatTheFileIs) {
  SKIP_UNLESS_ROOT("to make the files of other users");
  enum Result { kReplaced, kInPlace, kRefused };
  enum Extra {
    kPlain,
    kTwin,             // a second hard link beside it
    kAclAndAttribute,  // another user's entry in its ACL, and user.x
    kBindMounted,      // a file of another file system mounted over it
    kOthersLink,       // the path is another user's link to the file
    kOwnLink,          // the path is our own link to the file
  };
  struct Case {
    const char* what;
    uid_t folder_owner;
    unsigned folder_mode;
    uid_t file_owner;  // 0 with file_mode 0: no file yet
    gid_t file_group;
    unsigned file_mode;
    Extra extra;
    bool as_root;
    Result result;
  };
  // Each row gives the folder's and file's owners and modes, one extra condition, whether the save
  // runs as root, and the expected result.
  const Case cases[] = {
      {"own file, own folder", kUser, 0755, kUser, kUser, 0640, kPlain, false, kReplaced},
      {"own file in a shared group", kUser, 0755, kUser, kShared, 0660, kPlain, false, kReplaced},
      {"new file, own folder", kUser, 0755, 0, 0, 0, kPlain, false, kReplaced},
      {"writable file, folder takes no new files", 0, 0755, kUser, kUser, 0644, kPlain, false, kInPlace},
      {"another's writable file in a sticky folder", 0, 01777, kOther, kOther, 0666, kPlain, false, kInPlace},
      {"another's file shared by group", kUser, 0755, kOther, kShared, 0664, kPlain, false, kInPlace},
      {"two hard links", kUser, 0755, kUser, kUser, 0644, kTwin, false, kInPlace},
      {"two hard links, root", 0, 0755, kOther, kOther, 0644, kTwin, true, kInPlace},
      {"another's file, root", 0, 0755, kOther, kShared, 0604, kPlain, true, kReplaced},
      {"file not writable for us", 0, 0755, kOther, kOther, 0664, kPlain, false, kRefused},
      {"new file, folder takes no new files", 0, 0755, 0, 0, 0, kPlain, false, kRefused},
      {"own file with an ACL and an attribute", kUser, 0755, kUser, kUser, 0640, kAclAndAttribute, false, kReplaced},
      {"own file bind-mounted from another file system", kUser, 0755, kUser, kUser, 0644, kBindMounted, false,
       kInPlace},
      {"another's link in a sticky folder", 0, 01777, kUser, kUser, 0644, kOthersLink, false, kRefused},
      {"another's link in a sticky folder, root", 0, 01777, kUser, kUser, 0644, kOthersLink, true, kRefused},
      {"own link in a sticky folder", 0, 01777, kUser, kUser, 0644, kOwnLink, false, kReplaced},
  };
  // The unprivileged user must be able to pass through the test folder to reach the case folders.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // The other file system that bind-mounted files come from.
  const std::string elsewhere = at("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
  // A separate tmpfs supplies files on a different file system, for the bind-mount case.
  ASSERT_EQ(::mount("tmpfs", elsewhere.c_str(), "tmpfs", 0, "size=4m"), 0)
      << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::vector<std::string> paths;
    ~Unmount() {
      // Mounts are undone in reverse order, so each file's bind mount goes before the tmpfs it
      // comes from.
      for (auto p = paths.rbegin(); p != paths.rend(); ++p) ::umount(p->c_str());
    }
  } unmount;
  unmount.paths.push_back(elsewhere);
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = at("case" + std::to_string(n++));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // A folder owner of 0 is root, so the unprivileged user cannot add entries to that folder
    // unless its mode lets everyone write.
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const bool linked = c.extra == kOthersLink || c.extra == kOwnLink;
    // A linked file lies in a folder of its own, its owner's.
    const std::string file_folder = linked ? folder + "-files" : folder;
    if (linked) {
      ASSERT_EQ(::mkdir(file_folder.c_str(), 0755), 0);
      ASSERT_EQ(::chown(file_folder.c_str(), c.file_owner, c.file_owner), 0);
    }
    std::string target = file_folder + "/stimulus.bmp";
    // A bind-mounted file lives on the tmpfs; n was already advanced, but it is still unique for
    // each case.
    const std::string file = c.extra == kBindMounted ? elsewhere + "/case" + std::to_string(n) : target;
    std::set<std::string> names;
    // A file mode of 0 marks a case with no file yet.
    const bool existing = c.file_mode != 0;
    if (existing) {
      write_file(file, old_);
      ASSERT_EQ(::chown(file.c_str(), c.file_owner, c.file_group), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
      names.insert("stimulus.bmp");
    }
    if (c.extra == kBindMounted) {
      // An empty file serves as the mount point that the tmpfs file is bound over.
      write_file(target, Bytes{});
      ASSERT_EQ(::mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), 0) << c.what;
      unmount.paths.push_back(target);
    }
    if (c.extra == kTwin) {
      ASSERT_EQ(::link(target.c_str(), (folder + "/twin.bmp").c_str()), 0);
      names.insert("twin.bmp");
    }
    if (c.extra == kAclAndAttribute) {
      // The ACL gives kOther its own entry, which a rewritten file would lose unless it is carried
      // over.
      acl_t acl = ::acl_from_text(("u::rw-,u:" + std::to_string(kOther) + ":rw-,g::r--,m::rw-,o::---").c_str());
      ASSERT_NE(acl, nullptr);
      const bool set = ::acl_set_file(target.c_str(), ACL_TYPE_ACCESS, acl) == 0 &&
                       ::setxattr(target.c_str(), "user.x", "kept", 4, 0) == 0;
      // errno is kept before acl_free can change it.
      const int error = errno;
      ::acl_free(acl);
      // A folder whose file system has none (a TMPDIR elsewhere can give one that has).
      ASSERT_TRUE(set) << c.what << ": no ACL or user attribute in " << folder << ": " << std::strerror(error);
    }
    if (linked) {
      const std::string link = folder + "/stimulus.bmp";
      ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
      const uid_t link_owner = c.extra == kOthersLink ? kOther : kUser;
      // lchown sets the owner of the link itself; only the link's owner differs between the two
      // link cases.
      ASSERT_EQ(::lchown(link.c_str(), link_owner, link_owner), 0);
      target = link;
    }
    const FileState before = existing ? state_of(target) : FileState{};
    const std::string acl_before = acl_text(target), attribute_before = attribute_x(target);

    // Root cases run with an empty before(); all others first drop to kUser.
    const int outcome = save_in_child(c.as_root ? std::function<void()>([] {}) : become_user, target, bytes_);

    if (c.result == kRefused) {
      EXPECT_EQ(outcome, 1) << c.what;
      if (existing) { EXPECT_EQ(read_file(target), old_) << c.what; }
    } else {
      EXPECT_EQ(outcome, 0) << c.what;
      EXPECT_EQ(read_file(target), bytes_) << c.what;
      if (!existing) names.insert("stimulus.bmp");
    }
    EXPECT_EQ(entries(folder), names) << c.what;
    if (!existing) {
      // A newly created file must belong to the user who saved it.
      if (c.result != kRefused) { EXPECT_EQ(state_of(target).owner, kUser) << c.what; }
      continue;
    }
    const FileState after = state_of(target);
    // A new inode means the file was replaced; the same inode means it was written in place.
    if (c.result == kReplaced) { EXPECT_NE(after.inode, before.inode) << c.what; }
    if (c.result == kInPlace) { EXPECT_EQ(after.inode, before.inode) << c.what; }
    EXPECT_EQ(after.owner, c.file_owner) << c.what;
    EXPECT_EQ(after.group, c.file_group) << c.what;
    // The owner, group, mode, ACL, attribute and link count must match the old file in both ways
    // of saving.
    EXPECT_EQ(after.mode, before.mode) << c.what;
    EXPECT_EQ(acl_text(target), acl_before) << c.what;
    EXPECT_EQ(attribute_x(target), attribute_before) << c.what;
    EXPECT_EQ(after.links, c.extra == kTwin ? 2u : 1u) << c.what;
    if (c.extra == kTwin) { EXPECT_EQ(read_file(folder + "/twin.bmp"), read_file(target)) << c.what; }
    if (c.extra == kBindMounted) { EXPECT_EQ(read_file(file), read_file(target)) << c.what; }
    if (linked) { EXPECT_TRUE(fs::is_symlink(target)) << c.what; }
  }
}

// Opens no nameless file, as on a file system that has none: the named temporary file
// stands in for it.
class NamedOnlyIo : public fileio::FileIo {
 public:
  std::function<void()> at_write, at_sync;
  // Fails as a file system without nameless files does, so the save has to fall back to a named
  // temporary file.
  int open_unnamed(const std::string&) override {
    errno = EOPNOTSUPP;
    return -1;
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (at_write) at_write();
    // Each write hands over at most 100000 bytes, so one save takes several writes: 480054 bytes
    // need five.
    return FileIo::write(fd, data, std::min<std::size_t>(size, 100000));
  }
  int sync(int fd) override {
    if (at_sync) at_sync();
    return FileIo::sync(fd);
  }
};

TEST_F(SaveTest, WithoutNamelessFilesANamedOneStandsInAndGoes) {
  NamedOnlyIo io;
  std::set<std::string> seen;
  io.at_sync = [&] { seen = entries(); };
  write_file(at("stimulus.bmp"), old_);
  fileio::write_file_safely(at("stimulus.bmp"), bytes_, io);
  // The temporary file was there, complete, while it was flushed.
  ASSERT_EQ(seen.size(), 2u);
  // Names starting with '.' sort before "stimulus.bmp" in the set, so the first entry is the
  // temporary file.
  const std::string temporary = *seen.begin();
  EXPECT_TRUE(temporary.starts_with(".baldwin-") && temporary.ends_with(".tmp")) << temporary;
  // A save to a new name goes the same way and also leaves no temporary file behind.
  fileio::write_file_safely(at("new.bmp"), bytes_, io);
  EXPECT_EQ(read_file(at("stimulus.bmp")), bytes_);
  EXPECT_EQ(read_file(at("new.bmp")), bytes_);
  EXPECT_EQ(entries(), (std::set<std::string>{"stimulus.bmp", "new.bmp"}));
}

// A save killed half-way, through the write seam: the path holds the old file or
// nothing, and nothing else is left: a nameless file vanishes with the process, a named
// one is removed by the handler of SIGINT and SIGTERM.
TEST_F(SaveTest, AKillDuringTheSaveLeavesNothing) {
  struct Case {
    const char* what;
    bool named, existing, in_sync;
    int signal;
  };
  const Case cases[] = {
      {"SIGKILL during the flush", false, true, true, SIGKILL},
      {"SIGKILL during the flush, new file", false, false, true, SIGKILL},
      {"SIGKILL during the write", false, true, false, SIGKILL},
      {"SIGTERM during the write, named", true, true, false, SIGTERM},
      {"SIGINT during the flush, named, new file", true, false, true, SIGINT},
      {"SIGHUP during the write, named, new file", true, false, false, SIGHUP},
  };
  for (const Case& c : cases) {
    const std::string target = at("stimulus.bmp");
    // Each case starts from the same folder, holding the old file or nothing.
    fs::remove(target);
    if (c.existing) write_file(target, old_);
    NamedOnlyIo named;
    class Unnamed : public fileio::FileIo {
     public:
      std::function<void()> at_write, at_sync;
      ssize_t write(int fd, const void* data, std::size_t size) override {
        at_write();
        return FileIo::write(fd, data, std::min<std::size_t>(size, 100000));
      }
      int sync(int fd) override {
        at_sync();
        return FileIo::sync(fd);
      }
    } unnamed;
    int writes = 0;
    // Raises the signal either at the sync or at the second write. The write counter advances only
    // in the write cases, because the sync cases stop the condition before it is reached.
    auto kill = [&c, &writes](bool at_sync) {
      // The second write: part of the file is out.
      if (at_sync == c.in_sync && (at_sync || ++writes == 2)) ::raise(c.signal);
    };
    named.at_write = unnamed.at_write = [&] { kill(false); };
    named.at_sync = unnamed.at_sync = [&] { kill(true); };
    // The cast gives both branches the common base type; without it the two local classes have no
    // common type.
    fileio::FileIo& io = c.named ? static_cast<fileio::FileIo&>(named) : unnamed;
    // The child sets up the signal handling before it saves.
    const int outcome = save_in_child([] { fileio::remove_temporary_files_on_signals(); }, target, bytes_, io);
    // Each case expects the child to end by its signal, and nothing beside the old file, or
    // nothing at all, to be left.
    EXPECT_EQ(outcome, 100 + c.signal) << c.what;
    if (c.existing) {
      EXPECT_EQ(read_file(target), old_) << c.what;
      EXPECT_EQ(entries(), std::set<std::string>{"stimulus.bmp"}) << c.what;
    } else {
      EXPECT_TRUE(entries().empty()) << c.what;
    }
  }
}

using test_support::FaultyIo;

TEST_F(SaveTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    std::function<void(FaultyIo&)> fault;
  };
  // These cases fail the first write, fail after the 14-byte file header, fail after the 54 header
  // bytes, fail inside the pixels, make a write take nothing, and fail the flush.
  const Case cases[] = {
      {"first write fails", [](FaultyIo& io) { io.fail_after = 0; }},
      {"after the file header", [](FaultyIo& io) { io.fail_after = 14; }},
      {"after both headers", [](FaultyIo& io) { io.fail_after = 54; }},
      {"in the pixels", [](FaultyIo& io) { io.fail_after = 300000; io.error = EIO; }},
      {"a write that takes nothing", [](FaultyIo& io) { io.fail_after = 1000; io.zero_instead = true; }},
      {"the flush to disk", [](FaultyIo& io) { io.fail_sync = true; }},
  };
  for (const Case& c : cases) {
    // Each fault is tried both over an old file and where there was none.
    for (bool existing : {true, false}) {
      const std::string target = at("stimulus.bmp");
      fs::remove(target);
      if (existing) write_file(target, old_);
      FaultyIo io;
      c.fault(io);
      try {
        fileio::write_file_safely(target, bytes_, io);
        ADD_FAILURE() << c.what << ": no failure";
      } catch (const fileio::StreamWriteError& e) {
        // The message is checked as an exact string.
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
  // The FaultyIo settings used here are take = 4093 and interrupt_once; the save must still leave
  // the complete file.
  io.take = 4093;
  io.interrupt_once = true;
  fileio::write_file_safely(at("stimulus.bmp"), bytes_, io);
  EXPECT_EQ(read_file(at("stimulus.bmp")), bytes_);
}

TEST_F(SaveTest, RunningOutOfSpaceOnARealDisk) {
  const std::string small = at("small");
  fs::create_directory(small);
  // The folder is made before the root check, so a skipped run leaves only an empty folder behind.
  SKIP_UNLESS_ROOT("to mount a small tmpfs");
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k"), 0)
      << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{small};
  const std::string target = small + "/stimulus.bmp";
  write_file(target, old_);
  // The 480054 new bytes do not fit in 256 KiB, so the save fails and the old file stays.
  EXPECT_THROW(fileio::write_file_safely(target, bytes_), fileio::StreamWriteError);
  EXPECT_EQ(read_file(target), old_);
  EXPECT_EQ(entries(small), std::set<std::string>{"stimulus.bmp"});
  // Written in place (two links), the space is asked for before a byte is overwritten.
  ASSERT_EQ(::link(target.c_str(), (small + "/twin.bmp").c_str()), 0);
  EXPECT_THROW(fileio::write_file_safely(target, bytes_), fileio::StreamWriteError);
  EXPECT_EQ(read_file(target), old_);
}

TEST_F(SaveTest, ALinkIsFollowedToItsFile) {
  write_file(at("real.bmp"), old_);
  fs::create_symlink("real.bmp", at("link.bmp"));
  fs::create_symlink("later.bmp", at("dangling.bmp"));
  // A link that leads to a file writes that file; a dangling link creates its target, and both
  // links stay links.
  fileio::write_file_safely(at("link.bmp"), bytes_);
  fileio::write_file_safely(at("dangling.bmp"), bytes_);
  EXPECT_TRUE(fs::is_symlink(at("link.bmp")));
  EXPECT_TRUE(fs::is_symlink(at("dangling.bmp")));
  EXPECT_EQ(read_file(at("real.bmp")), bytes_);
  EXPECT_EQ(read_file(at("later.bmp")), bytes_);
  EXPECT_EQ(entries(), (std::set<std::string>{"real.bmp", "link.bmp", "dangling.bmp", "later.bmp"}));
}

TEST_F(SaveTest, DevicesAndPipesAreWrittenThroughNotReplaced) {
  // The test stops here if either device is missing.
  ASSERT_TRUE(fs::is_character_file("/dev/null") && fs::is_character_file("/dev/full")) << "no /dev/null or /dev/full";
  fileio::write_file_safely("/dev/null", bytes_);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Writing to /dev/full fails, which must come out as a write error while the device itself stays
  // as it was.
  EXPECT_THROW(fileio::write_file_safely("/dev/full", bytes_), fileio::StreamWriteError);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // A pipe with no reader fails at once rather than hanging.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_THROW(fileio::write_file_safely(at("pipe"), bytes_), fileio::CannotCreateFile);
  EXPECT_TRUE(fs::is_fifo(at("pipe")));
  // A reader that stops early: a write error (EPIPE), not the end of the process by SIGPIPE.
  class ReaderLeaves : public fileio::FileIo {
   public:
    int reader = -1;
    ssize_t write(int fd, const void* data, std::size_t size) override {
      // The first write closes the reader, so that write and every later one meet a pipe with no
      // reader.
      if (reader >= 0) ::close(reader);
      reader = -1;
      return FileIo::write(fd, data, size);
    }
  } io;
  const std::string pipe = at("pipe");
  // The reader is opened inside the child, and the child's copy of io holds it, so it is closed in
  // the same process that writes.
  const int outcome = save_in_child([&] { io.reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); }, pipe, bytes_, io);
  EXPECT_EQ(outcome, 2) << "2: a write error; " << 100 + SIGPIPE << ": killed by SIGPIPE";
}

// Where the system says why a file cannot be written, that reason is given, not a
// refusal of rights.
TEST_F(SaveTest, AReadOnlyMountOrAnImmutableFileGivesItsOwnReason) {
  SKIP_UNLESS_ROOT("to mount and to mark a file immutable");
  const std::string mounted = at("read-only");
  ASSERT_EQ(::mkdir(mounted.c_str(), 0755), 0);
  write_file(mounted + "/stimulus.bmp", old_);
  // The folder is bind-mounted on itself so that this one mount can be remounted read-only without
  // affecting the rest.
  ASSERT_EQ(::mount(mounted.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0)
      << "cannot bind-mount a folder: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{mounted};
  ASSERT_EQ(::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
      << "cannot make a mount read-only: " << std::strerror(errno);

  const std::string immutable = at("immutable.bmp");
  write_file(immutable, old_);
  const int fd = ::open(immutable.c_str(), O_RDONLY);
  int flags = 0;
  // The comma operator adds the immutable bit to the flags that were read, then writes them back.
  // A file system without these flags leaves marked false, and the file case is then skipped.
  const bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  const int mark_error = marked ? 0 : errno;
  struct Unmark {
    int fd;
    // The immutable bit is cleared before the file is closed, so the folder can be removed
    // afterwards; Unmark is destroyed before Unmount.
    ~Unmark() {
      int f = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &f) == 0) {
        f &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &f);
      }
      ::close(fd);
    }
  } unmark{fd};

  struct Case {
    std::string path;
    int error;
  };
  // The read-only mount must refuse both an existing file and a new one with EROFS.
  std::vector<Case> cases = {{mounted + "/stimulus.bmp", EROFS}, {mounted + "/new.bmp", EROFS}};
  if (marked) cases.push_back({immutable, EPERM});
  for (const Case& c : cases) {
    try {
      fileio::write_file_safely(c.path, bytes_);
      ADD_FAILURE() << c.path << ": saved";
    } catch (const fileio::CannotCreateFile& e) {
      EXPECT_EQ(e.error(), c.error) << c.path << ": " << std::strerror(e.error());
    }
  }
  EXPECT_EQ(read_file(mounted + "/stimulus.bmp"), old_);
  EXPECT_EQ(read_file(immutable), old_);
  // A file that could not be marked fails here, with the reason, after the mount cases have still
  // been checked.
  EXPECT_TRUE(marked) << "chattr +i " << immutable << ": " << std::strerror(mark_error)
                      << " (the read-only mount was checked)";
}

}  // namespace
