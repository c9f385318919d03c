#pragma once
// A core for the actions' tests: answers each method from a table (an unlisted one is refused
// as the core refuses an unknown method), records calls, and can hold a method until released.
#include "platform/base/json.h"
#include "platform/runtime/runtime.h"
#include "verdane/core/core_method.h"
#include "verdane/core/handler.h"
#include <QList>
#include <QStringList>
#include <map>

namespace kstest {

// Answers from `answers`; fail() scripts a core failure and hold() a method that waits.
class ScriptedCore : public ks::core::CoreHandlerInterface {
 public:
  using Answer = std::function<ks::Json(const ks::Json& arguments)>;
  std::map<QString, Answer> answers;
  QStringList calls;
  QList<ks::Json> arguments;

  void answer(const QString& method, ks::Json result) {
    answers[method] = [result](const ks::Json&) { return result; };
  }
  void fail(const QString& method, QString code, QString message) {
    answers[method] = [code, message](const ks::Json&) -> ks::Json {
      throw ks::core::CoreMethodException(code, message);
    };
  }
  // The method waits until release(method).
  void hold(const QString& method) { holds_[method] = rt::Completer<void>(); }
  void release(const QString& method) {
    auto it = holds_.find(method);
    if (it == holds_.end()) return;
    rt::Completer<void> c = it->second;
    holds_.erase(it);
    c.complete();
  }
  int count(const QString& method) const { return int(calls.count(method)); }

  QCoro::Task<ks::core::CoreValue> invokeMethod(ks::core::CoreMethod method, ks::Json args,
                                                std::optional<std::chrono::milliseconds>,
                                                ks::core::CoreResultModel) override {
    const QString name = ks::core::wireName(method);
    calls << name;
    arguments << args;
    if (auto h = holds_.find(name); h != holds_.end()) {
      rt::Future<void> f = h->second.future();
      co_await f;
    }
    auto it = answers.find(name);
    if (it == answers.end())
      throw ks::core::CoreMethodException(QStringLiteral("unsupported"), name + QStringLiteral(" is not scripted"));
    ks::core::CoreValue v;
    v.json = it->second(args);
    co_return v;
  }

 private:
  std::map<QString, rt::Completer<void>> holds_;
};

}  // namespace kstest
