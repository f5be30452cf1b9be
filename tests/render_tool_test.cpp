// SPDX-License-Identifier: MIT
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <openssl/evp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/stimulus_pixels.h"
#include "support/bmp_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "export/bmp_writer.h"
#include "raster/canvas.h"
#include "stimulus/comparison_stimulus.h"
#include "stimulus/shape.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;

// Exit status plus all text the renderer wrote to standard output and standard error, read after
// it ended.
struct Outcome {
  int exit_code;
  std::string out, err;
};

// Runs the built renderer with the given arguments and waits up to 30 seconds. The checks are
// EXPECT rather than ASSERT because gtest's ASSERT can only return from a void function, so a hung
// or crashed run still yields an Outcome and the caller's own checks then fail.
Outcome render(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(BALDWIN_BUILD_DIR "/baldwin-render"), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  return {process.exitCode(), process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// Lines in the file so far, the header included.
std::size_t read_manifest_lines(const std::string& dir) {
  // A missing manifest opens as a failed stream, and counting over it gives 0.
  std::ifstream in(dir + "/manifest.csv");
  // Only newline characters are counted, so a row still being written without its newline does not
  // count yet.
  return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

// The fixture gets its temporary folder dir_ and the path helper at() from TempFolder; every check
// of "no file left" looks at that folder.
class RenderTool : public ::testing::Test, protected test_support::TempFolder {
 protected:
  // Wraps TempFolder's path as a QString so it can go straight into a QProcess argument list.
  QString at(const std::string& name) const { return QString::fromStdString(TempFolder::at(name)); }
};

TEST_F(RenderTool, DefaultTestStimulusBmpHasExactPixels) {
  // No --width or --height is given, so the image must come out at 400 x 400.
  const Outcome run = render({"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square",
                          "-o", at("default.bmp")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Bytes bmp = read_file(dir_ + "/default.bmp");
  // 480054 bytes is a 54-byte BMP header plus 400 x 400 pixels at 3 bytes each. 400 x 3 = 1200
  // bytes a row is already a multiple of 4, so no row padding is added.
  ASSERT_EQ(bmp.size(), 480054u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // Every pixel is compared, and the ASSERT stops at the first mismatch so a wrong image reports
  // one coordinate rather than 160000.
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
  // $3C and 0x50 are 60 and 80 in hex, the blank before 0x50 is skipped, shape 0 must draw the
  // square, and the upper-case .BMP ending is accepted, so the bytes must equal the first file's.
  EXPECT_EQ(read_file(dir_ + "/hex.BMP"), bmp);
}

TEST_F(RenderTool, ComparisonIsTheLibrarysDrawingAtAnySize) {
  // A negative length and an odd, non-square size show that the tool adds nothing of its own
  // around the library's drawing.
  const Outcome run = render({"--stimulus", "comparison", "--length", "-50", "--size", "80", "--shape",
                          "circle", "--width", "301", "--height", "250", "-o", at("c.bmp")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 301 pixels at 3 bytes make 903 bytes a row, so the comparison also covers the padding a BMP
  // row needs, up to 904.
  raster::Canvas canvas(301, 250);
  stimulus::draw_comparison_stimulus(canvas, -50, "80", stimulus::kCircle);
  // The whole file is compared, header included, against the library's own encoder run on the same
  // canvas.
  EXPECT_EQ(read_file(dir_ + "/c.bmp"), bmp::encode_bmp(canvas.bitmap()));
}

TEST_F(RenderTool, PngHasTheSamePixelsAsTheBmp) {
  // Three shapes, one of them given as a number, times both stimulus kinds make six pairs. Each
  // pair reuses s.bmp and s.png, overwriting the previous pair.
  for (const char* shape : {"square", "circle", "7"}) {
    for (const char* kind : {"test", "comparison"}) {
      const QStringList common = {"--stimulus", kind, "--length", "150", "--size", "81", "--shape", shape};
      ASSERT_EQ(render(common + QStringList{"-o", at("s.bmp")}).exit_code, 0);
      ASSERT_EQ(render(common + QStringList{"-o", at("s.png")}).exit_code, 0);
      const Bytes bmp = read_file(dir_ + "/s.bmp");
      QImage png;
      ASSERT_TRUE(png.load(at("s.png"), "PNG"));
      // The PNG must also default to 400 x 400.
      ASSERT_EQ(png.size(), QSize(400, 400));
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
          // pixel() gives a QRgb, which is compared with the value bmp_pixel_400 reads from the
          // BMP at the same coordinate.
          ASSERT_EQ(png.pixel(x, y), test_support::bmp_pixel_400(bmp, x, y)) << kind << ' ' << shape << ' ' << x << ", " << y;
        }
      }
    }
  }
}

// Each hostile argument list is refused before anything is drawn: status 2, one line
// naming what is wrong, and no file of any kind left.
TEST_F(RenderTool, BadArgumentsExitWithTwoAndOneLine) {
  // A complete argument list without -o; each case below breaks exactly one thing in it.
  const QStringList good = {"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square"};
  const QStringList bmp = good + QStringList{"-o", at("x.bmp")};
  const QStringList png = good + QStringList{"-o", at("x.png")};
  // Replaces the value after option in a copy of base. The option must be present: indexOf would
  // give -1, and the +1 would then overwrite the first argument.
  auto with = [&](QStringList base, const QString& option, const QString& value) {
    base[base.indexOf(option) + 1] = value;
    return base;
  };
  struct Case {
    QStringList arguments;
    std::string says;
  };
  // Worked sizes: 7072 x 7071 is 50006112 pixels, just over 50000000. 17000 x 17000 is 289000000,
  // and its message must name the size itself. With the +-size case, the bad value is reported
  // instead of the size.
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
      {good + QStringList{"-o", at("x}.bmp")}, "a single }"},
      {with(bmp, "--shape", "square "), "unknown shape 'square '"},
  };
  // Each case starts a fresh process.
  for (const Case& c : cases) {
    const Outcome run = render(c.arguments);
    const std::string shown = c.arguments.join(' ').toStdString();
    EXPECT_EQ(run.exit_code, 2) << shown;
    // Only a piece of the message is required, so the wording around it may change.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
    // Exactly one newline in standard error: one message line and no usage text after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The folder must stay empty after each case. A file left by one case would also make every
    // later case fail here.
    EXPECT_TRUE(fs::is_empty(dir_)) << shown;
  }
}

// An image that is accepted, under an address space too small for it (for its pixels, or
// for its BMP bytes besides them): its own status and message, and no file.
TEST_F(RenderTool, OutOfMemoryHasItsOwnStatus) {
#if defined(BALDWIN_SANITIZED)
  GTEST_SKIP() << "the sanitizer needs terabytes of address space and aborts on a failed new";
#else
  // prlimit --as caps the address space in bytes. 4000 x 4000 is 16000000 pixels, under the
  // 50000000-pixel limit, so the arguments pass and only the memory runs short. The BMP run gets
  // 100000000, since its file holds 4000 x 4000 x 3 = 48000000 bytes besides the pixels.
  const std::pair<const char*, const char*> runs[] = {{"big.png", "--as=50000000"},
                                                       {"big.bmp", "--as=100000000"}};
  for (auto [name, limit] : runs) {
    QProcess process;
    process.start("prlimit", {limit, BALDWIN_BUILD_DIR "/baldwin-render", "--stimulus", "test", "--length",
                              "60", "--size", "80", "--shape", "square", "--width", "4000", "--height",
                              "4000", "-o", at(name)});
    // Unlike render(), a run that does not end stops the test at once.
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << name;
    // Status 3 keeps out-of-memory apart from 1 for files that cannot be made and 2 for refused
    // arguments, as the other tests expect.
    EXPECT_EQ(process.exitCode(), 3) << name << ": " << err;
    EXPECT_NE(err.find("out of memory for a 4000 x 4000 image"), std::string::npos) << err;
    // Neither a partly written image nor a temporary file may be left.
    EXPECT_TRUE(fs::is_empty(dir_)) << name;
  }
#endif
}

TEST_F(RenderTool, UnwritableFileExitsWithOne) {
  // A directory with the output's name makes creating the file fail even though its parent exists.
  fs::create_directory(dir_ + "/folder.bmp");
  const std::string missing = dir_ + "/missing/x.bmp";
  // One path whose parent folder does not exist, and one that is a directory.
  for (const std::string& path : {missing, dir_ + "/folder.bmp"}) {
    const Outcome run = render({"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square",
                            "-o", QString::fromStdString(path)});
    EXPECT_EQ(run.exit_code, 1) << path;
    // The message must contain the exact path that was given.
    EXPECT_NE(run.err.find("ファイル " + path + " を作成できません"), std::string::npos) << run.err;
  }
  // The renderer must not create the missing parent folder.
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

TEST_F(RenderTool, HelpAndVersion) {
  const Outcome help = render({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // The help text must name every option, the PNG form, the {stimulus} field, the manifest, the
  // pixel limit and the out-of-memory status.
  for (const char* text : {"--stimulus", "--length", "--size", "--shape", "-o", "--width", "--height", ".png",
                           "{stimulus}", "manifest.csv", "50000000 pixels", "3 out of memory"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const Outcome version = render({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version line starts with the program's name and a blank.
  EXPECT_TRUE(version.out.starts_with("baldwin-render ")) << version.out;
}

// The PNG holds 8-bit RGB and nothing that could make a viewer change the colours.
TEST_F(RenderTool, PngIsPlainEightBitRgb) {
  ASSERT_EQ(render({"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square", "-o",
                    at("s.png")}).exit_code, 0);
  const Bytes png = read_file(dir_ + "/s.png");
  // The 8 signature bytes plus a 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC) make 33,
  // enough for every byte read below.
  ASSERT_GT(png.size(), 33u);
  // Bytes 12 to 15 are the first chunk's type, after the 8-byte signature and the chunk's 4-byte
  // length.
  EXPECT_EQ(Bytes(png.begin() + 12, png.begin() + 16), (Bytes{'I', 'H', 'D', 'R'}));
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // colour type: RGB
  std::vector<std::string> chunks;
  // Walks the chunks. Each one is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte
  // CRC, hence the step of 12 + length. The loop stops once fewer than 8 bytes remain for a length
  // and a type.
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    chunks.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8));
    at += 12 + length;
  }
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.front(), "IHDR");
  EXPECT_EQ(chunks.back(), "IEND");
  // Only IHDR, IDAT and IEND may appear, so no gamma, colour profile, sRGB or text chunk is
  // present.
  for (const std::string& chunk : chunks) EXPECT_TRUE(chunk == "IHDR" || chunk == "IDAT" || chunk == "IEND") << chunk;
}

// One data row of the manifest. The fields are in the header's order and kept as text, so sizes
// and hashes are compared exactly as written.
struct ManifestLine {
  std::string file, stimulus, length, size, shape, width, height, bytes, sha256, version;
};

// Reads the manifest, checking the header first. A missing file yields an empty header, which
// fails that check, and no rows.
std::vector<ManifestLine> read_manifest(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "file,stimulus,length,size,shape,width,height,bytes,sha256,version");
  std::vector<ManifestLine> lines;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    // Splits at every comma with no quoting, so a file name holding a comma would give more than
    // 10 fields.
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
      f.push_back(line.substr(start, comma - start));
    }
    f.push_back(line.substr(start));
    EXPECT_EQ(f.size(), 10u) << line;
    // A row without exactly 10 fields has already failed the check above and is left out of the
    // result.
    if (f.size() == 10) lines.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
  }
  return lines;
}

std::string sha256_of(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest hashes the whole buffer in one call and returns 1 on success. For SHA-256 it sets
  // length to 32.
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char two[3];
    // Two lower-case hex digits per byte, so the result has 64 characters, the form of the
    // manifest's sha256 column.
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// Every file in the folder but the manifest is listed in it with its true size and
// SHA-256, and nothing else (no temporary file) is there. Returns the lines.
std::vector<ManifestLine> expect_listed_exactly(const std::string& dir) {
  // Reading each listed file catches a row whose file is missing, wrong in size or changed since
  // its row was written.
  const std::vector<ManifestLine> lines = read_manifest(dir + "/manifest.csv");
  std::set<std::string> listed;
  for (const ManifestLine& l : lines) {
    const Bytes bytes = read_file(dir + "/" + l.file);
    // The byte count is compared as decimal text, for example "480054" for the default BMP.
    EXPECT_EQ(l.bytes, std::to_string(bytes.size())) << l.file;
    EXPECT_EQ(l.sha256, sha256_of(bytes)) << l.file;
    listed.insert(l.file);
  }
  // The second pass runs the other way. Every name in the folder except manifest.csv, directories
  // included, must be among the listed files, so a leftover temporary file fails.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "manifest.csv") {
      EXPECT_TRUE(listed.count(name)) << "not listed: " << name;
    }
  }
  return lines;
}

TEST_F(RenderTool, ASetInOneRunIsTheSingleFilesAndTheirManifest) {
  // 30:34:2 gives 30, 32 and 34, plus 60: four lengths. $51 is 81, giving two sizes. With two
  // shapes and both stimuli, that is 32 files, each named by the pattern.
  const Outcome run = render({"--stimulus", "both", "--length", "30:34:2,60", "--size", "80,$51", "--shape",
                              "square,circle", "-o", at("{stimulus}-{shape}-{size}-{length}.png")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no progress: standard error is no terminal here
  const std::vector<ManifestLine> lines = expect_listed_exactly(dir_);
  ASSERT_EQ(lines.size(), 2u * 2 * 2 * 4);
  // The first and last names fix both ends of the order: test before comparison, square before
  // circle, 80 before 81, and 30 before 60.
  EXPECT_EQ(lines.front().file, "test-square-80-30.png");
  EXPECT_EQ(lines.back().file, "comparison-circle-81-60.png");
  std::set<std::string> lengths;
  for (const ManifestLine& l : lines) {
    lengths.insert(l.length);
    // Each row's own fields must rebuild its file name.
    EXPECT_EQ(l.file, l.stimulus + "-" + l.shape + "-" + l.size + "-" + l.length + ".png");
    EXPECT_EQ(l.width + "x" + l.height, "400x400");
    EXPECT_FALSE(l.version.empty());
  }
  // The stepped range must give exactly 30, 32 and 34, with nothing past 34.
  EXPECT_EQ(lengths, (std::set<std::string>{"30", "32", "34", "60"}));
  // Each file is the one a run of its own makes.
  ASSERT_EQ(render({"--stimulus", "comparison", "--length", "32", "--size", "81", "--shape", "circle", "-o",
                    at("single.png")}).exit_code, 0);
  // The set's file must be byte for byte the one a single run makes.
  EXPECT_EQ(read_file(dir_ + "/single.png"), read_file(dir_ + "/comparison-circle-81-32.png"));
}

// "{{" and "}}" are literal braces, in the name and in the folder; a blank before a
// shape's name is skipped as before a number.
TEST_F(RenderTool, DoubledBracesAreLiteralAndLeadingBlanksAreSkippedAlike) {
  // The real folder name has single braces, and the pattern spells it a{{b}}. {{{shape}}} becomes
  // the shape's name inside literal braces.
  const std::string folder = dir_ + "/a{b}";
  fs::create_directory(folder);
  // Leading blanks before 60 and before square are accepted, whereas the bad-argument cases refuse
  // "square " with a trailing blank.
  const Outcome run = render({"--stimulus", "test", "--length", " 60", "--size", "80", "--shape", " square,circle",
                              "-o", at("a{{b}}/{{{shape}}}-{length}.bmp")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<ManifestLine> lines = expect_listed_exactly(folder);
  ASSERT_EQ(lines.size(), 2u);
  // Shapes keep the order in which they were given.
  EXPECT_EQ(lines[0].file, "{square}-60.bmp");
  EXPECT_EQ(lines[1].file, "{circle}-60.bmp");
  ASSERT_EQ(render({"--stimulus", "test", "--length", "60", "--size", "80", "--shape", "square", "-o",
                    at("single{{}}.bmp")}).exit_code, 0);
  // {{}} in a single file's name gives {}, and that file must equal the set's square file.
  EXPECT_EQ(read_file(dir_ + "/single{}.bmp"), read_file(folder + "/{square}-60.bmp"));
}

// A file that cannot be written stops the set as it would stop a single file; those
// made before it stay, listed.
TEST_F(RenderTool, AFailureStopsTheSetAndKeepsWhatWasMade) {
  // A directory named test-32.bmp blocks the third of the files 30, 31, 32, 33 and 34.
  fs::create_directory(dir_ + "/test-32.bmp");
  const Outcome run = render({"--stimulus", "test", "--length", "30:34", "--size", "80", "--shape", "square",
                              "-o", at("test-{length}.bmp")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("ファイル " + dir_ + "/test-32.bmp を作成できません"), std::string::npos) << run.err;
  // The blocking directory is removed before the check, or expect_listed_exactly would report it
  // as unlisted.
  fs::remove(dir_ + "/test-32.bmp");
  const std::vector<ManifestLine> lines = expect_listed_exactly(dir_);
  // The set stopped at 32, so only the rows for 30 and 31 remain.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].file, "test-31.bmp");
}

// The list is saved as any file is, and lists exactly the complete files there, however
// a run before it ended.
TEST_F(RenderTool, TheManifestFollowsTheSaveRules) {
  // Builds a 40 x 40 set run into folder. The earlier runs use size 20 and the runs under test use
  // 24, so a rewritten file can differ from the first one and a stale row's size or hash would be
  // caught.
  const auto set = [](const std::string& folder, const char* lengths, const char* size) {
    return QStringList{"--stimulus", "test", "--length", lengths, "--size", size, "--shape", "square",
                       "-o", QString::fromStdString(folder + "/t-{length}.bmp"), "--width", "40", "--height", "40"};
  };
  struct Case {
    const char* what;
    bool needs_root;
    std::function<void(const std::string& folder)> before;
    const char* lengths;
    int status;
    // Root and needs_root: the case runs only when the effective user id is 0.
    std::set<std::string> listed;  // empty: no list expected, nothing made
  };
  // Returns a closure that makes a complete first set in the folder. lengths is copied into it,
  // while set is taken by reference.
  const auto earlier_set = [&](const char* lengths) {
    return [&set, lengths](const std::string& folder) {
      ASSERT_EQ(render(set(folder, lengths, "20")).exit_code, 0);
    };
  };
  const Case cases[] = {
      {"a read-only list, as root", true,
       [&](const std::string& folder) {
         earlier_set("30:31")(folder);
         ASSERT_EQ(::chmod((folder + "/manifest.csv").c_str(), 0444), 0);
       },
       "30:32", 1, {"t-30.bmp", "t-31.bmp"}},
      {"a pipe named manifest.csv that nobody reads", false,
       [](const std::string& folder) { ASSERT_EQ(::mkfifo((folder + "/manifest.csv").c_str(), 0600), 0); },
       "30:32", 1, {}},
      {"a run again that fails at its first file", false,
       [&](const std::string& folder) {
         earlier_set("30:34")(folder);
         // With t-30.bmp read-only, the rerun fails at its first file, yet all five files of the
         // earlier set must stay listed.
         ASSERT_EQ(::chmod((folder + "/t-30.bmp").c_str(), 0444), 0);
       },
       "30:34", 1, {"t-30.bmp", "t-31.bmp", "t-32.bmp", "t-33.bmp", "t-34.bmp"}},
      {"a run again that fails half-way", false,
       [&](const std::string& folder) {
         earlier_set("30:34")(folder);
         ASSERT_EQ(::chmod((folder + "/t-32.bmp").c_str(), 0444), 0);
       },
       "30:34", 1, {"t-30.bmp", "t-31.bmp", "t-32.bmp", "t-33.bmp", "t-34.bmp"}},
      {"an earlier set's files beside", false, earlier_set("30:31"), "40:41", 0,
       {"t-30.bmp", "t-31.bmp", "t-40.bmp", "t-41.bmp"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A skipped case takes no number, so the folder names stay consecutive.
    if (c.needs_root && ::geteuid() != 0) continue;
    const std::string folder = dir_ + "/" + std::to_string(n++);
    fs::create_directory(folder);
    c.before(folder);
    // Reading a pipe with no writer would block, so its contents are never read.
    const bool fifo = fs::is_fifo(folder + "/manifest.csv");
    const Bytes list_before = fifo ? Bytes{} : read_file(folder + "/manifest.csv");
    const Outcome run = render(set(folder, c.lengths, "24"));
    EXPECT_EQ(run.exit_code, c.status) << c.what << "\n" << run.err;
    if (fifo) {
      // The folder must hold the pipe alone: no image and no temporary file.
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.what;
      continue;
    }
    if (c.needs_root) {
      EXPECT_EQ(read_file(folder + "/manifest.csv"), list_before) << c.what;
    }
    std::set<std::string> listed;
    for (const ManifestLine& l : expect_listed_exactly(folder)) {
      // A file rewritten by the second run must replace its old row, not add a second one.
      EXPECT_TRUE(listed.insert(l.file).second) << c.what << ": listed twice: " << l.file;
    }
    EXPECT_EQ(listed, c.listed) << c.what;
  }
}

// An earlier list that cannot be read would lose its lines if it were written anew: the
// set is refused with status 1, before any file, and the list stays as it was. Root
// reads any file, so as root the renderer runs as nobody.
TEST_F(RenderTool, AnEarlierListThatCannotBeReadStopsTheSet) {
  const std::string folder = dir_ + "/set";
  fs::create_directory(folder);
  const std::string list = folder + "/manifest.csv";
  QStringList args = {"--stimulus", "test", "--length", "30:31", "--size", "20", "--shape", "square", "-o",
                      QString::fromStdString(folder + "/t-{length}.bmp"), "--width", "40", "--height", "40"};
  ASSERT_EQ(render(args).exit_code, 0);
  const Bytes before = read_file(list);
  // 0200 leaves the owner permission to write the list but not to read it.
  ASSERT_EQ(::chmod(list.c_str(), 0200), 0);
  // args[3] is the --length value. 40 names one new file, t-40.bmp, which must not appear.
  args[3] = "40";
  QString program = QStringLiteral(BALDWIN_BUILD_DIR "/baldwin-render");
  if (::geteuid() == 0) {
    // A copy that nobody may run, wherever the build folder is.
    fs::copy_file(program.toStdString(), dir_ + "/baldwin-render");
    // The two folders and the list go to user and group 65534, the ids the renderer then runs
    // under, so for it the list is still its own write-only file.
    for (const std::string& path : {dir_, folder, list}) ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    // Search permission on dir_ lets that user reach the folder and the copied binary.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    // setpriv switches to 65534 and clears the supplementary groups before running the copy. "--"
    // ends setpriv's own options.
    args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                       QString::fromStdString(dir_ + "/baldwin-render")} + args;
    program = "setpriv";
  }
  QProcess process;
  process.start(program, args);
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 1);
  // The whole standard error is fixed: program name, list path, reason, and the system's text for
  // the refused read, on one line.
  EXPECT_EQ(process.readAllStandardError().toStdString(),
            "baldwin-render: " + list + ": cannot read the earlier list, whose lines would be lost (Permission denied)\n");
  EXPECT_FALSE(fs::exists(folder + "/t-40.bmp"));
  // Read permission is restored for the test itself. The list must then be byte for byte what it
  // was.
  ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
  EXPECT_EQ(read_file(list), before);
}

// On a full disk the set stops; the list keeps whole lines, for the complete files there.
TEST_F(RenderTool, AFullDiskLeavesWholeLinesForTheFilesThere) {
  const std::string small = dir_ + "/small";
  fs::create_directory(small);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  // Long names make long lines, so that the list too needs a new page every few files;
  // on one of these sizes the disk fills just as it does.
  const std::string name(240, 'n');
  for (int pages = 3; pages <= 40; ++pages) {
    // 3 to 40 pages of 4 KiB give tmpfs sizes from 12k to 160k. Each file takes at least one page,
    // so 99 files need about 396k, and every size fills up somewhere in the set.
    const std::string size = "size=" + std::to_string(4 * pages) + "k";
    // Mounting over small hides what it held, so each pass starts on an empty disk.
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, size.c_str()), 0);
    const Outcome run = render({"--stimulus", "test", "--length", "1:99", "--size", "8", "--shape", "square",
                                "-o", QString::fromStdString(small + "/" + name + "{length}.bmp"), "--width", "4",
                                "--height", "4"});
    EXPECT_EQ(run.exit_code, 1) << size;
    const Bytes list = read_file(small + "/manifest.csv");
    // An empty list is allowed; otherwise it must end in a newline, so that no row is cut off.
    EXPECT_TRUE(list.empty() || list.back() == '\n') << size << ": the last line is cut";
    expect_listed_exactly(small);
    // Unmounting drops the pass's files before the next size is mounted.
    ASSERT_EQ(::umount(small.c_str()), 0);
  }
}

// SIGKILL, which nothing can catch, at any point of a set of tiny files: a file's line is
// in the list before the file takes its name, so no complete file is ever unlisted; the
// last line alone may name a file that did not get there.
TEST_F(RenderTool, AKillNeverLeavesACompleteFileUnlisted) {
  // On a tmpfs, where a flush to disk costs nothing, the kills fall evenly on the rest.
  const std::string memory = dir_ + "/memory";
  fs::create_directory(memory);
  // Without root the mount is not tried, and the test runs on the ordinary folder.
  const bool mounted = ::geteuid() == 0 && ::mount("tmpfs", memory.c_str(), "tmpfs", 0, "size=64m") == 0;
  // Unmounts on every way out of the test, including an ASSERT failure inside the loop.
  struct Unmount {
    std::string path;
    bool mounted;
    ~Unmount() {
      if (mounted) ::umount(path.c_str());
    }
  } unmount{memory, mounted};
  // The fixed seed 11 makes the same kill delays recur on every run.
  std::mt19937 random(11);
  for (int kill = 0; kill < 60; ++kill) {
    const std::string sub = memory + "/" + std::to_string(kill);
    fs::create_directory(sub);
    QProcess process;
    process.start(QStringLiteral(BALDWIN_BUILD_DIR "/baldwin-render"),
                  {"--stimulus", "test", "--length", "1:5000", "--size", "8", "--shape", "square", "-o",
                   QString::fromStdString(sub + "/t{length}.bmp"), "--width", "4", "--height", "4"});
    ASSERT_TRUE(process.waitForStarted());
    // The kill comes 2 to 60 ms after the start, somewhere early in a 5000-file set.
    QThread::usleep(std::uniform_int_distribution<unsigned>(2000, 60000)(random));
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    if (!fs::exists(sub + "/manifest.csv")) continue;  // killed before it began
    const std::vector<ManifestLine> lines = read_manifest(sub + "/manifest.csv");
    std::set<std::string> listed;
    // Every row counts as listed, but only rows before the last are checked against their file's
    // hash.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      listed.insert(lines[i].file);
      if (i + 1 < lines.size()) {
        EXPECT_EQ(lines[i].sha256, sha256_of(read_file(sub + "/" + lines[i].file))) << lines[i].file;
      }
    }
    // Every name in the folder except the manifest must appear in some row.
    for (const auto& entry : fs::directory_iterator(sub)) {
      const std::string name = entry.path().filename().string();
      if (name != "manifest.csv") {
        EXPECT_TRUE(listed.count(name)) << "kill " << kill << ": not listed: " << name;
      }
    }
  }
}

// SIGINT or SIGTERM in the middle of a long set: the process ends by that signal, and
// every file left is complete and listed.
TEST_F(RenderTool, StoppingASetLeavesOnlyCompleteListedFiles) {
  for (int signal : {SIGTERM, SIGINT}) {
    const std::string sub = dir_ + "/" + std::to_string(signal);
    fs::create_directory(sub);
    QProcess process;
    process.start(QStringLiteral(BALDWIN_BUILD_DIR "/baldwin-render"),
                  {"--stimulus", "both", "--length", "-3000:3000", "--size", "80", "--shape", "square", "-o",
                   QString::fromStdString(sub + "/{stimulus}{length}.bmp"), "--width", "1000"});
    ASSERT_TRUE(process.waitForStarted());
    // Stopped once a few files are listed, in the middle of some later one.
    for (int i = 0; i < 3000 && read_manifest_lines(sub) < 4; ++i) QThread::msleep(5);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
    ASSERT_TRUE(process.waitForFinished(30000));
    // QProcess reports an end by a signal as CrashExit. A signal that was handled and followed by
    // an ordinary exit would show NormalExit instead.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << signal;
    const std::vector<ManifestLine> lines = expect_listed_exactly(sub);
    // Three rows were seen before the signal, so at least three must remain.
    EXPECT_GE(lines.size(), 3u);
    // Fewer than all 12002 rows shows that the signal stopped the set before it finished.
    EXPECT_LT(lines.size(), 12002u);
  }
}

}  // namespace
