// SPDX-License-Identifier: MIT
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

#include "support/stimulus_pixels.h"
#include "support/bmp_file.h"
#include "support/faulty_io.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "export/bmp_writer.h"
#include "support/window_fixture.h"

namespace window_test {
namespace {

using namespace test_support;

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

Bytes default_test_file() { return bmp_file_400(default_test_stimulus_pixel); }
Bytes cleared_file() { return bmp_file_400(cleared_pixel); }

// The window and a fresh folder for its files.
class WindowSave : public WindowTest, protected TempFolder {
 protected:
  void TearDown() override {
    WindowTest::TearDown();
    std::error_code ignored;
    fs::current_path(start_folder_, ignored);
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

  const fs::path start_folder_ = fs::current_path();
};

TEST_F(WindowSave, AClickWritesTheTestStimulusAndTheFocusGoesToTheNextTrial) {
  open(/*state=*/0);
  enter_path(at("stimulus.bmp"));
  save();
  ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();

  const Bytes bytes = read_file(at("stimulus.bmp"));
  ASSERT_EQ(bytes.size(), 480054u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 54), kBmpHeader400);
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
    FaultyIo failing;
    failing.fail_after = c.fail_after;
    if (c.fail_after != SIZE_MAX) form->set_file_io(failing);
    errors.clear();
    enter_path(c.path);
    save();
    form->set_file_io(fileio::system_file_io());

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
