// SPDX-License-Identifier: MIT
#pragma once
// The renderer's command line, read and checked whole into the list of files to make,
// before anything is allocated or drawn.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

// The largest image: 50,000,000 pixels (7071 x 7071, or 400 x 125,000). Its drawing
// takes 4 bytes a pixel (200 MB) and its file's bytes at most as many (a BMP row of
// one pixel is padded to 4 bytes), so a run stays near 400 MB whatever it is asked for.
inline constexpr std::int64_t kMaxPixels = 50'000'000;
inline constexpr std::int64_t kMaxImageBytes = 4 * kMaxPixels;
// The most files one run makes.
inline constexpr std::int64_t kMaxFiles = 100'000;

// Bad arguments; what() is the one-line message.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { kBmp, kPng };

struct Job {
  bool test;  // the test stimulus, else the comparison
  std::int32_t length, size, shape;
  std::string path;
  Format format;
};

struct Plan {
  bool help = false, version = false;
  int width = 400, height = 400;
  std::vector<Job> jobs;
  // Set when -o is a pattern: the manifest that lists the files, beside them.
  std::string manifest;
};

// How a shape appears in file names and the manifest: its name, or the number.
std::string shape_name(std::int32_t shape);

// argv without the program's name. Throws UsageError.
Plan read_plan(const std::vector<std::string>& arguments);

}  // namespace render
