#pragma once
// The test stimulus as a 24-bit BMP file, and the safe way of putting a file in place:
// the bytes go to a new file in the same folder, are flushed to the disk and only then
// take the target's name in one atomic rename, so the path holds either the old file
// untouched or the complete new one.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/raster/bitmap.h"

namespace bmp {

// The file cannot be made at the path (empty path, missing folder, a folder, a
// read-only file, no rights). what() is "ファイル <path> を作成できません", the path as
// typed. Nothing at the path has changed.
class CannotCreateFile : public std::runtime_error {
 public:
  CannotCreateFile(const std::string& path, int error);
  const std::string& path() const { return path_; }
  // The system's reason (an errno value), for tools that show more than the message.
  int error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

// A write failed or stopped short. what() is "ストリームへの書き込みエラー". Nothing at the
// path has changed.
class StreamWriteError : public std::runtime_error {
 public:
  explicit StreamWriteError(int error);
  int error() const { return error_; }

 private:
  int error_;
};

// The exact bytes of the BMP file: 14-byte file header, 40-byte info header, then the
// rows bottom-up, three bytes (blue, green, red) a pixel, each row padded with zeros to
// a multiple of 4 bytes. Throws std::length_error when the file would pass 4 GiB.
std::vector<std::uint8_t> encode_bmp(const raster::Bitmap& bitmap);

// Bytes a row of the given width takes in the file: 4 * ceil(24 * width / 32).
std::uint64_t bmp_row_bytes(int width);

// The calls through which a file's bytes reach the disk. Tests put faults in here.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // As write(2): bytes taken, or -1 with errno set.
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  // As fsync(2).
  virtual int sync(int fd);
  // Whether an existing file may be replaced by us: writable for this process, and not
  // marked read-only for everyone (a file with no write bit at all is left alone even
  // by root, as a read-only file is elsewhere).
  virtual bool may_replace(const std::string& path, unsigned mode);
};

FileIo& system_file_io();

// Puts bytes at path, exactly as typed: nothing trimmed, no folder made, the extension
// never looked at. An existing regular file keeps its permission bits; a new one gets
// those of any newly made file (0666 less the umask). A path naming a device or pipe is
// written straight through, since it cannot be replaced.
// Throws CannotCreateFile or StreamWriteError; after either, nothing is left behind.
void write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes,
                       FileIo& io = system_file_io());

// encode_bmp, then write_file_safely.
void save_bmp(const std::string& path, const raster::Bitmap& bitmap,
              FileIo& io = system_file_io());

}  // namespace bmp
