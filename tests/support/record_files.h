// SPDX-License-Identifier: MIT
#pragma once
// Record files for tests: a file's text, a CSV reader that is not ours, and a disk that
// really fills up.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>


namespace test_support {

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every CSV record of the file as Python's csv module reads it: one vector of fields a
// record, the header first. Fields travel hex-encoded, so any byte survives the trip.
inline std::vector<std::vector<std::string>> read_csv_with_python(const std::string& path) {
  const std::string command =
      "python3 -c 'import csv,sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
      "    for rec in csv.reader(f, strict=True):\n"
      "        print(\" \".join(x.encode().hex() or \"-\" for x in rec))' '" + path + "'";
  std::vector<std::vector<std::string>> records;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return records;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t end = line.find(' ', start);
      if (end == std::string::npos) end = line.size();
      const std::string hex = line.substr(start, end - start);
      std::string field;
      for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2) {
        field += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      fields.push_back(field);
      start = end + 1;
    }
    records.push_back(fields);
    line.clear();
  }
  EXPECT_EQ(::pclose(pipe), 0) << "python3 could not read " << path;
  return records;
}

// The rows under the header, each as column name -> field.
inline std::vector<std::map<std::string, std::string>> read_rows_with_python(const std::string& path) {
  const auto records = read_csv_with_python(path);
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) row[records[0][c]] = records[r][c];
    rows.push_back(row);
  }
  return rows;
}

// A small tmpfs of its own, so that the disk really fills up. Needs the right to mount
// (root); otherwise the test says so and skips.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& where) : path_(where) {
    std::filesystem::create_directories(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) failure_ = std::string("cannot mount a tmpfs at ") + path_ + ": " + std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  // Fills what is left with a file of its own; removing it gives the space back.
  void fill() {
    std::ofstream out(filler(), std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
    out.clear();
    // Whatever fits of a smaller piece, so not even a short row goes in.
    for (int i = 0; i < 4096 && out.put('x') && out.flush(); ++i) {
    }
  }
  void make_room() { std::filesystem::remove(filler()); }

 private:
  std::string filler() const { return path_ + "/filler"; }
  std::string path_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace test_support
