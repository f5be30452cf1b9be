// SPDX-License-Identifier: MIT
#pragma once
// The SHA-256 of some bytes as 64 lowercase hex digits: what ties a manifest line to its
// file and a record row to the plan file it ran.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace digest {

std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace digest
