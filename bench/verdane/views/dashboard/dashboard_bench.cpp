// Frames of the dashboard at 1280 x 720 with every card the grid shows: a full frame (the window
// resized, so every card lays out and paints again), one traffic tick while the proxy runs, which
// only the speed pill follows, a marquee frame, a press on the start toggle and an editor drag
// frame. Targets: 8 ms, 1 ms, the marquee's layer only, 16 ms and 8 ms (the full frame's and the
// drag's aim is also reported as their `aim_ms` counter).
#include "bench/verdane/views/views_bench_support.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/app.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/checks_services.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/views/dashboard/dashboard_view.h"
#include "verdane/views/dashboard/editor.h"
#include "verdane/views/dashboard/widgets/current_outbound.h"

#include "platform/toolkit/painting/band_raster.h"
#include "platform/toolkit/painting/image_cache.h"
#include "platform/toolkit/painting/mask_blur_cache.h"
#include "platform/toolkit/rendering/raster_cache.h"
#include <QDebug>
#include <QFile>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

using namespace ks;
using W = DashboardWidget;

class IdleProbe final : public OutboundIpProbe {
 protected:
  QCoro::Task<Answers> probe(QString, RouteState) override { co_return Answers{}; }
  void wireInputs(sc::Ref) override {}
};

using bench::AppMessages;
using bench::QuietDialogs;

struct Bench {
  QuietDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  std::unique_ptr<tk::test::Tester> t;
  explicit Bench(tk::Size size, std::vector<sc::Override> extra = {}, double dpr = 1) {
    AppSettingProps app;
    app.dashboardWidgets = {W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::serviceStatus,
                            W::intranetIp, W::memoryInfo, W::campusNetwork, W::landingProxyButton, W::addedRulesButton,
                            W::overrideScriptsButton};
    std::vector<sc::Override> overrides({
        sc::overrideWithValue(appSettingProvider, app),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWith(outboundIpProbeProvider, [] { return std::make_shared<IdleProbe>(); }),
        sc::overrideWithValue(runTimeProvider, std::optional<int64_t>(1'000'000)),
        sc::overrideWithValue(localIpProvider, std::optional<QString>(QStringLiteral("192.168.1.5"))),
        sc::overrideWithValue(profilesProvider, QList<Profile>{Profile{}})});
    for (sc::Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<sc::Container>(std::move(overrides));
    t = std::make_unique<tk::test::Tester>(size, dpr);
    // KS_NO_RASTER_CACHE=1 draws every layer from its picture, for a comparison.
    t->binding().rasterCache().enabled = !qEnvironmentVariableIsSet("KS_NO_RASTER_CACHE");
    // KS_RASTER_BANDS=1 rasterises on one thread, for a comparison with the bands.
    if (qEnvironmentVariableIsSet("KS_RASTER_BANDS")) tk::BandRaster::maxBands = qEnvironmentVariableIntValue("KS_RASTER_BANDS");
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

// Prints what the last frame repainted and rasterised (KS_DAMAGE=1), and saves the frame as
// <what>.png in KS_BENCH_SHOTS when that names a folder, for a look at what was measured.
void reportDamage(tk::test::Tester& t, const char* what) {
  if (const QString dir = qEnvironmentVariable("KS_BENCH_SHOTS"); !dir.isEmpty())
    t.renderToImage().save(dir + "/" + QString::fromLatin1(what).replace(' ', '-') + ".png");
  if (!qEnvironmentVariableIsSet("KS_DAMAGE")) return;
  const tk::FrameStats& s = t.binding().lastFrameStats();
  qDebug() << what << "repaints" << s.repaints << "layouts" << s.layouts << "rasterised px" << s.rasterArea << "cached layers"
           << t.binding().rasterCache().slotsUsed() << "of" << t.binding().rasterCache().images();
  for (const QRect& r : t.binding().lastDamage()) qDebug() << "  damage" << r;
}

// Argument: the device pixel ratio (1 or 2; the aim at 2 is 12 ms).
void BM_FullFrameEveryCard(benchmark::State& state) {
  const double dpr = double(state.range(0));
  Bench b({1280, 720}, {}, dpr);
  bool wide = false;
  double rebuilds = 0, layouts = 0;
  for (auto _ : state) {
    wide = !wide;
    b.t->setSize({wide ? 1281.0 : 1280.0, 720});
    b.t->pump(tk::ms(16));
    rebuilds += b.t->binding().lastFrameStats().rebuilds;
    layouts += b.t->binding().lastFrameStats().layouts;
    if (!wide) reportDamage(*b.t, "full frame");
  }
  state.counters["aim_ms"] = dpr > 1 ? 12 : 8;
  // What a frame of a new window size does again: the views built and the boxes laid out.
  state.counters["rebuilds"] = state.iterations() ? rebuilds / double(state.iterations()) : 0;
  state.counters["layouts"] = state.iterations() ? layouts / double(state.iterations()) : 0;
}
BENCHMARK(BM_FullFrameEveryCard)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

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
    if (n == 3) reportDamage(*b.t, "traffic tick");
  }
}
BENCHMARK(BM_TrafficTick)->Unit(benchmark::kMicrosecond);

// One frame of the notice bar's marquee: only its layer is repainted and rasterised.
void BM_MarqueeFrame(benchmark::State& state) {
  Bench b({1280, 720}, {sc::overrideWithValue(clientNoticesProvider,
                                              QList<Json>{Json{{"content", "Maintenance tonight from two to three in the morning"}}}),
                        sc::overrideWithValue(dashboardUiActiveProvider, true)});
  int n = 0;
  for (auto _ : state) {
    b.t->pump(tk::ms(16));
    if (++n == 3) reportDamage(*b.t, "marquee frame");
  }
}
BENCHMARK(BM_MarqueeFrame)->Unit(benchmark::kMicrosecond);

// A press on the start toggle to the frame that shows it (the press is cancelled, so no core work).
void BM_TogglePressFrame(benchmark::State& state) {
  Bench b({1280, 720});
  const tk::Offset at = b.t->center(tk::test::byType<views::StartToggle>());
  int n = 0;
  for (auto _ : state) {
    tk::test::TestGesture g = b.t->startGesture(at);
    b.t->pump(tk::ms(16));
    if (++n == 3) reportDamage(*b.t, "toggle press");
    state.PauseTiming();
    g.cancel();
    b.t->pump(tk::ms(1000));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TogglePressFrame)->Unit(benchmark::kMillisecond);

// One frame of a card dragged in the dashboard editor by the mouse.
void BM_EditorDragFrame(benchmark::State& state) {
  Bench b({1280, 720});
  b.t->binding().enableSemantics(true);
  b.t->pump(tk::ms(16));
  std::function<tk::SemanticsNode*(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
    if (!n || n->config.tooltip == QStringLiteral("Edit dashboard")) return n;
    for (auto& c : n->children)
      if (auto* f = find(c.get())) return f;
    return nullptr;
  };
  tk::SemanticsNode* edit = find(b.t->binding().semantics()->root());
  if (!edit) {
    state.SkipWithError("no edit button");
    return;
  }
  b.t->tapAt(edit->rect.center());
  b.t->binding().enableSemantics(false);
  b.t->pump(tk::ms(1000));
  const tk::Rect editor = b.t->globalRect(tk::test::byType<views::DashboardEditor>());
  tk::test::TestGesture g = b.t->startGesture({editor.left + editor.width() / 2, editor.top + 120});
  b.t->pump(tk::ms(16));
  int n = 0;
  for (auto _ : state) {
    g.moveBy({0, (n / 20) % 2 ? -4.0 : 4.0});
    b.t->pump(tk::ms(16));
    if (++n == 3) reportDamage(*b.t, "editor drag");
  }
  state.counters["aim_ms"] = 8;
  g.up();
}
BENCHMARK(BM_EditorDragFrame)->Unit(benchmark::kMillisecond);

// The same frame without a sample: what the page costs by itself.
void BM_IdleFrame(benchmark::State& state) {
  Bench b({1280, 720});
  for (auto _ : state) {
    b.t->loop().checkpoint();
    b.t->pump();
  }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// Resident memory of the process (kB), from the kernel's status file.
double residentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
  return 0;
}

// The page idle after its first second: what the process holds, and the toolkit's caches in it.
void BM_IdleResidentMemory(benchmark::State& state) {
  const double before = residentKb();
  Bench b({1280, 720});
  for (auto _ : state) b.t->pump(tk::ms(16));
  state.counters["rss_MB"] = residentKb() / 1024;
  state.counters["page_MB"] = (residentKb() - before) / 1024;
  state.counters["masks_MB"] = double(tk::MaskBlurCache::instance().bytes()) / (1 << 20);
  state.counters["images_MB"] = double(tk::ImageCache::instance().bytes()) / (1 << 20);
  state.counters["rasters_MB"] = double(b.t->binding().rasterCache().bytes()) / (1 << 20);
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
