#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/stimulus_pixels.h"
#include "support/bmp_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "export/bmp_writer.h"
#include "platform/raster/canvas.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/figure.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;

struct Outcome {
  int exit_code;
  std::string out, err;
};

Outcome render(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(BALDWIN_BUILD_DIR "/baldwin-render"), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

class RenderTool : public ::testing::Test, protected test_support::TempFolder {
 protected:
  QString at(const std::string& name) const { return QString::fromStdString(TempFolder::at(name)); }
};

TEST_F(RenderTool, DefaultTestStimulusBmpHasExactPixels) {
  const Outcome run = render({"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square",
                          "-o", at("default.bmp")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Bytes bmp = read_file(dir_ + "/default.bmp");
  ASSERT_EQ(bmp.size(), 480054u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      ASSERT_EQ(test_support::bmp_pixel_400(bmp, x, y), test_support::default_test_stimulus_pixel(x, y)) << x << ", " << y;
    }
  }
  // The box's other accepted forms give the same file.
  ASSERT_EQ(render({"--stimulus=test", "--length", "$3C", "--size", " 0x50", "--shape", "0", "-o",
                    at("hex.BMP")})
                .exit_code,
            0);
  EXPECT_EQ(read_file(dir_ + "/hex.BMP"), bmp);
}

TEST_F(RenderTool, ComparisonIsTheLibrarysDrawingAtAnySize) {
  const Outcome run = render({"--stimulus", "comparison", "--length", "-50", "--size", "80", "--shape",
                          "circle", "--width", "301", "--height", "250", "-o", at("c.bmp")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  raster::Canvas canvas(301, 250);
  stimulus::draw_comparison_stimulus(canvas, -50, "80", stimulus::kCircle);
  EXPECT_EQ(read_file(dir_ + "/c.bmp"), bmp::encode_bmp(canvas.bitmap()));
}

TEST_F(RenderTool, PngHasTheSamePixelsAsTheBmp) {
  for (const char* shape : {"square", "circle", "7"}) {
    for (const char* kind : {"test", "comparison"}) {
      const QStringList common = {"--stimulus", kind, "--length", "150", "--size", "81", "--shape", shape};
      ASSERT_EQ(render(common + QStringList{"-o", at("s.bmp")}).exit_code, 0);
      ASSERT_EQ(render(common + QStringList{"-o", at("s.png")}).exit_code, 0);
      const Bytes bmp = read_file(dir_ + "/s.bmp");
      QImage png;
      ASSERT_TRUE(png.load(at("s.png"), "PNG"));
      ASSERT_EQ(png.size(), QSize(400, 400));
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
          ASSERT_EQ(png.pixel(x, y), test_support::bmp_pixel_400(bmp, x, y)) << kind << ' ' << shape << ' ' << x << ", " << y;
        }
      }
    }
  }
}

TEST_F(RenderTool, BadArgumentsExitWithTwoAndOneLine) {
  const QStringList good = {"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square"};
  struct Case {
    QStringList arguments;
    std::string says;
  };
  const Case cases[] = {
      {good + QStringList{"-o", at("x.bmp"), "--colour", "red"}, "--colour"},
      {good + QStringList{"-o", at("x.bmp"), "extra"}, "extra"},
      {good + QStringList{"-o"}, "-o"},
      {good, "-o"},
      {{"--stimulus", "both", "--length", "60", "--size", "80", "--shape", "square", "-o", at("x.bmp")}, "both"},
      {good + QStringList{"-o", at("x.jpg")}, "x.jpg"},
      {good + QStringList{"-o", at("x.bmp"), "--width", "0"}, "--width"},
      {good + QStringList{"-o", at("x.bmp"), "--height", "-5"}, "--height"},
      {good + QStringList{"-o", at("x.bmp"), "--width", "wide"}, "wide"},
      {{"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "triangle", "-o", at("x.bmp")}, "triangle"},
      {{"--stimulus", "test", "--length", "6.0", "--size", "80", "--shape", "square", "-o", at("x.bmp")},
       "'6.0' は整数ではありません"},
      {{"--stimulus", "test", "--length", "60", "--size", "", "--shape", "square", "-o", at("x.bmp")},
       "'' は整数ではありません"},
      {{"--stimulus", "comparison", "--length", "60 ", "--size", "abc", "--shape", "1", "-o", at("x.png")},
       "'60 ' は整数ではありません"},
      {{"--stimulus", "comparison", "--length", "60", "--size", "abc", "--shape", "1", "-o", at("x.png")},
       "'abc' は整数ではありません"},
  };
  for (const Case& c : cases) {
    const Outcome run = render(c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(run.exit_code, 2) << shown;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(fs::is_empty(dir_)) << shown;
  }
}

TEST_F(RenderTool, UnwritableFileExitsWithOne) {
  fs::create_directory(dir_ + "/folder.bmp");
  const std::string missing = dir_ + "/missing/x.bmp";
  for (const std::string& path : {missing, dir_ + "/folder.bmp"}) {
    const Outcome run = render({"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square",
                            "-o", QString::fromStdString(path)});
    EXPECT_EQ(run.exit_code, 1) << path;
    EXPECT_NE(run.err.find("ファイル " + path + " を作成できません"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

TEST_F(RenderTool, HelpExplainsEveryOption) {
  const Outcome run = render({"--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* option : {"--stimulus", "--length", "--size", "--shape", "-o", "--width", "--height", ".png"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
