// SPDX-License-Identifier: MIT
#include "tools/manifest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "csv/field.h"
#include "csv/reader.h"
#include "digest/sha256.h"
#include "fileio/safe_save.h"

namespace render {

namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kHeader[] = "file,stimulus,length,size,shape,width,height,bytes,sha256,version\n";

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Manifest::Manifest(const std::string& path, std::string version, fileio::FileIo& io)
    : path_(path), version_(std::move(version)), io_(io) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A pipe or device takes the lines as they come.
    regular_ = false;
    fd_ = fileio::Descriptor(fileio::open_stream(path));
    if (!fd_) throw fileio::CannotCreateFile(path, errno);
    if (const int error = fileio::write_all(io_, fd_.get(), as_bytes(kHeader))) {
      throw fileio::StreamWriteError(error);
    }
    return;
  }
  std::string text = kHeader;
  if (exists && S_ISREG(st.st_mode)) {
    // Unread, its lines would be lost with the list written anew.
    const fileio::FileBytes earlier = fileio::read_whole_file(path, SIZE_MAX, io_);
    if (earlier.error != 0) throw CannotReadList(earlier.error);
    // Its whole lines only: a line that a kill cut short, or that is not CSV, is left out.
    std::vector<csv::Record> old;
    for (const csv::Record& record : csv::read_all(earlier.bytes)) {
      if (record.fault == csv::Fault::none && !record.line_end.empty()) old.push_back(record);
    }
    const auto text_of = [&earlier](const csv::Record& record) {
      return earlier.bytes.substr(record.begin, record.end - record.begin);
    };
    if (!old.empty() && text_of(old.front()) == kHeader) {
      const std::string folder = folder_of(path);
      // A file listed twice (a run stopped before it ended) keeps its later line.
      std::unordered_map<std::string, std::size_t> newest;
      for (std::size_t i = 1; i < old.size(); ++i) newest[old[i].fields.front()] = i;
      for (std::size_t i = 1; i < old.size(); ++i) {
        const std::string& name = old[i].fields.front();
        if (newest[name] != i || name.find('/') != std::string::npos || name == base_name(path) ||
            !is_regular_file(folder + name)) {
          continue;
        }
        text += text_of(old[i]);
        listed_.insert(name);
        names_.push_back(name);
        lines_.push_back(text_of(old[i]));
      }
    }
  }
  fileio::write_file_safely(path, as_bytes(text), io_);
  fd_ = fileio::Descriptor(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
  if (!fd_) throw fileio::CannotCreateFile(path, errno);
  size_ = text.size();
}

Manifest::~Manifest() = default;

CannotReadList::CannotReadList(int error)
    : std::runtime_error(std::string("cannot read the earlier list, whose lines would be lost (") +
                         std::strerror(error) + ")"),
      error_(error) {}

void Manifest::add(const std::string& line) {
  if (broken_) throw fileio::StreamWriteError(EIO);
  const std::string text = line + "\n";
  if (const int error = fileio::write_all(io_, fd_.get(), as_bytes(text))) {
    list_failed_ = true;
    // Only whole lines: a part written is cut off again.
    if (regular_ && ::ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0) broken_ = true;
    throw fileio::StreamWriteError(error);
  }
  size_ += text.size();
}

void Manifest::save(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& line) {
  const std::uint64_t before = size_;
  bool added = false;
  try {
    fileio::write_file_safely(path, bytes, io_, [&] {
      add(line);
      added = true;
    });
  } catch (const fileio::StreamWriteError&) {
    // Written in place and failed half-way: the file is neither the listed one nor the
    // new one, and no line may name it.
    if (added) {
      take_back(before);
      forget(base_name(path));
    }
    throw;
  } catch (...) {
    // The file did not take its name: its line goes again.
    if (added) take_back(before);
    throw;
  }
  if (!regular_) return;
  std::string name = base_name(path);
  if (!listed_.insert(name).second) rewrite_ = true;
  names_.push_back(std::move(name));
  lines_.push_back(line + "\n");
}

void Manifest::take_back(std::uint64_t size) {
  if (!regular_) return;
  if (::ftruncate(fd_.get(), static_cast<off_t>(size)) == 0) {
    size_ = size;
  } else {
    broken_ = true;
  }
}

void Manifest::forget(const std::string& name) {
  if (listed_.erase(name) == 0) return;
  for (std::size_t i = names_.size(); i-- > 0;) {
    if (names_[i] == name) {
      names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(i));
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  rewrite_ = true;
}

void Manifest::finish() {
  if (!regular_) return;
  if (!rewrite_ && !broken_) {
    if (io_.sync(fd_.get()) != 0 && errno != EINVAL) throw fileio::StreamWriteError(errno);
    return;
  }
  // A file made again has two lines, one is no longer right, or a line could not be cut
  // off: the list is written anew, each file's newest line only.
  std::unordered_map<std::string, std::size_t> newest;
  for (std::size_t i = 0; i < names_.size(); ++i) newest[names_[i]] = i;
  std::string text = kHeader;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (newest[names_[i]] == i) text += lines_[i];
  }
  fileio::write_file_safely(path_, as_bytes(text), io_);
  rewrite_ = broken_ = false;
}

std::string Manifest::line(const Job& job, const Plan& plan, std::span<const std::uint8_t> bytes) const {
  return (csv::field(base_name(job.path)) + (job.test ? ",test," : ",comparison,") +
             std::to_string(job.length) + ',' + std::to_string(job.size) + ',' + csv::field(shape_name(job.shape)) +
             ',' + std::to_string(plan.width) + ',' + std::to_string(plan.height) + ',' +
             std::to_string(bytes.size()) + ',' + digest::sha256_hex(bytes) + ',' + csv::field(version_));
}

}  // namespace render
