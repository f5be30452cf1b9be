// SPDX-License-Identifier: MIT
#pragma once
// A new folder for a benchmark's files, inside the folder named by the environment
// variable if it is set, else inside the system's temporary folder. Empty when it
// cannot be made.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string make_bench_folder(const char* environment_variable, const char* name) {
  const char* given = std::getenv(environment_variable);
  const std::filesystem::path parent =
      given != nullptr ? std::filesystem::path(given) : std::filesystem::temp_directory_path();
  std::string pattern = (parent / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  return pattern;
}
