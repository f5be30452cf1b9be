// SPDX-License-Identifier: MIT
#include "platform/qt/dispatch.h"

#include <new>
#include <stdexcept>

#include "platform/qt/error_box.h"

namespace platform {

namespace {
QString unknown_failure() { return QStringLiteral("不明なエラーが発生しました"); }
}  // namespace

QString message_of(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return QStringLiteral("システム リソースが足りません");
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return unknown_failure();
  }
}

bool run_guarded(const std::function<void()>& handler) {
  if (!handler) return true;
  try {
    handler();
    return true;
  } catch (...) {
    // Even reporting may run out of memory; Qt must never see the exception.
    try {
      show_error(message_of(std::current_exception()));
    } catch (...) {
    }
    return false;
  }
}

}  // namespace platform
