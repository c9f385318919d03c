#pragma once
// The fakes' ended session: an AppException whose message is the agreed text.
#include "platform/base/errors.h"
#include <QString>
#include <exception>

namespace ks::testing {

inline const QString kEndedSession = QStringLiteral("the session has ended");

inline bool isEndedSession(const std::exception_ptr& e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const AppException& a) {
    return a.message() == kEndedSession;
  } catch (...) {
  }
  return false;
}

}  // namespace ks::testing
