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
// It starts as "not initialised" until start-up installs the native bridge's call.
using ScriptEvaluator = std::function<QFuture<QString>(const QString& script, const QString& configJson)>;
void setScriptEvaluator(ScriptEvaluator evaluator);

// The script's new configuration; "proxy-providers" is set to {} first when missing.
// Throws ScriptMessageError with the evaluator's text, or for an answer that is no object.
QCoro::Task<Json> handleEvaluate(QString script, Json config);
// What the script's result offers as exits: "proxies" and "proxy-groups" (name and type only)
// and the final (MATCH) rule lines of "rules".
QCoro::Task<Json> evaluateOutbounds(QString script, Json config);

// Helpers, exposed for tests.
Json decodeScriptAnswer(const QString& text);
Json outboundsOf(const QString& answer);

}  // namespace ks::storage
