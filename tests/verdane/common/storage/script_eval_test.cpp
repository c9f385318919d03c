/*
 * Runs small JavaScript configurations through ScriptRunner and compares each result, or the
 * error's message, as text. The runner gets its evaluator as a function, so one test passes it the
 * native sandbox on a background thread, while the other leaves it unset or makes it throw. Both
 * go through outcome, which blocks on the Qt loop until the coroutine ends; app() therefore comes
 * first in each test.
 */
#include "tests/support/qt_loop.h"
#include "hostlink_script.h"
#include "verdane/common/storage/background.h"
#include "verdane/common/storage/script_eval.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

using namespace ks;
using namespace ks::storage;

namespace {

using kstest::app;

ScriptRunner sandboxRunner() {
  return ScriptRunner([](QString script, QString json) -> QCoro::Task<QString> {
    // Held in a local: a temporary awaited inside co_return is not safe with this compiler.
    QFuture<QString> running = runInBackground([script, json] {
      // The text is copied into a QString before the buffer is freed, and the free comes before
      // the throw, so success and failure both release it. On a nonzero code the same buffer
      // carries the error message.
      char* out = nullptr;
      const int rc = hostlink_script_evaluate(script.toUtf8().constData(), json.toUtf8().constData(), 2000, 0, &out);
      const QString text = QString::fromUtf8(out ? out : "");
      hostlink_script_free(out);
      if (rc != 0) throw FormatError(text);
      return text;
    });
    const QString text = co_await running;
    co_return text;
  });
}

// The outcome as text, errors included (a throwing task would never end waitFor's loop).
template <class MakeTask>
std::string outcome(MakeTask make) {
  auto run = [&]() -> QCoro::Task<std::string> {
    try {
      const Json j = co_await make();
      co_return j.dump();
    } catch (const std::exception& e) {
      co_return std::string("error: ") + e.what();
    }
  };
  return QCoro::waitFor(run());
}

}  // namespace

TEST(ScriptEvaluation, ThroughTheSandbox) {
  app();
  const ScriptRunner runner = sandboxRunner();
  struct Case { const char* name; const char* script; const char* expected; };
  const Case cases[] = {
      {"providers added", "function main(c) { c.seen = typeof c['proxy-providers']; return c; }",
       R"({"mode":"rule","proxy-providers":{},"seen":"object"})"},
      {"list answer", "function main(c) { return [1]; }", "error: script did not return a configuration object"},
      {"script error", "function main(c) { throw new Error('nope'); }", "error: Error: nope"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(outcome([&] { return runner.handleEvaluate(k.script, Json{{"mode", "rule"}}); }), k.expected) << k.name;
  // A "proxies" that is not a list and an absent "proxy-groups" both come out as empty lists.
  EXPECT_EQ(outboundsOf(R"({"proxies":3,"rules":["MATCH,G"]})").dump(), R"({"proxies":[],"proxy-groups":[],"rules":["MATCH,G"]})");
  // The group loses its member list and the stray 5 is dropped. Of the four rules only the two
  // match rules stay, in any letter case and with their spacing untouched.
  const auto reduced = outcome([&] {
    return runner.evaluateOutbounds(
        "function main(c) { return {proxies: 3, 'proxy-groups': [{name: 'G', type: 'select', proxies: []}, 5],"
        " rules: ['DOMAIN,a,G', '  match ,DIRECT', 'MATCH,G', 7]}; }",
        Json::object());
  });
  EXPECT_EQ(reduced, R"({"proxies":[],"proxy-groups":[{"name":"G","type":"select"}],"rules":["  match ,DIRECT","MATCH,G"]})");
}

TEST(ScriptEvaluation, WithoutTheBridge) {
  app();
  const ScriptRunner unset;
  EXPECT_EQ(outcome([&] { return unset.handleEvaluate("x", Json::object()); }), "error: The native bridge is not initialised");
  // The co_return is never reached but makes the lambda a coroutine, so the error surfaces when
  // the task is awaited, not from the call.
  const ScriptRunner failing([](QString, QString) -> QCoro::Task<QString> {
    throw StateError("The native bridge is not initialised");
    co_return QString();
  });
  EXPECT_EQ(outcome([&] { return failing.handleEvaluate("x", Json::object()); }), "error: The native bridge is not initialised");
}
