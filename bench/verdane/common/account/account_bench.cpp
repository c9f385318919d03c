// Sign-in to subscription stored, against the loopback stand-in panel: login, subscribe
// information, the subscription download and the profile row written.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "tests/support/qt_loop.h"
#include "tests/tools/panel_standin/standin_process.h"
#include "verdane/common/account/session.h"
#include "verdane/common/account/subscribe.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"

using namespace ks;

namespace {

// Drives a coroutine to its end from plain code: the task is started, the Qt loop is pumped until
// either a value or an error has been stored, then the error is rethrown or the value moved out.
template <class T>
T wait(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  // The lambda captures nothing on purpose: parameters are kept in the coroutine frame, while
  // captures would die with the temporary closure at the end of this statement, with the coroutine
  // possibly still suspended.
  [](QCoro::Task<T> t, std::optional<T>* v, std::exception_ptr* e) -> QCoro::Task<> {
    try {
      *v = co_await std::move(t);
    } catch (...) {
      *e = std::current_exception();
    }
  }(std::move(task), &value, &error);
  kstest::pumpUntil([&] { return value.has_value() || error; }, 30000);
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

void BM_SignInToSubscriptionStored(benchmark::State& state) {
  kstest::app();
  kstest::PanelStandin standin(QStringLiteral(KS_PANEL_STANDIN_PATH));
  if (!standin.ok()) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  QTemporaryDir dir;
  // The path callback holds dir by reference, so dir has to be declared before the database and
  // thus outlive it.
  db::AppDatabase database([&] { return dir.filePath("database.sqlite"); });
  files::NetworkHttpClient client;
  client.addTrustedRoots(standin.ca());
  panel::ApiService api(client, {});
  api.restoreBaseUrl(standin.httpsOrigin() + "/api/v1");
  api.applyBaseUrl();
  account::AccountSession session(api, nullptr);
  account::SubscribeClient subscribe(api);
  for (auto _ : state) {
    wait(session.login(QStringLiteral("user@example.com"), QStringLiteral(" s3cret pass ")));
    SubscribeResponse info = wait(subscribe.fetchSubscribeInfo());
    files::HttpReply body = wait(files::getFileResponseForUrl(client, *info.data.subscribeUrl, QStringLiteral("clash.meta")));
    Profile p = Profile::normal(Profile::kPanelSubscriptionId, QStringLiteral("Stand-in"), *info.data.subscribeUrl);
    p.type = ProfileType::url;
    // Waiting here puts the finished write inside the timed round. The profile is captured by
    // copy, so the job does not depend on the loop's variable.
    database.run([p](db::Database& d) { db::ProfilesDao(d).put(p); }).waitForFinished();
    benchmark::DoNotOptimize(body.body.size());
  }
  database.close().waitForFinished();
}
BENCHMARK(BM_SignInToSubscriptionStored)->Unit(benchmark::kMillisecond);

}  // namespace
