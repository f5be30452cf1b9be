// SPDX-License-Identifier: MIT
#pragma once
// The CSV file that lists a set's files, beside them. A file's line is in the list
// before the file takes its name, so a complete file is never unlisted; the list itself
// is written under the save rules and only ever holds whole lines.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "fileio/descriptor.h"
#include "fileio/file_io.h"
#include "tools/render_plan.h"

namespace render {

// An earlier list that is there but cannot be read (a disk's read error): written anew,
// it would lose the lines of the files already in the folder, so the set is not made.
class CannotReadList : public std::runtime_error {
 public:
  explicit CannotReadList(int error);
  int error() const { return error_; }

 private:
  int error_;
};

class Manifest {
 public:
  // Puts the list at path as a save would (a read-only list is refused, even for root;
  // a pipe with no reader fails at once), before any file of the set is written. Lines of
  // an earlier list for files still there are kept: the files of earlier sets, and those
  // this set is about to replace, until it does. Throws CannotReadList,
  // fileio::CannotCreateFile or fileio::StreamWriteError.
  Manifest(const std::string& path, std::string version, fileio::FileIo& io);
  ~Manifest();
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;

  // The line of a file, worked out before the file is put in place.
  std::string line(const Job& job, const Plan& plan, std::span<const std::uint8_t> bytes) const;
  // Saves the bytes at path by the safe save, its line added to the list first; a line
  // that cannot be written whole is cut off again and the file is not placed, and a
  // line whose file then fails is taken back (with the file's earlier line too, when
  // the file was being written in place). Throws what the save throws; list_failed()
  // tells whether the list was what failed.
  void save(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& line);
  bool list_failed() const { return list_failed_; }
  // Leaves one line per file, the newest, and flushes the list to the disk. Throws
  // fileio::CannotCreateFile or fileio::StreamWriteError.
  void finish();

 private:
  void add(const std::string& line);
  // Cuts the list back to size bytes.
  void take_back(std::uint64_t size);
  // Drops a file's lines.
  void forget(const std::string& name);

  std::string path_, version_;
  fileio::FileIo& io_;
  fileio::Descriptor fd_;
  bool regular_ = true;
  // The whole lines, as written, and their files' names.
  std::vector<std::string> lines_;
  std::vector<std::string> names_;
  std::unordered_set<std::string> listed_;
  // The list is to be written anew at the end (a file listed twice, or a line dropped);
  // a line could not be cut off.
  bool rewrite_ = false, broken_ = false, list_failed_ = false;
  std::uint64_t size_ = 0;
};


}  // namespace render
