#pragma once
// The text a page shows for a caught failure: an app failure's own message, else the runtime's
// text of the exception; empty for no failure.
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"

#include <QString>
#include <exception>

namespace ks::widgets {

// The text with every "Exception: " taken out, as the account and shop screens show failures.
inline QString withoutExceptionText(QString text) { return text.remove(QStringLiteral("Exception: ")); }

inline QString failureText(const std::exception_ptr& e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const AppException& a) {
    return a.message();
  } catch (...) {
    return rt::errorText(e);
  }
  return {};
}

}  // namespace ks::widgets
