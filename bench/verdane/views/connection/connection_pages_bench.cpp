// The logs page and the connection poller under live load, at 1280 x 720: a logs update frame
// with 5,000 lines shown and 50 lines a second arriving (one throttled update every 300 ms takes
// 15), a scroll frame over the same list, the memory across a long run of updates, and the
// UI-thread share of one poll of 2,000 connections from a pushed snapshot (the sampling runs in a
// worker and is left out). Aims: 4 ms, 8 ms, flat, 4 ms.
#include "bench/verdane/views/views_bench_support.h"
#include "platform/system/process_memory.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/connection/connection_poller.h"
#include "verdane/views/connection/logs_view.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>
#include <string>

namespace {

using namespace ks;

using bench::AppMessages;
using bench::QuietDialogs;

Log line(int64_t n) {
  Log l;
  l.logLevel = n % 9 == 0 ? LogLevel::warning : LogLevel::info;
  l.payload = QStringLiteral("[TCP] 192.168.1.20:%1(chrome.exe) --> host%2.example.com:443 match DomainSuffix(example.com) using Proxy[JP-0%3]")
                  .arg(50000 + n % 9000)
                  .arg(n % 400)
                  .arg(n % 7);
  l.dateTime = QStringLiteral("2026-03-01 10:%1:%2").arg((n / 60) % 60, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0'));
  return l;
}

struct LogsBench {
  QuietDialogs dialogs;
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  std::unique_ptr<tk::test::Tester> t;
  int64_t next = 0;
  LogsBench() {
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(globalStateProvider, &global)});
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    container->notifier(viewSizeProvider)->setValue(ViewSize{1280, 720});
    for (; next < Logs::kLimit; ++next) container->notifier(logsProvider)->add(line(next));
    t = std::make_unique<tk::test::Tester>(tk::Size{1280, 720});
    tessel::TesselAppSettings s;
    s.home = tk::mk<views::LogsView>();
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<AppMessages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    t->pump(tk::ms(1000));
    t->pump(tk::ms(1000));
  }
  ~LogsBench() {
    t.reset();
    kept.clear();
    container.reset();
  }
  void arrive(int n) {
    for (int i = 0; i < n; ++i) container->notifier(logsProvider)->add(line(next++));
  }
};

// 15 new lines, then the throttled update's frame.
void BM_LogsUpdateFrame(benchmark::State& state) {
  LogsBench b;
  for (auto _ : state) {
    state.PauseTiming();
    b.arrive(15);
    b.t->pump(tk::ms(290));
    state.ResumeTiming();
    b.t->pump(tk::ms(16));
  }
  state.counters["aim_ms"] = 4;
}
BENCHMARK(BM_LogsUpdateFrame)->Unit(benchmark::kMillisecond);

// A drag of 40 px a frame over the 5,000 lines, lines arriving meanwhile.
void BM_LogsScrollFrame(benchmark::State& state) {
  LogsBench b;
  tk::test::TestGesture g = b.t->startGesture({640, 360}, tk::PointerDeviceKind::touch);
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++step % 8 == 0) b.arrive(2);
    state.ResumeTiming();
    g.moveBy({0, step % 200 < 100 ? 40.0 : -40.0});
    b.t->pump(tk::ms(16));
  }
  g.up();
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_LogsScrollFrame)->Unit(benchmark::kMillisecond);

// Resident memory and the heap in use across six runs of 400 updates (two minutes of arrivals at
// 50 a second each): growth that stops within a few runs is a bound (a cache filling, the
// allocator settling); growth in every run would be a leak.
void BM_LogsMemoryOverALongRun(benchmark::State& state) {
  for (auto _ : state) {
    LogsBench b;
    for (int i = 0; i < 50; ++i) {
      b.arrive(15);
      b.t->pump(tk::ms(300));
    }
    int64_t rss = ks::sys::currentResidentBytes().value_or(0);
    int64_t heap = int64_t(::mallinfo2().uordblks);
    for (int run = 1; run <= 6; ++run) {
      for (int i = 0; i < 400; ++i) {
        b.arrive(15);
        b.t->pump(tk::ms(300));
      }
      const int64_t rssNow = ks::sys::currentResidentBytes().value_or(0);
      const int64_t heapNow = int64_t(::mallinfo2().uordblks);
      const std::string n = std::to_string(run);
      state.counters["rss_growth_kb_" + n] = double(rssNow - rss) / 1024;
      state.counters["heap_growth_kb_" + n] = double(heapNow - heap) / 1024;
      rss = rssNow;
      heap = heapNow;
    }
  }
}
BENCHMARK(BM_LogsMemoryOverALongRun)->Iterations(1)->Unit(benchmark::kMillisecond);

QList<TrackerInfo> snapshotOf(int n, int round) {
  QList<TrackerInfo> out;
  const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-600);
  for (int i = 0; i < n; ++i) {
    TrackerInfo t;
    t.id = QStringLiteral("c-%1").arg(i);
    t.start = base.addMSecs(i * 10);
    t.upload = 100 * round + i;
    t.download = 1000 * round + i;
    t.metadata.network = QStringLiteral("tcp");
    t.metadata.host = QStringLiteral("host%1.example.com").arg(i % 300);
    t.metadata.process = QStringLiteral("chrome.exe");
    t.chains = {QStringLiteral("Proxy")};
    t.rule = QStringLiteral("Match");
    out << t;
  }
  return out;
}

// The UI thread's part of a poll: reading the state and applying the sampled result.
void BM_Poll2000OnTheUiThread(benchmark::State& state) {
  rt::TestLoop loop;
  sc::Container c;
  c.notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  views::ConnectionPoller poller;
  int round = 0;
  auto once = [&](bool timed) {
    c.notifier(connectionsSnapshotProvider)->apply(snapshotOf(2000, ++round));
    const auto t0 = std::chrono::steady_clock::now();
    auto body = [](views::ConnectionPoller* p, sc::Container* c) -> QCoro::Task<> {
      auto reading = p->read(*c, [] { return true; });
      co_await std::move(reading);
    };
    rt::spawn(body(&poller, &c), QStringLiteral("poll"));
    loop.checkpoint();
    const auto t1 = std::chrono::steady_clock::now();
    loop.waitForWorkers();
    const auto t2 = std::chrono::steady_clock::now();
    loop.runUntilIdle();
    const auto t3 = std::chrono::steady_clock::now();
    if (timed) state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
  };
  for (int i = 0; i < 3; ++i) once(false);
  for (auto _ : state) once(true);
  state.counters["aim_ms"] = 4;
}
BENCHMARK(BM_Poll2000OnTheUiThread)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
