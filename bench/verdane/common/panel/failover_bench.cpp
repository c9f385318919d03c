// Failover of an account request to the second host after the first one times out: the
// figure that matters is the time beyond the first host's time-out ("own_ms").
#include "panel_test_server.h"
#include "platform/runtime/runtime.h"
#include "tests/support/qt_loop.h"
#include "verdane/common/panel/api_service.h"
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace ks;

static void BM_FailoverAfterTimeout(benchmark::State& state) {
  kstest::app();
  constexpr qint64 kTimeoutMs = 200;
  kstest::PanelTestServer first, second;
  first.setHandler([](const kstest::SeenRequest&) { return kstest::Answer{200, {}, {}, true}; });
  second.setHandler([](const kstest::SeenRequest&) { return kstest::Answer::json(200, R"({"data":{}})"); });
  files::NetworkHttpClient transport;
  panel::ApiServiceHooks hooks;
  // The hook needs the service, but the service takes its hooks on construction. The lambda
  // therefore refers to this pointer, which must be set before the first send.
  panel::ApiService* self = nullptr;
  hooks.checkAvailability = [&](bool) -> QCoro::Task<bool> {
    self->updateBaseUrl(second.url("/api/v1"));
    co_return true;
  };
  panel::ApiService api(transport, hooks);
  self = &api;
  double ownMs = 0;
  for (auto _ : state) {
    // The hook leaves the service pointing at the second host, so every round has to go back to
    // the first; otherwise later rounds would meet no time-out.
    api.restoreBaseUrl(first.url("/api/v1"));
    panel::ApiRequest r;
    r.path = QStringLiteral("/user/info");
    r.receiveTimeoutMs = kTimeoutMs;
    r.extras->retryCount = 3;
    QElapsedTimer t;
    t.start();
    auto f = rt::toFuture(api.send(r));
    kstest::pumpUntil([&] { return f.isDone(); }, 10000);
    if (f.hasError()) state.SkipWithError("the failover did not reach the second host");
    // Only the excess over the time-out is summed: a round of 212.5 ms adds 12.5.
    ownMs += double(t.nsecsElapsed()) / 1e6 - double(kTimeoutMs);
  }
  state.counters["own_ms"] = benchmark::Counter(ownMs / double(state.iterations()));
}
// The count is fixed because each round waits out 200 ms, about 4 seconds for the 20.
BENCHMARK(BM_FailoverAfterTimeout)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
