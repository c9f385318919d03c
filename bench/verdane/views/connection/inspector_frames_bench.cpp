// Frames of the requests page at 1280 x 720, software rendering, DPR 1 and 2 (the argument): over
// 2,000 live connections at 100 changes a second, pushed by the core as one snapshot a second
// (34 opened, 34 closed, 32 with new counters) that the page's own poller takes, a scroll frame (a
// touch drag of 40 px a frame) and the frame that shows one batch (the throttled row update with
// its build, layout, paint and raster); a scroll frame over 6,000 DNS rows (the log's 3,000 and
// the 3,000 it dropped while the list was read away from its newest end); and a keystroke in the
// condition form to its frame. Aims: 8 ms, 4 ms, 8 ms, 1 ms.
#include "bench/verdane/views/views_bench_support.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/app.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/features/connection/condition_form.h"
#include "verdane/features/connection/minute_list.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/ui_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/connection/dns_list.h"
#include "verdane/views/connection/requests_view.h"
#include "tests/verdane/views/connection/pages_harness.h"

#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <QDebug>
#include <benchmark/benchmark.h>
#include <deque>
#include <functional>

namespace {

using namespace ks;

using bench::AppMessages;
using bench::QuietDialogs;

constexpr tk::Size kSize{1280, 720};

// Answers the connection list empty (the benches keep a fresh snapshot, so it is asked only where
// no connection is wanted) and everything else with nothing.
class IdleCore final : public core::CoreHandlerInterface {
 public:
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    core::CoreValue v;
    if (method == core::CoreMethod::connectionList) v.json = Json{{"connections", Json::array()}};
    co_return v;
  }
};

TrackerInfo connection(int64_t n, const QDateTime& start) {
  TrackerInfo t;
  t.id = QStringLiteral("c-%1").arg(n);
  t.start = start;
  t.upload = 2048 + n;
  t.download = 73400 + 7 * n;
  t.metadata.network = n % 5 ? QStringLiteral("tcp") : QStringLiteral("udp");
  t.metadata.host = QStringLiteral("host%1.cdn%2.example.com").arg(n % 300).arg(n % 17);
  t.metadata.destinationIP = QStringLiteral("93.184.%1.%2").arg(n % 250).arg(n % 199);
  t.metadata.destinationPort = QStringLiteral("443");
  t.metadata.sourceIP = QStringLiteral("192.168.1.20");
  t.metadata.sourcePort = QString::number(50000 + n % 9000);
  t.metadata.process = n % 3 ? QStringLiteral("chrome.exe") : QStringLiteral("Telegram.exe");
  t.chains = {QStringLiteral("HK 0%1").arg(n % 4), QStringLiteral("Auto")};
  t.rule = QStringLiteral("DomainSuffix");
  t.rulePayload = QStringLiteral("example.com");
  return t;
}

DnsQuery dnsQuery(int64_t n, const QDateTime& time) {
  DnsQuery q;
  q.id = n;
  q.domain = QStringLiteral("host%1.cdn%2.example.com").arg(n % 300).arg(n % 17);
  q.type = n % 4 ? QStringLiteral("A") : QStringLiteral("AAAA");
  q.upstream = QStringLiteral("https://1.1.1.1/dns-query");
  q.answers = {QStringLiteral("93.184.%1.%2").arg(n % 250).arg(n % 199)};
  q.cached = n % 3 == 0;
  q.delay = 12 + n % 40;
  q.time = time;
  if (n % 23 == 0) {
    q.answers.clear();
    q.rcode = QStringLiteral("NXDOMAIN");
  }
  return q;
}

struct InspectorBench {
  QuietDialogs dialogs;
  IdleCore core;
  core::CoreController controller{core};
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  std::unique_ptr<tk::test::Tester> t;
  std::deque<TrackerInfo> live;
  int64_t next = 0;
  int64_t nextDns = 1;
  tk::Duration pushedAt{0};

  InspectorBench(double dpr, views::RequestsSegment segment, int connections) {
    AppSettingProps app;
    app.hideIp = false;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(core::coreHandlerProvider, &controller), sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(appSettingProvider, app)});
    global.setContainer(container.get());
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
    container->notifier(viewSizeProvider)->setValue(ViewSize{kSize.width, kSize.height});
    // Started over the last ten minutes, so that the list has its minute headers.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<TrackerInfo> open;
    for (; next < connections; ++next) {
      live.push_back(connection(next, now.addMSecs(-600'000 + next * 300'000 / std::max(1, connections))));
      open << live.back();
    }
    if (!open.isEmpty()) {
      container->notifier(requestsProvider)->addRequests(open);
      container->notifier(connectionsSnapshotProvider)->apply(open);
    }
    t = std::make_unique<tk::test::Tester>(kSize, dpr);
    tessel::TesselAppSettings s;
    s.home = tk::mk<views::RequestsView>(segment);
    s.builder = [](tk::BuildContext&, tk::ViewPtr child) {
      return tk::mk<tessel::ViewScope>(kSize, false, tk::Size{0, 0}, child);
    };
    s.theme = tessel::ThemeData::create();
    s.locale = QLocale(QLocale::English);
    s.localizationsDelegates = {std::make_shared<AppMessages>(), tessel::uiLocalizationsDelegate(kitLabelsFor),
                                tk::widgetsLocalizationsDelegate()};
    s.supportedLocales = kitSupportedLocales();
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(s)), container.get()));
    settle(1200);
  }
  ~InspectorBench() {
    t.reset();
    kept.clear();
    container.reset();
  }

  ConnectionLog log() const { return container->read(requestsProvider); }

  // Pumps `ms` of virtual time in 10 ms steps, letting the poller's sampling worker finish.
  void settle(int ms) {
    for (int i = 0; i < ms; i += 10) {
      t->pump(tk::ms(10));
      t->loop().waitForWorkers();
      t->loop().checkpoint();
    }
  }

  // One second of the core: 34 opened, 34 closed, 32 others with new counters, as a snapshot.
  void pushBatch() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int k = 0; k < 34; ++k) live.push_back(connection(next++, now));
    for (int k = 0; k < 34; ++k) live.pop_front();
    for (int k = 0; k < 32; ++k) {
      TrackerInfo& c = live[(next * 7 + k * 61) % live.size()];
      c.upload += 1500;
      c.download += 64000;
    }
    container->notifier(connectionsSnapshotProvider)->apply(QList<TrackerInfo>(live.begin(), live.end()));
    pushedAt = t->now();
  }
  // A batch a second of virtual time, pushed between timed frames.
  void keepLive() {
    if (t->now() - pushedAt >= tk::ms(1000)) pushBatch();
  }

  void addDns(int n) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < n; ++i, ++nextDns) container->notifier(dnsQueriesProvider)->addQuery(dnsQuery(nextDns, now.addMSecs(-n + i)));
  }

  template <class V>
  tk::Offset centreOf() {
    const auto all = t->elements(tk::test::byType<V>());
    if (all.empty()) return {kSize.width / 4, kSize.height / 2};
    const tk::Rect r = t->globalRect(tk::test::byPredicate([e = all.front()](tk::Element* x) { return x == e; }, "list"));
    return r.center();
  }
};

// Saves the frame as <what>.png in KS_BENCH_SHOTS when that names a folder, for a look at what
// was measured, and prints what the last frame rasterised (KS_DAMAGE=1).
void shot(InspectorBench& b, const char* what) {
  if (qEnvironmentVariableIsSet("KS_DAMAGE")) {
    const tk::FrameStats& s = b.t->binding().lastFrameStats();
    qDebug() << what << "repaints" << s.repaints << "layouts" << s.layouts << "rasterised px" << s.rasterArea;
    for (const QRect& r : b.t->binding().lastDamage()) qDebug() << "  damage" << r;
  }
  if (const QString dir = qEnvironmentVariable("KS_BENCH_SHOTS"); !dir.isEmpty())
    b.t->renderToImage().save(dir + "/" + QString::fromLatin1(what) + ".png");
}

// A drag of 40 px a frame, down the list for 60 frames and back.
void dragFrames(benchmark::State& state, InspectorBench& b, tk::Offset at, const std::function<void()>& between) {
  tk::test::TestGesture g = b.t->startGesture(at, tk::PointerDeviceKind::touch);
  int step = 0;
  double raster = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (between) between();
    state.ResumeTiming();
    ++step;
    g.moveBy({0, step % 120 < 60 ? -40.0 : 40.0});
    b.t->pump(tk::ms(16));
    state.PauseTiming();
    raster += b.t->binding().lastFrameStats().rasterArea;
    state.ResumeTiming();
  }
  g.up();
  // Device pixels rasterised a frame: none would mean the drag missed the list.
  state.counters["raster_kpx"] = step ? raster / step / 1000 : 0;
}

void BM_ConnectionsScrollFrame(benchmark::State& state) {
  InspectorBench b(double(state.range(0)), views::RequestsSegment::connections, 2000);
  dragFrames(state, b, b.centreOf<features::RecordFeedView<QString>>(), [&] { b.keepLive(); });
  state.counters["live"] = double(b.log().activeCount());
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_ConnectionsScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One batch: pushed and polled untimed, then the frame the throttled row update lands in.
void BM_ConnectionsBatchFrame(benchmark::State& state) {
  InspectorBench b(double(state.range(0)), views::RequestsSegment::connections, 2000);
  int landed = 0, frames = 0;
  double rebuilds = 0, layouts = 0, raster = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const ConnectionLog before = b.log();
    b.pushBatch();
    for (int waited = 0; b.log() == before && waited < 1200; waited += 10) b.settle(10);
    // The refresh fires 300 ms after the log changed, within the last 10 ms step.
    b.t->pump(tk::ms(285));
    state.ResumeTiming();
    b.t->pump(tk::ms(16));
    state.PauseTiming();
    ++frames;
    landed += b.t->binding().lastFrameStats().rebuilds > 0;
    rebuilds += b.t->binding().lastFrameStats().rebuilds;
    layouts += b.t->binding().lastFrameStats().layouts;
    raster += b.t->binding().lastFrameStats().rasterArea;
    state.ResumeTiming();
  }
  shot(b, "batch");
  state.counters["raster_kpx"] = frames ? raster / frames / 1000 : 0;
  state.counters["rows_built"] = double(b.t->elements(tk::test::byType<features::TrackerInfoItem>()).size());
  state.counters["update_frames"] = frames ? double(landed) / frames : 0;
  state.counters["rebuilds"] = frames ? rebuilds / frames : 0;
  state.counters["layouts"] = frames ? layouts / frames : 0;
  state.counters["live"] = double(b.log().activeCount());
  state.counters["aim_ms"] = 4;
}
BENCHMARK(BM_ConnectionsBatchFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Dns6000ScrollFrame(benchmark::State& state) {
  InspectorBench b(double(state.range(0)), views::RequestsSegment::dns, 0);
  b.addDns(int(DnsQueries::kLimit));
  b.settle(1500);
  const tk::Offset at = b.centreOf<views::DnsQueryList>();
  // Read away from the newest end (the empty state's fade has ended: it takes the pointer), then the log turns over once: the dropped rows stay shown.
  b.t->dragFrom(at, {0, -300});
  b.settle(200);
  b.addDns(int(DnsQueries::kLimit));
  b.settle(400);
  shot(b, "dns-after");
  qsizetype shown = 0;
  for (tk::Element* e : b.t->elements(tk::test::byType<views::DnsQueryList>()))
    shown = static_cast<const views::DnsQueryList&>(e->view()).feed->items().size();
  state.counters["rows"] = double(shown);
  dragFrames(state, b, at, {});
  state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_Dns6000ScrollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A letter typed into the form's value over 2,000 live connections (its count and suggestions
// follow each keystroke), then erased, each to its frame.
void BM_ConditionFormKeystroke(benchmark::State& state) {
  InspectorBench b(double(state.range(0)), views::RequestsSegment::connections, 2000);
  b.t->binding().enableSemantics(true);
  b.t->pump();
  if (!views::pagetest::pressTooltip(*b.t, QStringLiteral("Add condition")) ||
      !b.t->exists(tk::test::byType<tessel::TextField>())) {
    state.SkipWithError("no condition form");
    return;
  }
  b.t->binding().enableSemantics(false);
  b.t->tap(tk::test::byType<tessel::TextField>());
  b.t->pumpAndSettle();
  const QString word = QStringLiteral("host12");
  int typed = 0, frames = 0;
  bool back = false;
  double raster = 0;
  for (auto _ : state) {
    if (!back) {
      const QChar c = word.at(typed++);
      b.t->sendKey(c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : Qt::Key_A + (c.unicode() - 'a'), {}, QString(c));
    } else {
      b.t->sendKey(Qt::Key_Backspace);
      --typed;
    }
    if (typed == word.size()) back = true;
    if (typed == 0) back = false;
    b.t->pump(tk::ms(16));
    state.PauseTiming();
    raster += b.t->binding().lastFrameStats().rasterArea;
    ++frames;
    state.ResumeTiming();
  }
  state.counters["raster_kpx"] = frames ? raster / frames / 1000 : 0;
  state.counters["aim_ms"] = 1;
}
BENCHMARK(BM_ConditionFormKeystroke)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
