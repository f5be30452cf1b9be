// SPDX-License-Identifier: MIT
#pragma once
// The one place where a failure of an event handler is caught. Every call of a handler
// that an event (key, mouse, timer) causes goes through run_guarded, so that nothing
// thrown ever reaches Qt's event loop. Calls the program makes itself (a value set by a
// new trial) call the handler directly and let the failure reach the caller.
#include <exception>
#include <functional>

#include <QString>

namespace platform {

// The message a failure is reported with: what() of a std::exception (UTF-8),
// "システム リソースが足りません" for std::bad_alloc, a fixed text for anything else.
QString message_of(std::exception_ptr failure);

// Runs the handler (an empty one does nothing). A failure that leaves it is shown in the
// error box; the result says whether the handler completed.
bool run_guarded(const std::function<void()>& handler);

}  // namespace platform
