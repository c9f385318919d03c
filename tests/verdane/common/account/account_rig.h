/*
 * Lets plain test code check a coroutine's outcome: wait gives the value or rethrows the
 * exception, and the failure helpers turn that exception into its text. Void tasks are wrapped so
 * that they take the same path. Rig wires the account objects to one panel process, whose log
 * shows what was sent.
 */
#pragma once
// The account tests' rig: one stand-in panel of a family with the app's account client on it,
// and waits that pump the event loop until a task ends.
#include <QJsonArray>
#include <QJsonObject>

#include "tests/support/qt_loop.h"
#include "tests/support/wait_for.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/common/account/session.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/panel/api_service.h"

namespace kstest::account {

using namespace ks;
using namespace ks::account;

template <class T>
inline T wait(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  // State comes in through parameters, which the coroutine frame keeps; captures would die with
  // this temporary lambda at the first suspension.
  [](QCoro::Task<T> t, std::optional<T>* v, std::exception_ptr* e, bool* d) -> QCoro::Task<> {
    try {
      *v = co_await std::move(t);
    } catch (...) {
      *e = std::current_exception();
    }
    *d = true;
  }(std::move(task), &value, &error, &done);
  kstest::pumpUntil([&] { return done; }, kstest::kGuardMs);
  if (error) std::rethrow_exception(error);
  // Neither value nor exception means the guard time ran out first.
  if (!value) throw std::runtime_error("task did not finish");
  return std::move(*value);
}

// A time-out also comes back as text, "task did not finish", not as "<no failure>"; out keeps the
// exception for checks on its type.
template <class T>
inline QString failureText(QCoro::Task<T> task, std::exception_ptr* out = nullptr) {
  try {
    wait(std::move(task));
  } catch (const std::exception& e) {
    if (out) *out = std::current_exception();
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no failure>");
}

// One stand-in of a family with the app's account client on it.
struct Rig {
  explicit Rig(const QString& flavor)
      : standin(QStringLiteral(KS_PANEL_STANDIN_PATH), {QStringLiteral("--flavor"), flavor}),
        ppanel(flavor == QLatin1String("ppanel")) {
    client.addTrustedRoots(standin.ca());
    panel::ApiServiceHooks hooks;
    hooks.isPpanel = [p = ppanel] { return p; };
    api = std::make_unique<panel::ApiService>(client, hooks);
    api->restoreBaseUrl(standin.httpsOrigin() + (ppanel ? QStringLiteral("/v1/") : QStringLiteral("/api/v1")));
    api->applyBaseUrl();
    session = std::make_unique<AccountSession>(*api, nullptr);
    subscribe = std::make_unique<SubscribeClient>(*api);
  }
  QJsonObject lastRequest(const QString& pathPart) const {
    const QJsonArray log = standin.log();
    // Newest entry first, so a repeated path gives its latest request.
    for (qsizetype i = log.size() - 1; i >= 0; --i)
      if (log[i].toObject()["path"].toString().contains(pathPart)) return log[i].toObject();
    return {};
  }
  // Destruction runs in reverse order: subscribe and session go before the api they were built on,
  // and the panel last.
  kstest::PanelStandin standin;
  bool ppanel;
  files::NetworkHttpClient client;
  std::unique_ptr<panel::ApiService> api;
  std::unique_ptr<AccountSession> session;
  std::unique_ptr<SubscribeClient> subscribe;
};

inline const QString kEmail = QStringLiteral("user@example.com");
// The outer blanks show whether a sign-in sends the password untrimmed.
inline const QString kPassword = QStringLiteral(" s3cret pass ");

// wait tells an ended task from a timed-out one by its value, so a void task is made to return
// true.
inline void waitDone(QCoro::Task<> task) {
  auto wrapped = [](QCoro::Task<> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(task));
  wait(std::move(wrapped));
}

inline QString voidFailureText(QCoro::Task<> task, std::exception_ptr* out = nullptr) {
  try {
    waitDone(std::move(task));
  } catch (const std::exception& e) {
    if (out) *out = std::current_exception();
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no failure>");
}

// How many requests reached the stand-in with pathPart in their path.
inline int requestCount(const Rig& rig, const QString& pathPart) {
  int n = 0;
  // Matches any part of the path, so a short pathPart may count several endpoints.
  for (const auto& e : rig.standin.log()) n += e.toObject()["path"].toString().contains(pathPart) ? 1 : 0;
  return n;
}

}  // namespace kstest::account
