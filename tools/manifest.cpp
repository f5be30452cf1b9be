// SPDX-License-Identifier: MIT
#include "tools/manifest.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "fileio/safe_save.h"
#include "record/csv.h"

namespace render {

namespace {

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), bytes.data());
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

Manifest::Manifest(const std::string& path, std::string version)
    : version_(std::move(version)),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666)) {
  if (fd_ < 0) throw fileio::CannotCreateFile(path, errno);
  try {
    write_line("file,stimulus,length,size,shape,width,height,bytes,sha256,version");
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

Manifest::~Manifest() { ::close(fd_); }

void Manifest::write_line(const std::string& line) {
  const std::string text = line + "\n";
  // One write a line: a kill never leaves half of one.
  const ssize_t n = ::write(fd_, text.data(), text.size());
  if (n != static_cast<ssize_t>(text.size())) throw fileio::StreamWriteError(n < 0 ? errno : ENOSPC);
}

std::string Manifest::line(const Job& job, const Plan& plan, std::span<const std::uint8_t> bytes) const {
  return (csv::field(base_name(job.path)) + (job.test ? ",test," : ",comparison,") +
             std::to_string(job.length) + ',' + std::to_string(job.size) + ',' + csv::field(shape_name(job.shape)) +
             ',' + std::to_string(plan.width) + ',' + std::to_string(plan.height) + ',' +
             std::to_string(bytes.size()) + ',' + sha256_hex(bytes) + ',' + csv::field(version_));
}

void Manifest::finish() {
  if (::fsync(fd_) != 0 && errno != EINVAL) throw fileio::StreamWriteError(errno);
}

}  // namespace render
