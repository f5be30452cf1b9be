// SPDX-License-Identifier: MIT
#include "digest/sha256.h"

#include <nettle/sha2.h>

namespace digest {

// Hashes all the bytes in one update, then writes each digest byte as two lowercase hex digits,
// high nibble first: 0x3F becomes "3f".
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

std::string sha256_hex(std::string_view bytes) {
  // Reads the string's chars as unsigned bytes, so both overloads give the same hash for the same
  // bytes.
  return sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace digest
