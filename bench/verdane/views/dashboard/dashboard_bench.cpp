// Frames of the dashboard at 1280 x 720 with every card the grid shows: a full frame (the window
// resized, so every card lays out and paints again) and one traffic tick while the proxy runs,
// which only the speed pill follows. Targets: under 8 ms and under 1 ms.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/app.h"
#include "tessel_ui/scopes.h"
#include "tessel_ui/theme.h"
#include "tessel_ui/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/checks_services.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/dashboard_view.h"

#include <QDebug>
#include <benchmark/benchmark.h>

namespace {

using namespace ks;
using W = DashboardWidget;

class IdleProbe final : public OutboundIpProbe {
 protected:
  QCoro::Task<Answers> probe(QString, RouteState) override { co_return Answers{}; }
  void wireInputs(sc::Ref) override {}
};

class AppMessages : public tk::LocalizationsDelegate<AppLocalizations> {
 public:
  bool isSupported(const QLocale& l) const override { return appLocalizationsDelegate().isSupported(AppLocale::fromQLocale(l)); }
  std::shared_ptr<const void> load(const QLocale& l) const override {
    const AppLocalizations& t = appLocalizationsDelegate().load(AppLocale::fromQLocale(l));
    return std::shared_ptr<const void>(std::shared_ptr<const void>(), &t);
  }
};

struct Bench {
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  explicit Bench(tk::Size size) {
    AppSettingProps app;
    app.dashboardWidgets = {W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::serviceStatus,
                            W::intranetIp, W::memoryInfo, W::campusNetwork, W::landingProxyButton, W::addedRulesButton,
                            W::overrideScriptsButton};
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appSettingProvider, app),
        sc::overrideWith(outboundIpProbeProvider, [] { return std::make_shared<IdleProbe>(); }),
        sc::overrideWithValue(runTimeProvider, std::optional<int64_t>(1'000'000)),
        sc::overrideWithValue(localIpProvider, std::optional<QString>(QStringLiteral("192.168.1.5"))),
        sc::overrideWithValue(profilesProvider, QList<Profile>{Profile{}})});
    t = std::make_unique<tk::test::Tester>(size);
    tessel::TesselAppSettings s;
    s.home = tk::mk<tk::Builder>([](tk::BuildContext& ctx) -> tk::ViewPtr {
      const tk::Size size = tk::MediaQuery::sizeOf(ctx);
      return tk::mk<tessel::ViewScope>(size, false, tk::Size{0, 0}, views::buildDashboardPage());
    });
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<AppMessages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    t->pump(tk::ms(1000));
  }
  ~Bench() {
    t.reset();
    container.reset();
  }
};

void BM_FullFrameEveryCard(benchmark::State& state) {
  Bench b({1280, 720});
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    b.t->setSize({wide ? 1281.0 : 1280.0, 720});
    b.t->pump(tk::ms(16));
  }
}
BENCHMARK(BM_FullFrameEveryCard)->Unit(benchmark::kMillisecond);

void BM_TrafficTick(benchmark::State& state) {
  Bench b({1280, 720});
  int n = 0;
  for (auto _ : state) {
    Traffic t;
    t.up = 1000 + (n % 7) * 1024;
    t.down = 5000 + (n % 5) * 2048;
    ++n;
    b.container->notifier(trafficsProvider)->addTraffic(t);
    b.t->loop().checkpoint();
    // No clock advance: what the sample alone costs, apart from the page's own animations.
    b.t->pump();
    // KS_DAMAGE=1 prints what one tick repaints (today the whole window).
    if (n == 3 && qEnvironmentVariableIsSet("KS_DAMAGE"))
      for (const QRect& r : b.t->binding().lastDamage()) qDebug() << "damage" << r;
  }
}
BENCHMARK(BM_TrafficTick)->Unit(benchmark::kMicrosecond);

// The same frame without a sample: what the page costs by itself.
void BM_IdleFrame(benchmark::State& state) {
  Bench b({1280, 720});
  for (auto _ : state) {
    b.t->loop().checkpoint();
    b.t->pump();
  }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
