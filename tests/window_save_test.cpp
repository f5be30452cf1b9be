// "テスト刺激を保存" through the window: the path as typed into Edit3, the file's bytes,
// where the focus goes, and what a failure leaves behind.
#include <QCoreApplication>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "default_stimulus.h"
#include "support/file_bytes.h"
#include "export/bmp_writer.h"
#include "window_fixture.h"

namespace window_test {
namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

const Bytes kHeader400 = {
    0x42, 0x4D, 0x36, 0x53, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
    0x28, 0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x01, 0x00,
    0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x53, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// A 400 x 400 file worked out from a pixel rule, bottom row first, blue-green-red.
template <typename PixelAt>
Bytes file_of(PixelAt pixel_at) {
  Bytes bytes = kHeader400;
  for (int y = 399; y >= 0; --y) {
    for (int x = 0; x < 400; ++x) {
      const raster::Pixel p = pixel_at(x, y);
      bytes.insert(bytes.end(), {raster::blue_of(p), raster::green_of(p), raster::red_of(p)});
    }
  }
  return bytes;
}

Bytes default_test_file() { return file_of(testing_support::default_test_stimulus_pixel); }

Bytes cleared_file() {
  return file_of([](int x, int y) {
    return x == 0 || y == 0 || x == 399 || y == 399 ? raster::kBlackPixel : raster::kWhitePixel;
  });
}

// Takes the bytes until `fail_after` have gone through, then fails with `error` (ENOSPC:
// the disk is full).
class FailingIo : public bmp::FileIo {
 public:
  explicit FailingIo(std::size_t fail_after, int error = ENOSPC)
      : fail_after_(fail_after), error_(error) {}
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (written_ >= fail_after_) {
      errno = error_;
      return -1;
    }
    const ssize_t n = FileIo::write(fd, data, std::min(size, fail_after_ - written_));
    if (n > 0) written_ += static_cast<std::size_t>(n);
    return n;
  }

 private:
  std::size_t fail_after_, written_ = 0;
  int error_;
};

// The window and a fresh folder for its files, removed afterwards whatever its
// permissions.
class WindowSave : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    char name[] = "/tmp/baldwin-window-save-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    WindowTest::TearDown();
    std::error_code ignored;
    fs::current_path(start_folder_, ignored);
    for (auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }

  // As the experimenter does it: a click into Edit3, Ctrl+A, then the new text.
  void enter_path(const std::string& path) {
    click(form->Edit3);
    ASSERT_EQ(focus_name(), "Edit3");
    key(Qt::Key_A, Qt::ControlModifier);
    if (path.empty()) {
      key(Qt::Key_Backspace);
    } else {
      type(path);
    }
    ASSERT_EQ(form->Edit3->text().toStdString(), path);
  }
  void save() { click(form->Button3); }

  // The image as the window holds it, through the writer's own encoding.
  Bytes image1_bytes() const { return bmp::encode_bmp(form->Image1->picture()->bitmap()); }

  std::string dir_;
  const fs::path start_folder_ = fs::current_path();
};

TEST_F(WindowSave, AClickWritesTheTestStimulusAndTheFocusGoesToTheNextTrial) {
  open(/*state=*/0);
  enter_path(at("stimulus.bmp"));
  save();
  ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();

  const Bytes bytes = read_file(at("stimulus.bmp"));
  ASSERT_EQ(bytes.size(), 480054u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), kHeader400);
  EXPECT_EQ(bytes, image1_bytes());
  EXPECT_EQ(bytes, default_test_file());

  // Row 200 (the line's row) is the file's row 199: black ring, white, a red square,
  // the black line on columns 170..230, a red square, white, black ring.
  Bytes row200;
  const auto run = [&](int count, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    for (int i = 0; i < count; ++i) row200.insert(row200.end(), {b, g, r});
  };
  run(1, 0, 0, 0);
  run(89, 0xFF, 0xFF, 0xFF);
  run(80, 0, 0, 0xFF);
  run(61, 0, 0, 0);
  run(80, 0, 0, 0xFF);
  run(88, 0xFF, 0xFF, 0xFF);
  run(1, 0, 0, 0);
  EXPECT_EQ(Bytes(bytes.begin() + 238854, bytes.begin() + 240054), row200);

  EXPECT_EQ(entries(), std::set<std::string>{"stimulus.bmp"});
  EXPECT_EQ(focus_name(), "Button1");
  // So Enter starts the next trial at once.
  key(Qt::Key_Return);
  EXPECT_EQ(trials_since(0), 1);
  EXPECT_EQ(focus_name(), "SpinEdit1");
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowSave, EachSaveWritesThePictureOfThatMomentOverTheOldFile) {
  open();
  const std::string target = at("stimulus.bmp");
  write_file(target, Bytes(600000, 0x11));  // longer than a stimulus file
  enter_path(target);
  save();
  const Bytes first = read_file(target);
  EXPECT_EQ(first, default_test_file());

  // Again with no new trial: the same file, replaced without asking.
  save();
  EXPECT_EQ(read_file(target), first);
  EXPECT_EQ(focus_name(), "Button1");

  // A longer test line, a new trial: the next save holds the new picture.
  form->Edit1->setText("100");
  click(form->Button1);
  save();
  const Bytes third = read_file(target);
  EXPECT_NE(third, first);
  EXPECT_EQ(third, image1_bytes());
  EXPECT_EQ(entries(), std::set<std::string>{"stimulus.bmp"});
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowSave, ThePathIsTakenExactlyAsTyped) {
  open();
  // A trailing blank is part of the name; no extension is added or looked at.
  for (const std::string name : {"stimulus", "stimulus.txt", "stimulus.bmp "}) {
    enter_path(at(name));
    save();
    EXPECT_EQ(read_file(at(name)), default_test_file()) << name;
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"stimulus", "stimulus.txt", "stimulus.bmp "}));

  // The stored text is a relative name here, a file in the current folder.
  fs::current_path(dir_);
  form->Edit3->setText(QStringLiteral("c:\\stimulus.bmp"));
  save();
  EXPECT_EQ(read_file(at("c:\\stimulus.bmp")), default_test_file());
  EXPECT_TRUE(errors.empty());
}

TEST_F(WindowSave, EveryFailureIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    std::string path;  // relative to the folder, except the empty path
    std::string message;
    std::size_t fail_after = SIZE_MAX;  // a write fault after that many bytes
  };
  const std::string cannot = "ファイル %s を作成できません.";
  const auto cannot_create = [&](const std::string& path) {
    std::string m = cannot;
    return m.replace(m.find("%s"), 2, path);
  };
  const std::string write_error = "ストリームへの書き込みエラー.";
  const Bytes old(1000, 0xAB);

  open();
  fs::create_directory(at("folder"));
  write_file(at("locked.bmp"), old);
  ASSERT_EQ(::chmod(at("locked.bmp").c_str(), 0444), 0);
  write_file(at("old.bmp"), old);
  const std::set<std::string> before = entries();

  const Case cases[] = {
      {"empty path", "", "ファイル  を作成できません."},
      {"missing folder", at("missing/x.bmp"), cannot_create(at("missing/x.bmp"))},
      {"a folder", at("folder"), cannot_create(at("folder"))},
      // Refused even for root: a file with no write bit is read-only for everyone.
      {"read-only file", at("locked.bmp"), cannot_create(at("locked.bmp"))},
      {"disk full at once", at("old.bmp"), write_error, 0},
      {"disk full in the pixels", at("old.bmp"), write_error, 300000},
      {"disk full, new file", at("new.bmp"), write_error, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingIo failing(c.fail_after);
    if (c.fail_after != SIZE_MAX) form->set_file_io(failing);
    errors.clear();
    enter_path(c.path);
    save();
    form->set_file_io(bmp::system_file_io());

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text.toStdString(), c.message);
    EXPECT_EQ(errors[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(focus_name(), "Button3");
    EXPECT_EQ(entries(), before);  // no temporary, no new file, no folder made
    EXPECT_TRUE(fs::is_empty(at("folder")));
    EXPECT_EQ(read_file(at("locked.bmp")), old);
    EXPECT_EQ(read_file(at("old.bmp")), old);
  }
  // The same window saves once the path is good.
  enter_path(at("old.bmp"));
  save();
  EXPECT_EQ(read_file(at("old.bmp")), default_test_file());
  EXPECT_EQ(focus_name(), "Button1");
}

TEST_F(WindowSave, AfterATrialThatStoppedTheSaveHoldsWhatWasDrawn) {
  open(/*state=*/0);
  form->Edit1->setText("1.5");
  click(form->Button1);  // clears Image1, then cannot read the length
  ASSERT_EQ(errors.size(), 1u);
  enter_path(at("stimulus.bmp"));
  save();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(read_file(at("stimulus.bmp")), cleared_file());
  EXPECT_EQ(focus_name(), "Button1");
}

class SaveWithoutAPicture : public WindowSave {
  void before_create(TForm1& window) override {
    window.Edit4->setText("a");
    window.Edit13->setText("b");
  }
};

TEST_F(SaveWithoutAPicture, AWindowWhoseFirstTrialFailedSavesAnEmptyImage) {
  open();
  ASSERT_EQ(form->Image1->picture(), nullptr);
  errors.clear();
  enter_path(at("empty.bmp"));
  save();
  EXPECT_TRUE(errors.empty());
  const Bytes bytes = read_file(at("empty.bmp"));
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), (Bytes{'B', 'M'}));
  EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 26), Bytes(8, 0));  // 0 x 0
  EXPECT_EQ(form->Image1->picture(), nullptr);  // the save drew nothing
}

}  // namespace
}  // namespace window_test
