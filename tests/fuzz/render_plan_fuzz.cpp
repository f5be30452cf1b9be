// SPDX-License-Identifier: MIT
// The renderer's command line, from any bytes split into arguments at NUL and newline:
// either a one-line refusal or a plan that keeps every limit and names every file once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/render_plan.h"

namespace {

// Only ASCII letters are folded, so the suffix must be given in lower case.
bool ends_with_ignoring_case(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  if (text.size() < s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = text[text.size() - s.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != s[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first argument starts empty, and each NUL or newline starts a new one. Adjacent separators
  // therefore give empty arguments.
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 || data[i] == '\n') {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  render::Plan plan;
  try {
    // The only outcomes allowed are a plan or a UsageError with a non-empty message; any other
    // exception ends the run as a crash.
    plan = render::read_plan(arguments);
  } catch (const render::UsageError& e) {
    const std::string message = e.what();
    if (message.empty()) std::abort();
    return 0;
  }
  // Help and version requests carry no jobs to check.
  if (plan.help || plan.version) return 0;
  if (plan.jobs.empty() || static_cast<std::int64_t>(plan.jobs.size()) > render::kMaxFiles) std::abort();
  if (plan.width <= 0 || plan.height <= 0) std::abort();
  // The product is taken in 64 bits so the pixel limit check cannot overflow.
  if (static_cast<std::int64_t>(plan.width) * plan.height > render::kMaxPixels) std::abort();
  // Several files need a manifest to list them.
  if (plan.jobs.size() > 1 && plan.manifest.empty()) std::abort();
  std::unordered_set<std::string> names;
  for (const render::Job& job : plan.jobs) {
    // No two jobs may share a path, none may overwrite the manifest, and each file's extension
    // matches its format.
    if (!names.insert(job.path).second) std::abort();
    if (job.path == plan.manifest) std::abort();
    const char* ending = job.format == render::Format::kPng ? ".png" : ".bmp";
    if (!ends_with_ignoring_case(job.path, ending)) std::abort();
  }
  return 0;
}
