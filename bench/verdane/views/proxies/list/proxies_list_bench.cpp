// The proxies list at 1280 x 720 with software rendering: 300 groups over 10,000 proxies in three
// lanes, every group open. A scroll frame (a touch drag of 40 px a frame) and a frame of a
// 1,000-member group unfolding on its spring. Aim: 8 ms each.
#include "bench/verdane/views/views_bench_support.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/proxies/list/proxies_list_view.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;

using bench::AppMessages;
using bench::QuietDialogs;

// Holds the names of the open groups and starts with none. A set through setState reaches the list
// in two steps, since the override of unfoldSetProvider watches this provider and the list state
// watches unfoldSetProvider.
class BenchUnfold final : public sc::Notifier<OrderedSet<QString>> {
 public:
  OrderedSet<QString> build(sc::Ref) override { return {}; }
  void set(OrderedSet<QString> s) { setState(std::move(s)); }
};
inline constexpr sc::NotifierProvider<BenchUnfold> benchUnfoldProvider{"benchUnfoldProvider", sc::keepAlive};

// 300 groups, the first of 1,000 members and the rest sharing 9,000.
QList<Group> groupsOf() {
  QList<Group> out;
  int proxy = 0;
  for (int g = 0; g < 300; ++g) {
    Group group;
    group.hidden = false;
    group.name = QStringLiteral("Group %1").arg(g);
    // 9000 / 299 is 30 with 30 left over, so groups 1 to 30 get 31 members and groups 31 to 299
    // get 30: 930 + 8,070 = 9,000.
    const int members = g == 0 ? 1000 : 9000 / 299 + (g <= 9000 % 299 ? 1 : 0);
    for (int i = 0; i < members; ++i) {
      Proxy p;
      // The counter runs on across groups, so the names go from JP-0 to JP-9999 and no two proxies
      // share one.
      p.name = QStringLiteral("JP-%1").arg(proxy++);
      p.type = QStringLiteral("Shadowsocks");
      group.all.append(p);
    }
    // first() needs a non-empty list, which holds because the smallest group has 30 members.
    group.now = group.all.first().name;
    out.append(group);
  }
  return out;
}

// The container's overrides point at dialogs and global, so both are declared before it and
// outlive it.
struct ListBench {
  QuietDialogs dialogs;
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  QStringList names;

  explicit ListBench(bool allOpen) {
    const QList<Group> groups = groupsOf();
    for (const Group& g : groups) names << g.name;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(profilesProvider, QList<Profile>{}),
        sc::overrideBuild(unfoldSetProvider, [](sc::Ref ref) { return ref.watch(benchUnfoldProvider); }),
        sc::overrideBuild(proxiesListStateProvider, [groups](sc::Ref ref) {
          // The state is put together here from the fixed groups and the watched set, so only a
          // change of the open set rebuilds it.
          ProxiesListState s;
          s.groups = groups;
          s.currentUnfoldSet = ref.watch(unfoldSetProvider);
          return s;
        })});
    global.setContainer(container.get());
    container->notifier(groupsProvider)->setValue(groups);
    container->notifier(viewSizeProvider)->setValue(ViewSize{1280, 720});
    OrderedSet<QString> open;
    if (allOpen)
      for (const QString& n : names) open.insert(n);
    // Set before the first pump, so the groups start out open and no unfolding runs inside the
    // scroll measurement.
    container->notifier(benchUnfoldProvider)->set(open);
    t = std::make_unique<tk::test::Tester>(tk::Size{1280, 720});
    tessel::TesselAppSettings s;
    s.home = tk::mk<views::ProxiesListView>();
    s.theme = tessel::ThemeData::create();
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) {
      return tk::mk<tessel::ViewScope>(tk::Size{1280, 720}, false, tk::Size{0, 0}, child);
    };
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<AppMessages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    s.supportedLocales = kitSupportedLocales();
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    t->loop().checkpoint();
    t->pumpAndSettle();
  }
  // The view tree was given the container as a raw pointer, so the tester that holds the tree goes
  // first.
  ~ListBench() {
    t.reset();
    container.reset();
  }
};

void BM_ListScrollFrame(benchmark::State& state) {
  ListBench b(true);
  tk::test::TestGesture g = b.t->startGesture({640, 400}, tk::PointerDeviceKind::touch);
  int step = 0;
  for (auto _ : state) {
    ++step;
    // The drag turns every 60 frames, a sweep of about 2,400 px, so the list keeps moving however
    // many iterations are run.
    g.moveBy({0, step % 120 < 60 ? -40.0 : 40.0});
    b.t->pump(tk::ms(16));
  }
  g.up();
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_ListScrollFrame)->Unit(benchmark::kMillisecond);

// One frame of the 1,000-member group's spring, opening and closing in turn.
void BM_UnfoldFrameOf1000(benchmark::State& state) {
  ListBench b(false);
  bool open = false;
  int frame = 0;
  for (auto _ : state) {
    // Frames 0, 20, 40 and so on flip the group, which gives each direction 20 frames of 16 ms, or
    // 320 ms of spring.
    if (frame++ % 20 == 0) {
      // The new set is stored and the loop is run with the clock stopped, so only the pump below
      // is timed.
      state.PauseTiming();
      open = !open;
      OrderedSet<QString> s;
      // The first name is group 0, the one with 1,000 members.
      if (open) s.insert(b.names.first());
      b.container->notifier(benchUnfoldProvider)->set(s);
      b.t->loop().checkpoint();
      state.ResumeTiming();
    }
    b.t->pump(tk::ms(16));
  }
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_UnfoldFrameOf1000)->Unit(benchmark::kMillisecond);

}  // namespace
