#include "export/bmp_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace bmp {

namespace {

constexpr std::size_t kHeaderBytes = 14 + 40;

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::string cannot_create_message(const std::string& path) {
  return "ファイル " + path + " を作成できません";
}

[[noreturn]] void cannot_create(const std::string& path, int error) {
  throw CannotCreateFile(path, error);
}

// Follows symbolic links in the last part of the path, so that the new file replaces
// the file a link points at rather than the link itself.
std::string final_target(const std::string& path) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    if (hops == 40) cannot_create(path, ELOOP);
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) cannot_create(path, errno);
    if (static_cast<std::size_t>(n) >= link.size()) cannot_create(path, ENAMETOOLONG);
    link.resize(static_cast<std::size_t>(n));
    if (!link.empty() && link[0] == '/') {
      target = link;
    } else {
      std::size_t slash = target.rfind('/');
      target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
    }
  }
}

std::string folder_of(const std::string& target) {
  std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// Every byte or the failure's errno; a write that takes nothing counts as a full disk.
int write_all(FileIo& io, int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = io.write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return ENOSPC;
    done += std::min(static_cast<std::size_t>(n), bytes.size() - done);
  }
  return 0;
}

// A device or pipe cannot be swapped for a new file: its bytes go straight to it.
void write_through(const std::string& path, const std::string& target,
                   std::span<const std::uint8_t> bytes, FileIo& io) {
  // Not blocking on a pipe nobody reads: that fails at once instead.
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) cannot_create(path, errno);
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int error = write_all(io, fd, bytes);
  ::close(fd);
  if (error != 0) throw StreamWriteError(error);
}

std::string temporary_name(const std::string& folder) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string name = folder + ".baldwin-";
  for (int i = 0; i < 10; ++i) name += kChars[pick(generator)];
  return name + ".tmp";
}

void sync_folder(const std::string& folder) {
  // The rename is in place already; this only hastens it to the disk, so a failure
  // here is no failure of the save.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) {
    // Nothing to undo; see above.
  }
  ::close(fd);
}

}  // namespace

CannotCreateFile::CannotCreateFile(const std::string& path, int error)
    : std::runtime_error(cannot_create_message(path)), path_(path), error_(error) {}

StreamWriteError::StreamWriteError(int error)
    : std::runtime_error("ストリームへの書き込みエラー"), error_(error) {}

std::uint64_t bmp_row_bytes(int width) {
  const std::uint64_t w = width > 0 ? static_cast<std::uint64_t>(width) : 0;
  return (w * 24 + 31) / 32 * 4;
}

std::vector<std::uint8_t> encode_bmp(const raster::Bitmap& bitmap) {
  const int width = bitmap.width() > 0 ? bitmap.width() : 0;
  const int height = bitmap.height() > 0 ? bitmap.height() : 0;
  const std::uint64_t row_bytes = bmp_row_bytes(width);
  const std::uint64_t pixel_bytes = row_bytes * static_cast<std::uint64_t>(height);
  const std::uint64_t file_bytes = kHeaderBytes + pixel_bytes;
  if (file_bytes > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("image too large for a BMP file");
  }

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(file_bytes));
  out.push_back('B');
  out.push_back('M');
  put_le(out, static_cast<std::uint32_t>(file_bytes), 4);
  put_le(out, 0, 2);
  put_le(out, 0, 2);
  put_le(out, kHeaderBytes, 4);

  put_le(out, 40, 4);
  put_le(out, static_cast<std::uint32_t>(width), 4);
  put_le(out, static_cast<std::uint32_t>(height), 4);  // positive: rows bottom-up
  put_le(out, 1, 2);
  put_le(out, 24, 2);
  put_le(out, 0, 4);
  put_le(out, static_cast<std::uint32_t>(pixel_bytes), 4);
  for (int i = 0; i < 4; ++i) put_le(out, 0, 4);

  // Rows are filled in place, the padding left as the zeros of the resize; appending byte
  // by byte took twice as long.
  out.resize(static_cast<std::size_t>(file_bytes));
  std::uint8_t* dst = out.data() + kHeaderBytes;
  for (int y = height - 1; y >= 0; --y, dst += row_bytes) {
    const raster::Pixel* row = bitmap.row(y);
    for (int x = 0; x < width; ++x) {
      const raster::Pixel p = row[x];
      dst[3 * x] = raster::blue_of(p);
      dst[3 * x + 1] = raster::green_of(p);
      dst[3 * x + 2] = raster::red_of(p);
    }
  }
  return out;
}

ssize_t FileIo::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

int FileIo::sync(int fd) { return ::fsync(fd); }

bool FileIo::may_replace(const std::string& path, unsigned mode) {
  return (mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

FileIo& system_file_io() {
  static FileIo io;
  return io;
}

void write_file_safely(const std::string& path, std::span<const std::uint8_t> bytes, FileIo& io) {
  if (path.empty()) cannot_create(path, ENOENT);
  const std::string target = final_target(path);

  struct stat old;
  bool replacing = false;
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) cannot_create(path, EISDIR);
    if (!S_ISREG(old.st_mode)) return write_through(path, target, bytes, io);
    if (!io.may_replace(target, old.st_mode)) cannot_create(path, EACCES);
    replacing = true;
  } else if (errno != ENOENT) {
    cannot_create(path, errno);
  }

  const std::string folder = folder_of(target);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporary_name(folder);
    // 0666 lets the umask give the new file the usual permissions.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) cannot_create(path, errno);
  }

  if (replacing) {
    // Keep the old file's owner and permission bits, as overwriting it in place would.
    // Only root can hand a file to someone else; for others this changes nothing.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not root: the new file is ours, which is all we can do.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      // A file system without permission bits: nothing to keep.
    }
  }

  int error = write_all(io, fd, bytes);
  if (error == 0 && io.sync(fd) != 0) error = errno != 0 ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw StreamWriteError(error);
  }

  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    cannot_create(path, error);
  }
  sync_folder(folder);
}

void save_bmp(const std::string& path, const raster::Bitmap& bitmap, FileIo& io) {
  const std::vector<std::uint8_t> bytes = encode_bmp(bitmap);
  write_file_safely(path, bytes, io);
}

}  // namespace bmp
