// SPDX-License-Identifier: MIT
#pragma once
// The random choice between the two start values of a new trial, and its seed.
#include <chrono>
#include <cstdint>

namespace stimulus {

class TrialRandom {
 public:
  explicit TrialRandom(std::uint32_t seed = 0) : state_(seed) {}
  // Advances the state and returns 0 or 1 (its top bit).
  int next_choice();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

// The seed for a moment: its UTC time of day in milliseconds.
std::uint32_t seed_at(std::chrono::system_clock::time_point moment);
// The seed for this moment, by the system clock.
std::uint32_t seed_from_clock();

}  // namespace stimulus
