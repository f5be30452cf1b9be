// SPDX-License-Identifier: MIT
#pragma once
// When the connection to the X server breaks (the server died, a logout ended the
// session), Qt's X11 plugin ends the process with exit(1) from inside its event loop,
// wherever the program is: a trial running, a box open. Nothing can be shown or asked any
// more, but the record can still be finished: while an object of this class lives, such
// an exit runs its `end` first, and the process ends with the status `end` returns.
#include <functional>

namespace baldwin {

class LostDisplay {
 public:
  explicit LostDisplay(std::function<int()> end);
  ~LostDisplay();
  LostDisplay(const LostDisplay&) = delete;
  LostDisplay& operator=(const LostDisplay&) = delete;

 private:
  std::function<int()> end_;
};

}  // namespace baldwin
