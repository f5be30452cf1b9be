// SPDX-License-Identifier: MIT
#include "app/lost_display.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace baldwin {

namespace {

std::function<int()>* armed = nullptr;

// exit() leaves main's objects (the window, the record) as they are, and runs this before
// the static objects made earlier (the streams among them) are destroyed.
void end_on_exit() {
  if (armed == nullptr) return;
  const std::function<int()> end = std::exchange(*armed, nullptr);
  armed = nullptr;
  const int status = end();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

LostDisplay::LostDisplay(std::function<int()> end) : end_(std::move(end)) {
  static const bool registered = std::atexit(end_on_exit) == 0;
  if (registered) armed = &end_;
}

LostDisplay::~LostDisplay() {
  if (armed == &end_) armed = nullptr;
}

}  // namespace baldwin
