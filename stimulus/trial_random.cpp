// SPDX-License-Identifier: MIT
#include "stimulus/trial_random.h"

namespace stimulus {

int TrialRandom::next_choice() {
  state_ = state_ * 134775813u + 1u;
  return static_cast<int>(state_ >> 31);
}

std::uint32_t seed_at(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // The system clock counts UTC without leap seconds, so a day is exactly 86 400 000 ms.
  const auto since_epoch = duration_cast<milliseconds>(moment.time_since_epoch());
  auto of_day = since_epoch.count() % 86400000;
  if (of_day < 0) of_day += 86400000;
  return static_cast<std::uint32_t>(of_day);
}

std::uint32_t seed_from_clock() { return seed_at(std::chrono::system_clock::now()); }

}  // namespace stimulus
