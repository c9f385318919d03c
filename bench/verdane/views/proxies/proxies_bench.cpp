// The proxies tab view at 1280 x 720 over one group of 10,000 proxies: a scroll frame of the
// card grid, and a batch of 10,000 delay results (the longest stretch of UI-thread work it
// causes, with the frame that shows it); over 300 groups of 1,000 members drawn from 10,000
// proxies: a frame of a page swipe between groups, and the page's resident memory above the
// process before it. Targets: 8 ms each (reported as `aim_ms`; the batch's longest stretch as
// `max_gap_ms`), 100 MB.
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
#include <fstream>
#include <unistd.h>

namespace {

using namespace ks;

using bench::AppMessages;
using bench::QuietDialogs;

constexpr int kProxies = 10000;
const QString kUrl = QStringLiteral("http://t");

double residentMb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// `groups` select groups; each holds `members` of the 10,000 proxies, the first all of them.
QList<Group> groupsOf(int groups, int members) {
  QList<Proxy> proxies;
  for (int i = 0; i < kProxies; ++i) {
    Proxy p;
    p.name = QStringLiteral("node %1").arg(i);
    p.type = QStringLiteral("Shadowsocks");
    proxies << p;
  }
  QList<Group> out;
  for (int k = 0; k < groups; ++k) {
    Group g;
    g.hidden = false;
    g.name = k == 0 ? QStringLiteral("Proxy") : QStringLiteral("Group %1").arg(k);
    g.type = GroupType::Selector;
    for (int i = 0; i < members; ++i) g.all << proxies[(k * 37 + i) % kProxies];
    g.now = g.all.first().name;
    out << g;
  }
  return out;
}

struct Bench {
  QuietDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  std::vector<sc::Subscription> kept;
  double rssBefore = 0, rssAfter = 0;
  explicit Bench(int groups = 1, int members = kProxies) {
    rssBefore = residentMb();
    QList<Group> all = groupsOf(groups, members);
    Profile profile = Profile::normal(1, QStringLiteral("p"));
    profile.currentGroupName = all.first().name;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(profile)),
        sc::overrideWithValue(effectiveTestUrlProvider, kUrl),
        sc::overrideWithValue(ossTestUrlProvider, std::optional<QString>())});
    container->notifier(viewSizeProvider)->setValue(ViewSize{1280, 720});
    kept.push_back(container->listen(groupsProvider, [](const auto&, const auto&) {}));
    container->notifier(groupsProvider)->setValue(all);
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
    rssAfter = residentMb();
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

// A finger dragging the group pages sideways, 40 px a frame, back and forth over a few pages.
void BM_PageSwipeFrame(benchmark::State& state) {
  Bench b(300, 1000);
  tk::test::TestGesture g = b.t->startGesture({640, 400}, tk::PointerDeviceKind::touch);
  int step = 0;
  for (auto _ : state) {
    ++step;
    g.moveBy({step % 96 < 48 ? -40.0 : 40.0, 0});
    b.t->pump(tk::ms(16));
  }
  g.up();
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_PageSwipeFrame)->Unit(benchmark::kMillisecond);

// The page with its data above what the process held before it.
void BM_PageResidentMemory(benchmark::State& state) {
  double growth = 0;
  for (auto _ : state) {
    Bench b(300, 1000);
    growth = b.rssAfter - b.rssBefore;
  }
  state.counters["rss_above_before_mb"] = growth;
  state.counters["aim_mb"] = 100;
}
BENCHMARK(BM_PageResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
