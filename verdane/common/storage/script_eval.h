#pragma once
// Runs a profile's user script on its configuration through the native script evaluator.
#include "platform/base/errors.h"
#include "platform/base/json.h"
#include <QFuture>
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks::storage {

// An error whose message is shown to the user unchanged.
class ScriptMessageError : public AppException {
 public:
  explicit ScriptMessageError(QString message) : AppException(QStringLiteral("message"), std::move(message)) {}
};

// The evaluation function: script text and configuration JSON in, configuration JSON out.
// Start-up hands the native bridge's call in; tests hand in the sandbox or a stub.
using ScriptEvaluator = std::function<QCoro::Task<QString>(QString script, QString configJson)>;

// Runs user scripts through the evaluator it is built with; a copy of the evaluator is its only state.
class ScriptRunner {
 public:
  // An empty evaluator fails every run with "The native bridge is not initialised".
  explicit ScriptRunner(ScriptEvaluator evaluator = {});

  // The script's new configuration; "proxy-providers" is set to {} first when missing.
  // Throws ScriptMessageError with the evaluator's text, or for an answer that is no object.
  QCoro::Task<Json> handleEvaluate(QString script, Json config) const;
  // What the script's result offers as exits: "proxies" and "proxy-groups" (name and type only)
  // and the final (MATCH) rule lines of "rules".
  QCoro::Task<Json> evaluateOutbounds(QString script, Json config) const;

 private:
  ScriptEvaluator evaluator_;
};

// Helpers, exposed for tests.
Json decodeScriptAnswer(const QString& text);
Json outboundsOf(const QString& answer);

}  // namespace ks::storage
