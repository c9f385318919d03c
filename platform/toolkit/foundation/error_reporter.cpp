/*
 * Passes failures to one replaceable handler, kept in a function-local static that starts with a
 * logging default on first use.
 */
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include <QString>
#include <utility>

namespace tk {

static ErrorReporter::Handler& handlerSlot() {
  static ErrorReporter::Handler h = [](const ErrorDetails& d) {
    ks::commonPrint().log("[" + d.library + "] " + d.context + ": " + d.message, ks::LogLevel::error);
  };
  return h;
}

void ErrorReporter::report(const ErrorDetails& d) {
  if (handlerSlot()) handlerSlot()(d);
}

void ErrorReporter::reportCurrent(const QString& library, const QString& context) {
  report({library, context, ks::currentExceptionText()});
}

// Installing an empty handler silences reports, since report() tests the slot before calling it.
ErrorReporter::Handler ErrorReporter::setHandler(Handler h) { return std::exchange(handlerSlot(), std::move(h)); }

}  // namespace tk
