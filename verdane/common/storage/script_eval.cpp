/*
 * Two paths serialise a configuration to JSON, pass it with the script to the evaluator and parse
 * the text that comes back. One returns the whole resulting object. The other encodes and reduces
 * in background workers and returns just the proxies, groups and final rules. Both go through
 * evaluate(), which gives evaluator failures a single error type.
 */
#include "script_eval.h"
#include "background.h"
#include <qcoro/qcorofuture.h>

namespace ks::storage {

namespace {
// The evaluator is copied into the frame: the runner may be gone before the script ends.
QCoro::Task<QString> evaluate(ScriptEvaluator evaluator, QString script, QString json) {
  try {
    if (!evaluator) throw StateError(QStringLiteral("The native bridge is not initialised"));
    // Awaited inside the try so that a failure after a suspension is caught here too; handing the
    // task back unawaited would let it escape.
    co_return co_await evaluator(script, json);
  } catch (const std::exception& e) {
    throw ScriptMessageError(errorText(e));
  }
}

Json outbounds(const Json& list) {
  Json out = Json::array();
  // A missing or malformed section yields an empty list, not an error.
  if (!list.is_array()) return out;
  for (const auto& item : list)
    if (item.is_object()) {
      Json entry = Json::object();
      for (const char* k : {"name", "type"}) {
        auto it = item.find(k);
        // Both keys are present in every entry: {"name":"A","port":1} becomes
        // {"name":"A","type":null}.
        entry[k] = it == item.end() ? Json() : *it;
      }
      out.push_back(std::move(entry));
    }
  return out;
}
}  // namespace

ScriptRunner::ScriptRunner(ScriptEvaluator evaluator) : evaluator_(std::move(evaluator)) {}

Json decodeScriptAnswer(const QString& text) {
  Json j = parseJson(text.toUtf8());
  if (!j.is_object()) throw ScriptMessageError(QStringLiteral("script did not return a configuration object"));
  return j;
}

Json outboundsOf(const QString& answer) {
  const Json j = decodeScriptAnswer(answer);
  Json rules = Json::array();
  if (j.contains("rules") && j["rules"].is_array())
    for (const auto& r : j["rules"]) {
      if (!r.is_string()) continue;
      const QString line = toQ(r.get<std::string>());
      // Only the first comma field counts, trimmed and in any case: "match, Proxy" is kept
      // unchanged, "DOMAIN,MATCH,Proxy" is dropped.
      if (line.section(QLatin1Char(','), 0, 0).trimmed().toUpper() == QLatin1String("MATCH")) rules.push_back(r);
    }
  auto member = [&](const char* k) {
    auto it = j.find(k);
    return it == j.end() ? Json() : *it;
  };
  Json out = Json::object();
  out["proxies"] = outbounds(member("proxies"));
  out["proxy-groups"] = outbounds(member("proxy-groups"));
  out["rules"] = rules;
  return out;
}

QCoro::Task<Json> ScriptRunner::handleEvaluate(QString script, Json config) const {
  if (!config.contains("proxy-providers") || config["proxy-providers"].is_null()) config["proxy-providers"] = Json::object();
  const QString answer = co_await evaluate(evaluator_, script, jsonText(config));
  co_return decodeScriptAnswer(answer);
}

namespace {
struct Boxed {
  Json value;
};
QCoro::Task<Json> outboundsFrom(ScriptEvaluator evaluator, QString script, QFuture<QString> encoded) {
  // An encoding failure is rethrown here, outside evaluate(), so it keeps its own type.
  const QString json = co_await encoded;
  const QString answer = co_await evaluate(std::move(evaluator), script, json);
  const Boxed reduced = co_await runInBackground([answer] { return Boxed{outboundsOf(answer)}; });
  co_return reduced.value;
}
}  // namespace

QCoro::Task<Json> ScriptRunner::evaluateOutbounds(QString script, Json config) const {
  // Encoded before the coroutine starts: the configuration never lives in a coroutine frame.
  QFuture<QString> encoded = runInBackground([config = std::move(config)] {
    Json copy = config;
    if (!copy.contains("proxy-providers") || !copy["proxy-providers"].is_object()) copy["proxy-providers"] = Json::object();
    return jsonText(copy);
  });
  // The evaluator is passed by value, so the returned task does not depend on this runner.
  return outboundsFrom(evaluator_, std::move(script), std::move(encoded));
}

}  // namespace ks::storage
