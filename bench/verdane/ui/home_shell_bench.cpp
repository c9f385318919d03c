// Frames of far page switches in the home shell at 1280 x 720: the first page to the last and
// back, each a jump beside the side rail (DPR 1), and on the mobile width the one-page fade or
// slide that a far switch becomes. Target: under 8 ms a frame.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/models/app/remote_config.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/ui/home_shell.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;

// A page of 40 rows of text, about what a settings or profiles page holds.
tk::ViewPtr rowsPage(int seed) {
  // Forty rows of 18 make 720, the height of both windows used below. The seed keeps the texts of
  // pages apart: seed 2 gives Row 200 to Row 239.
  tk::Views rows;
  for (int i = 0; i < 40; ++i) {
    tk::BoxDecoration d;
    d.color = tk::Color::fromARGB32(i % 2 ? 0xFFF2F2F7u : 0xFFE5E5EAu);
    rows.push_back(tk::mk<tk::SizedBox>(
        -1, 18, tk::mk<tk::DecoratedBox>(d, tk::mk<tk::Text>(QStringLiteral("Row %1").arg(seed * 100 + i)))));
  }
  return tk::mk<tk::Column>(std::move(rows));
}

// Builds a page's navigation item on the first request for its label and keeps it, so later
// requests pay only for a copy. The map is mutable because item is const.
class Table final : public NavigationTable {
 public:
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override {
    auto it = made_.find(label);
    if (it == made_.end()) {
      const int seed = int(label);
      // The seed is captured by value, as the page builder is kept in the map and runs long after
      // this call.
      it = made_.emplace(label, ui::makeNavigationItem(label, {}, nullptr,
                                                       [seed](tk::BuildContext&) { return rowsPage(seed); }))
               .first;
    }
    // The modes go on a copy: the same label can be asked for with different modes, and the kept
    // item must not take over those of the last caller.
    NavigationItem out = it->second;
    out.modes = modes;
    return out;
  }

 private:
  mutable std::map<PageLabel, NavigationItem> made_;
};

// A home shell mounted in a tester, with its state in a container that show writes to. The table
// is declared first because the container holds a bare pointer to it and so must be destroyed
// before it.
struct Bench {
  Table table;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  explicit Bench(tk::Size size, TabAnimation animation = TabAnimation::fade) {
    RemoteConfig remote;
    remote.more = QStringLiteral("More");
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table)),
        sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(remote))});
    // The size and the animation are set before the first pumpView, so the first build already has
    // the layout and transition to be measured.
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    AppSettingProps app;
    app.tabAnimation = animation;
    container->notifier(appSettingProvider)->setValue(app);
    t = std::make_unique<tk::test::Tester>(size);
    tessel::TesselAppSettings s;
    // The view size is watched here, so the scope handed down to the page follows the provider
    // rather than a fixed size.
    s.home = tk::mk<tk::Consumer>([](tk::BuildContext&, tk::WatchRef& ref) -> tk::ViewPtr {
      const ViewSize v = ref.watch(viewSizeProvider);
      return tk::mk<tessel::ViewScope>(tk::Size{v.width, v.height}, ref.watch(isMobileViewProvider), tk::Size{0, 0},
                                       tk::mk<ui::HomePage>());
    });
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {tessel::uiLocalizationsDelegate(kitLabelsFor), tk::widgetsLocalizationsDelegate()};
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    t->pumpAndSettle();
    // Every page built once, as after a session of use.
    for (PageLabel p : {PageLabel::plans, PageLabel::more, PageLabel::profile, PageLabel::dashboard}) show(p), settle();
  }
  // The view tree goes first: its ProviderScope was given the raw container pointer.
  ~Bench() {
    t.reset();
    container.reset();
  }
  // Only changes the state; the switch reaches the screen with the next pump, so callers decide
  // whether that frame is timed.
  void show(PageLabel p) { container->notifier(currentPageLabelProvider)->setValue(p); }
  void settle() { t->pumpAndSettle(); }
};

void BM_FarSwitchBesideTheRail(benchmark::State& state) {
  Bench b({1280, 720});
  // Starts false because the constructor leaves the shell on the dashboard; the first switch
  // therefore goes to the profile page, and none repeats the current page.
  bool last = false;
  for (auto _ : state) {
    last = !last;
    b.show(last ? PageLabel::profile : PageLabel::dashboard);
    // One frame per switch, with no settling between, so each iteration times the state change and
    // the frame that builds the new page.
    b.t->pump(tk::ms(16));
  }
}
BENCHMARK(BM_FarSwitchBesideTheRail)->Unit(benchmark::kMillisecond);

// Argument 0: the fade (the default), 1: the slide.
void BM_FarSwitchOnMobile(benchmark::State& state) {
  Bench b({400, 720}, state.range(0) ? TabAnimation::slide : TabAnimation::fade);
  bool last = false;
  int frames = 0;
  for (auto _ : state) {
    // A new switch starts every 20 iterations. Iteration 0 goes to the profile page, 1 to 19 only
    // pump frames, and iteration 20 settles and goes back to the dashboard. Settling and setting
    // the label are untimed, but the first frame of the switch is timed.
    if (frames == 0) {
      state.PauseTiming();
      b.settle();
      last = !last;
      b.show(last ? PageLabel::profile : PageLabel::dashboard);
      state.ResumeTiming();
    }
    b.t->pump(tk::ms(16));
    // 20 frames of 16 ms cover 320 ms, so the slide ends inside its cycle and the result is an
    // average over the whole transition, not its first frame alone.
    frames = (frames + 1) % 20;  // a 300 ms slide is about 19 frames
  }
}
BENCHMARK(BM_FarSwitchOnMobile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
