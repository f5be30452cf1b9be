// SPDX-License-Identifier: MIT
#pragma once
// A disk behind a page cache, for power-cut tests. Writes, cuts and flushes reach the
// real files at once, so the program reads back what it wrote, as it would; beside that,
// this keeps what a power cut would leave of the files of one folder: each file's bytes
// as of its last flush plus the writes and cuts since, in their order, and the names in
// the folder as of its last flush. after_power_cut() gives the folder as a cut at this
// moment leaves it. Flushes never reach a real disk, so a test of many cuts stays fast.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fileio/file_io.h"
#include "support/record_files.h"

namespace test_support {

// The regular files of a folder, by name.
using FolderFiles = std::map<std::string, std::string>;

class PageCacheIo : public fileio::FileIo {
 public:
  // How much of what was not flushed a power cut keeps: each file's later writes, in
  // their order, in full, to half their bytes, or not at all (and names not flushed are
  // lost too).
  enum class Kept { all, half, nothing };

  // Everything in the folder now is on the disk.
  explicit PageCacheIo(std::string folder) : folder_(std::move(folder)) {
    for (const auto& [name, inode] : names()) {
      durable_names_.emplace(name, inode);
      files_[inode].flushed = read_text(folder_ + "/" + name);
    }
  }

  // Called before every write, flush and cut: the moments a power cut is tried at.
  std::function<void()> before_each;

  FolderFiles after_power_cut(Kept kept) const {
    FolderFiles disk;
    for (const auto& [name, inode] : names()) {
      const auto durable = durable_names_.find(name);
      if (kept == Kept::nothing && (durable == durable_names_.end() || durable->second != inode)) continue;
      const auto file = files_.find(inode);
      disk[name] = file == files_.end() ? read_text(folder_ + "/" + name) : file->second.left(kept);
    }
    return disk;
  }

  ssize_t write(int fd, const void* data, std::size_t size) override {
    moment();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    const off_t at = (::fcntl(fd, F_GETFL) & O_APPEND) != 0 ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    const ssize_t n = FileIo::write(fd, data, size);
    if (n > 0) file(st).pending.push_back({at, std::string(static_cast<const char*>(data), static_cast<std::size_t>(n)), false});
    return n;
  }
  int truncate(int fd, off_t size) override {
    moment();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    const int result = FileIo::truncate(fd, size);
    if (result == 0) file(st).pending.push_back({size, {}, true});
    return result;
  }
  int sync(int fd) override {
    moment();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    File& f = file(st);
    f.flushed = f.left(Kept::all);
    f.pending.clear();
    return 0;
  }
  int sync_folder(const std::string&) override {
    moment();
    durable_names_ = names();
    return 0;
  }

 private:
  struct Change {
    off_t at;  // where the bytes go; for a cut, the size cut back to
    std::string bytes;
    bool cut;
  };
  struct File {
    std::string flushed;
    std::vector<Change> pending;

    std::string left(Kept kept) const {
      std::string bytes = flushed;
      if (kept == Kept::nothing) return bytes;
      std::size_t written = 0;
      for (const Change& c : pending) written += c.bytes.size();
      std::size_t budget = kept == Kept::all ? written : written / 2;
      for (const Change& c : pending) {
        const auto at = static_cast<std::size_t>(c.at);
        if (c.cut) {
          bytes.resize(at);
          continue;
        }
        const std::size_t take = std::min(budget, c.bytes.size());
        if (bytes.size() < at + take) bytes.resize(at + take, '\0');
        bytes.replace(at, take, c.bytes, 0, take);
        budget -= take;
        if (take < c.bytes.size()) break;
      }
      return bytes;
    }
  };

  void moment() {
    if (before_each) before_each();
  }

  // A file first seen now was made empty since: nothing of it is on the disk yet.
  File& file(const struct stat& st) { return files_[st.st_ino]; }

  // The names in the folder now, with their inodes.
  std::map<std::string, ino_t> names() const {
    std::map<std::string, ino_t> found;
    DIR* dir = ::opendir(folder_.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
      struct stat st {};
      const std::string name = entry->d_name;
      if (::stat((folder_ + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.emplace(name, st.st_ino);
    }
    ::closedir(dir);
    return found;
  }

  std::string folder_;
  std::map<std::string, ino_t> durable_names_;
  std::map<ino_t, File> files_;
};

// Puts the files, and only them, in the folder.
inline void restore_folder(const std::string& folder, const FolderFiles& files) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
  for (const auto& [name, bytes] : files) write_text(folder + "/" + name, bytes);
}

}  // namespace test_support
