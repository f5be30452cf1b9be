// SPDX-License-Identifier: MIT
#pragma once
// The CSV file that lists a set's files: one line for each file once it is complete, so a
// run stopped at any point leaves a list of exactly the files it made.
#include <cstdint>
#include <span>
#include <string>

#include "tools/render_plan.h"

namespace render {

class Manifest {
 public:
  // Makes the file (an old one is emptied) and writes the header line. Throws
  // fileio::CannotCreateFile or fileio::StreamWriteError.
  Manifest(const std::string& path, std::string version);
  ~Manifest();
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  // The line of a file, worked out before the file is put in place, so that writing
  // it afterwards is one call that cannot be cut in two.
  std::string line(const Job& job, const Plan& plan, std::span<const std::uint8_t> bytes) const;
  // Throws fileio::StreamWriteError.
  void write_line(const std::string& line);
  // Flushes the list to the disk. Throws fileio::StreamWriteError.
  void finish();

 private:
  std::string version_;
  int fd_;
};

// The SHA-256 of the bytes, as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace render
