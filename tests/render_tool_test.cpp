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

#include "default_stimulus.h"
#include "support/file_bytes.h"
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

// The pixel (x, y) of a 400 x 400 24-bit BMP file.
raster::Pixel bmp_pixel(const Bytes& bmp, int x, int y) {
  const std::size_t at = 54 + static_cast<std::size_t>(399 - y) * 1200 + 3 * static_cast<std::size_t>(x);
  return raster::make_pixel(bmp[at + 2], bmp[at + 1], bmp[at]);
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/baldwin-render-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  QString at(const std::string& name) const { return QString::fromStdString(dir_ + "/" + name); }
  std::string dir_;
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
      ASSERT_EQ(bmp_pixel(bmp, x, y), testing_support::default_test_stimulus_pixel(x, y)) << x << ", " << y;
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
          ASSERT_EQ(png.pixel(x, y), bmp_pixel(bmp, x, y)) << kind << ' ' << shape << ' ' << x << ", " << y;
        }
      }
    }
  }
}

// Each hostile argument list is refused before anything is drawn: status 2, one line
// naming what is wrong, and no file of any kind left.
TEST_F(RenderTool, BadArgumentsExitWithTwoAndOneLine) {
  const QStringList good = {"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square"};
  const QStringList bmp = good + QStringList{"-o", at("x.bmp")};
  const QStringList png = good + QStringList{"-o", at("x.png")};
  auto with = [&](QStringList base, const QString& option, const QString& value) {
    base[base.indexOf(option) + 1] = value;
    return base;
  };
  struct Case {
    QStringList arguments;
    std::string says;
  };
  const Case cases[] = {
      // Images beyond the limit, however they would have failed before.
      {png + QStringList{"--width", "67108864", "--height", "1"}, "limit of 50000000 pixels"},
      {png + QStringList{"--width", "17000", "--height", "17000"}, "17000 x 17000"},
      {png + QStringList{"--width", "60000", "--height", "60000"}, "limit of 50000000 pixels"},
      {bmp + QStringList{"--width", "60000", "--height", "60000"}, "limit of 50000000 pixels"},
      {bmp + QStringList{"--width", "7072", "--height", "7071"}, "limit of 50000000 pixels"},
      // A bad value is found before the huge image would be made.
      {with(png, "--size", "+") + QStringList{"--width", "20000", "--height", "20000"}, "'+' は整数ではありません"},
      {{"--stimulus", "test", "--length", "--size", "80", "--shape", "square", "-o", at("x.bmp")},
       "option --length needs a value"},
      {good + QStringList{"-o"}, "option -o needs a value"},
      {good + QStringList{"-o", "--width", "5"}, "option -o needs a value"},
      {bmp + QStringList{"--length", "70"}, "--length given twice"},
      {bmp + QStringList{"--output", at("y.bmp")}, "-o/--output given twice"},
      {bmp + QStringList{"--width=5", "--width", "5"}, "--width given twice"},
      {bmp + QStringList{"--colour", "red"}, "unknown option --colour"},
      {bmp + QStringList{"extra"}, "unexpected argument extra"},
      {good, "missing -o"},
      {with(bmp, "--stimulus", "sideways"), "sideways"},
      {good + QStringList{"-o", at("x.jpg")}, "x.jpg"},
      {bmp + QStringList{"--width", "0"}, "--width"},
      {bmp + QStringList{"--height", "-5"}, "--height"},
      {bmp + QStringList{"--width", "wide"}, "wide"},
      {with(bmp, "--shape", "triangle"), "triangle"},
      {with(bmp, "--shape", "square,0:circle"), "'circle' は整数ではありません"},
      {with(bmp, "--length", "6.0"), "'6.0' は整数ではありません"},
      {with(bmp, "--size", ""), "'' は整数ではありません"},
      {with(with(png, "--length", "60 "), "--size", "abc"), "'60 ' は整数ではありません"},
      {with(png, "--size", "abc"), "'abc' は整数ではありません"},
      // Lists, ranges and patterns.
      {with(bmp, "--length", "150:30"), "runs backwards"},
      {with(bmp, "--length", "30:150:0"), "step"},
      {with(bmp, "--length", "30:150:-1"), "step"},
      {with(bmp, "--length", "1:2:3:4"), "neither a value nor a range"},
      {with(bmp, "--length", "30,,60"), "'' は整数ではありません"},
      {with(bmp, "--length", "-2147483648:2147483647"), "more than 100000"},
      {with(with(good, "--length", "0:999"), "--size", "0:999") + QStringList{"-o", at("{length}-{size}.bmp")},
       "more than 100000"},
      {with(bmp, "--length", "30,60"), "2 files would result"},
      {with(good, "--length", "30,30") + QStringList{"-o", at("{length}.bmp")}, "two files the name"},
      {with(good, "--shape", "square,circle") + QStringList{"-o", at("{length}.bmp")}, "two files the name"},
      {good + QStringList{"-o", at("{colour}.bmp")}, "unknown field {colour}"},
      {good + QStringList{"-o", at("{length.bmp")}, "unknown field"},
      {good + QStringList{"-o", at("{shape}/x{length}.bmp")}, "only in the file's name"},
      {good + QStringList{"-o", at("{length}")}, "must end in .bmp or .png"},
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

// An image that is accepted, under an address space too small for it (for its pixels, or
// for its BMP bytes besides them): its own status and message, and no file.
TEST_F(RenderTool, OutOfMemoryHasItsOwnStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer needs terabytes of address space and aborts on a failed new";
#else
  const std::pair<const char*, const char*> runs[] = {{"big.png", "--as=50000000"},
                                                       {"big.bmp", "--as=100000000"}};
  for (auto [name, limit] : runs) {
    QProcess process;
    process.start("prlimit", {limit, BALDWIN_BUILD_DIR "/baldwin-render", "--stimulus", "test", "--length",
                              "60", "--size", "80", "--shape", "square", "--width", "4000", "--height",
                              "4000", "-o", at(name)});
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << name;
    EXPECT_EQ(process.exitCode(), 3) << name << ": " << err;
    EXPECT_NE(err.find("out of memory for a 4000 x 4000 image"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(dir_)) << name;
  }
#endif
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
