// The proxies tab view at 1280 x 720 over one group of 10,000 proxies: a scroll frame of the
// card grid, and a batch of 10,000 delay results (the longest stretch of UI-thread work it
// causes, with the frame that shows it). Targets: 8 ms each (reported as `aim_ms`; the batch's
// longest stretch as `max_gap_ms`).
#include "bench/verdane/views/views_bench_support.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/proxies/tab.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace ks;

using bench::AppMessages;
using bench::QuietDialogs;

constexpr int kProxies = 10000;
const QString kUrl = QStringLiteral("http://t");

struct Bench {
  QuietDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  std::vector<sc::Subscription> kept;
  Bench() {
    Group g;
    g.name = QStringLiteral("Proxy");
    g.type = GroupType::Selector;
    for (int i = 0; i < kProxies; ++i) {
      Proxy p;
      p.name = QStringLiteral("node %1").arg(i);
      p.type = QStringLiteral("Shadowsocks");
      g.all << p;
    }
    g.now = g.all.first().name;
    Profile profile = Profile::normal(1, QStringLiteral("p"));
    profile.currentGroupName = g.name;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(profile)),
        sc::overrideWithValue(effectiveTestUrlProvider, kUrl),
        sc::overrideWithValue(ossTestUrlProvider, std::optional<QString>())});
    container->notifier(viewSizeProvider)->setValue(ViewSize{1280, 720});
    kept.push_back(container->listen(groupsProvider, [](const auto&, const auto&) {}));
    container->notifier(groupsProvider)->setValue(QList<Group>{g});
    t = std::make_unique<tk::test::Tester>(tk::Size{1280, 720});
    tessel::TesselAppSettings s;
    tessel::ThemeDataOptions o;
    o.fontFamily = "DejaVu Sans";
    s.theme = tessel::ThemeData::create(o);
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<AppMessages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    s.supportedLocales = kitSupportedLocales();
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) -> tk::ViewPtr {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    s.home = tk::mk<views::ProxiesTabView>();
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    for (int i = 0; i < 3; ++i) {
      t->loop().checkpoint();
      t->pumpAndSettle();
    }
  }
};

void BM_TabGridScrollFrame(benchmark::State& state) {
  Bench b;
  double dir = 1;
  int steps = 0;
  for (auto _ : state) {
    b.t->scroll({640, 400}, {0, 160 * dir});
    b.t->pump(tk::ms(16));
    if (++steps % 200 == 0) dir = -dir;
  }
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_TabGridScrollFrame)->Unit(benchmark::kMillisecond);

void BM_DelayBatchOf10000(benchmark::State& state) {
  Bench b;
  double longest = 0, storeLongest = 0, frameLongest = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<core::Delay> batch;
    batch.reserve(kProxies);
    ++round;
    for (int i = 0; i < kProxies; ++i) batch << core::Delay{QStringLiteral("node %1").arg(i), kUrl, int64_t(1 + (i + round) % 900)};
    state.ResumeTiming();
    QElapsedTimer gap;
    gap.start();
    b.container->notifier(delayDataSourceProvider)->setDelays(batch);
    b.t->loop().checkpoint();
    const double store = gap.nsecsElapsed() / 1e6;
    gap.restart();
    b.t->pump(tk::ms(16));
    const double frame = gap.nsecsElapsed() / 1e6;
    storeLongest = std::max(storeLongest, store);
    frameLongest = std::max(frameLongest, frame);
    longest = std::max({longest, store, frame});
  }
  state.counters["max_gap_ms"] = longest;
  state.counters["store_max_ms"] = storeLongest;
  state.counters["frame_max_ms"] = frameLongest;
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_DelayBatchOf10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
