#pragma once
// The toolkit's error reporter: failures in build, layout, paint and callbacks go through it.
#include <QString>
#include <functional>

namespace tk {

// Failures in build, layout, paint and callbacks are reported here; the handler is replaceable.
struct ErrorDetails {
  QString library;  // "widgets", "rendering", "gestures", "scheduler"...
  QString context;
  QString message;
};

// The process-wide error sink; the default handler logs an error through the app logger.
class ErrorReporter {
 public:
  using Handler = std::function<void(const ErrorDetails&)>;
  static void report(const ErrorDetails& d);
  static void reportCurrent(const QString& library, const QString& context);
  static Handler setHandler(Handler h);  // returns the previous handler
};

// Runs `f`, reporting an exception instead of letting it escape.
template <class F>
bool guarded(const QString& library, const QString& context, F&& f) {
  try {
    f();
    return true;
  } catch (...) {
    ErrorReporter::reportCurrent(library, context);
    return false;
  }
}

}  // namespace tk
