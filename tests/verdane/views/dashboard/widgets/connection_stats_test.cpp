// The connection statistics card of the retired card kind over a fake core: the polled connection
// count and the request and DNS counters on the traffic beat (or 300 ms after a burst while the
// proxy is stopped), the failure log, the feed sheets its counts open, the tiles' table top, and
// pictures in both brightnesses with the glass off and on.
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/widgets/connection_stats.h"
#include "verdane/views/dashboard/widgets/pages.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::byText;
using tk::test::Tester;

// Answers "connection.count" with `count`; a set gate holds the answer back until it completes.
class CountingCore : public core::CoreHandlerInterface {
 public:
  int64_t count = 0;
  int asks = 0;
  std::optional<core::CoreMethodException> failure;
  std::shared_ptr<rt::Completer<void>> gate;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    if (method != core::CoreMethod::connectionCount) throw core::CoreMethodException("unsupported", core::wireName(method));
    ++asks;
    if (gate) {
      auto waiting = gate->future();
      co_await waiting;
    }
    if (failure) throw *failure;
    core::CoreValue v;
    v.json = count;
    co_return v;
  }
};

// The log lines with their levels, kept off the console.
struct LoggedLines {
  std::vector<std::pair<LogLevel, QString>> lines;
  LoggedLines() {
    commonPrint().setRedactor({});
    commonPrint().setConsoleLevel(LogLevel::silent);
    commonPrint().setSink([this](LogLevel level, const QString& line) { lines.push_back({level, line}); });
  }
  ~LoggedLines() { commonPrint().setSink({}); }
  std::optional<LogLevel> levelOf(const QString& part) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->second.contains(part)) return it->first;
    return std::nullopt;
  }
};

Traffic sample(double up, double down) {
  Traffic t;
  t.up = up;
  t.down = down;
  return t;
}

struct StatsRig {
  CountingCore core;
  core::CoreController controller{core};
  std::shared_ptr<DashboardPages> pages = std::make_shared<DashboardPages>();
  std::vector<DashboardFeedStart> opened;
  std::vector<bool> withController;
  std::unique_ptr<sc::Container> root;
  std::unique_ptr<Tester> t;

  StatsRig() {
    pages->requests = [this](bool dns, bool activeOnly, tk::ScrollController* controller) -> tk::ViewPtr {
      opened.push_back({dns, activeOnly});
      withController.push_back(controller != nullptr);
      return mk<tk::Text>(QStringLiteral("Requests page"));
    };
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(core::coreHandlerProvider, &controller),
        sc::overrideWithValue(dashboardPagesProvider, DashboardPagesPtr(pages))});
    root->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  }
  ~StatsRig() {
    t.reset();
    root.reset();
  }
  void show(tk::Size size = {420, 200}, testing::HostOptions o = {}, double width = 360) {
    t = std::make_unique<Tester>(size);
    t->binding().enableSemantics(true);
    t->pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(16), mk<tk::SizedBox>(width, -1, mk<ConnectionStatsCard>())),
                              root.get(), o));
    settle();
  }
  void settle(int ms = 0) {
    t->pump(tk::ms(ms));
    t->loop().checkpoint();
    t->pump();
  }
  // Pumps in small steps until the core was asked `n` times in all.
  void untilAsked(int n) {
    for (int i = 0; i < 100 && core.asks < n; ++i) settle(50);
    ASSERT_GE(core.asks, n);
    settle();
  }
  void running(bool on) {
    root->notifier(runTimeProvider)->setValue(on ? std::optional<int64_t>(1'000'000) : std::nullopt);
    if (t) settle();
  }
  void beat() {
    root->notifier(trafficsProvider)->addTraffic(sample(10, 20));
    settle();
  }
  const tk::View* viewOf(const QString& text) { return &t->element(byText(text))->view(); }
};

TEST(ConnectionStats, TableTopAndTheFeedsStarts) {
  EXPECT_DOUBLE_EQ(connectionsTableTop(DashboardDensity::standard, 1), 62);  // 32 - 18 + 36 + 12
  EXPECT_DOUBLE_EQ(connectionsTableTop(DashboardDensity::compact, 1), 60);   // 32 - 16 + 32 + 12
  EXPECT_DOUBLE_EQ(connectionsTableTop(DashboardDensity::mobile, 1), 64);    // 34 - 18 + 36 + 12
  EXPECT_DOUBLE_EQ(connectionsTableTop(DashboardDensity::standard, 1.5), 80);  // the inset is not scaled
  const struct {
    DashboardFeed feed;
    DashboardFeedStart start;
  } cases[] = {{DashboardFeed::connections, {false, true}},
               {DashboardFeed::requests, {false, false}},
               {DashboardFeed::dns, {true, false}}};
  for (const auto& c : cases) EXPECT_EQ(dashboardFeedStartOf(c.feed), c.start) << int(c.feed);
}

TEST(ConnectionStatsCard, TheConnectionCountShowsOnTheBeatAndReadsZeroOnceTheCoreIsGone) {
  LoggedLines log;
  StatsRig rig;
  rig.core.count = 5;
  rig.running(true);
  rig.show();
  rig.untilAsked(1);
  EXPECT_TRUE(rig.t->exists(byText("5"))) << "the first count shows at once, even while the proxy runs";

  // The same count again: nothing is drawn anew.
  const tk::View* shown = rig.viewOf("5");
  rig.untilAsked(2);
  rig.settle(100);
  EXPECT_EQ(rig.viewOf("5"), shown);

  // While the proxy runs a new count waits for the next sample...
  rig.core.count = 7;
  rig.untilAsked(3);
  EXPECT_TRUE(rig.t->exists(byText("5")));
  rig.beat();
  EXPECT_TRUE(rig.t->exists(byText("7")));
  // ...or 1500 ms when none comes.
  rig.core.count = 9;
  rig.untilAsked(4);
  rig.settle(1400);
  EXPECT_TRUE(rig.t->exists(byText("7")));
  rig.settle(150);
  EXPECT_TRUE(rig.t->exists(byText("9")));

  // A failed read is logged at the level of its kind and keeps the count.
  const struct {
    const char* code;
    LogLevel level;
  } failures[] = {{"core_failed", LogLevel::warning}, {"transport_disconnected", LogLevel::debug}};
  for (const auto& f : failures) {
    rig.core.failure = core::CoreMethodException(f.code, QStringLiteral("count %1").arg(f.code));
    const int asked = rig.core.asks;
    rig.untilAsked(asked + 1);
    const auto level = log.levelOf(QStringLiteral("dashboard connections error: "));
    EXPECT_TRUE(log.levelOf(QStringLiteral("count %1").arg(f.code))) << "the line names the error";
    ASSERT_TRUE(level) << f.code;
    EXPECT_EQ(*level, f.level) << f.code;
    rig.settle(1600);
    EXPECT_TRUE(rig.t->exists(byText("9"))) << f.code;
  }
  rig.core.failure.reset();

  // The core goes: the next poll (2 s after the last ask, 400 ms from here) reads 0 without
  // asking it, shown on the next beat.
  rig.root->notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
  const int asked = rig.core.asks;
  rig.settle(600);
  EXPECT_EQ(rig.core.asks, asked);
  EXPECT_TRUE(rig.t->exists(byText("9")));
  rig.beat();
  EXPECT_TRUE(rig.t->exists(byText("0")) && !rig.t->exists(byText("9")));
  for (auto& e : rig.t->takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(ConnectionStatsCard, ABurstOfCountsShowsOnce300MsAfterItsStartWhileStoppedAndOnTheBeatWhileRunning) {
  StatsRig rig;
  rig.core.count = 30;
  rig.show();
  rig.untilAsked(1);
  ASSERT_TRUE(rig.t->exists(byText("30")));
  // Twenty DNS queries within 100 ms while the proxy is stopped.
  for (int i = 1; i <= 20; ++i) {
    rig.root->notifier(dnsQueryCountProvider)->setValue(i);
    rig.settle(5);
    for (int j = 1; j < 20; ++j) ASSERT_FALSE(rig.t->exists(byText(QString::number(j)))) << "shown early: " << j;
  }
  rig.settle(180);  // 280 ms after the first
  EXPECT_FALSE(rig.t->exists(byText("20")));
  rig.settle(25);
  EXPECT_TRUE(rig.t->exists(byText("20")));

  // Large counts: grouped digits up to 99,999, the compact form above.
  rig.root->notifier(requestCountProvider)->setValue(123456);
  rig.root->notifier(dnsQueryCountProvider)->setValue(99999);
  rig.settle(320);
  EXPECT_TRUE(rig.t->exists(byText(dashboardCount(123456))));
  EXPECT_NE(dashboardCount(123456), QStringLiteral("123,456"));
  EXPECT_TRUE(rig.t->exists(byText("99,999")));

  // While the proxy runs the counters wait for the next sample, with the connection count.
  rig.running(true);
  rig.root->notifier(requestCountProvider)->setValue(3);
  rig.settle(400);
  EXPECT_FALSE(rig.t->exists(byText("3")));
  rig.beat();
  EXPECT_TRUE(rig.t->exists(byText("3")));
  for (auto& e : rig.t->takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(ConnectionStatsCard, AGoneCardDropsItsTimersAndAPollStillOnItsWay) {
  StatsRig rig;
  rig.core.count = 2;
  rig.show();
  rig.untilAsked(1);
  // A read on its way, a counts timer and a held beat when the card goes.
  rig.core.gate = std::make_shared<rt::Completer<void>>();
  rig.core.count = 11;
  const int asked = rig.core.asks;
  rig.untilAsked(asked + 1);
  rig.root->notifier(dnsQueryCountProvider)->setValue(6);
  rig.settle(50);
  rig.running(true);
  rig.root->notifier(requestCountProvider)->setValue(8);
  rig.settle(50);
  rig.t->pumpView(mk<tk::SizedBox>(10, 10));
  rig.settle();
  rig.core.gate->complete();
  rig.settle(2000);
  rig.beat();
  EXPECT_EQ(rig.core.asks, asked + 1) << "no poll after the card went";
  for (auto& e : rig.t->takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(ConnectionStatsCard, EachCountOpensItsFeedInASnapSheetOrASideSheet) {
  const struct {
    const char* label;
    DashboardFeedStart start;
  } feeds[] = {{"Live connections", {false, true}}, {"Recent requests", {false, false}}, {"DNS queries", {true, false}}};
  for (bool mobile : {false, true}) {
    for (const auto& f : feeds) {
      SCOPED_TRACE(std::string(f.label) + (mobile ? " mobile" : " desktop"));
      StatsRig rig;
      rig.root->notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
      testing::HostOptions o;
      o.navigatorKey = tk::globalKey<tk::NavigatorState>("root");
      o.scopeOverRoutes = true;
      o.density = mobile ? DashboardDensity::mobile : DashboardDensity::standard;
      rig.show(mobile ? tk::Size{420, 860} : tk::Size{1280, 720}, o);
      tk::SemanticsNode* node = rig.t->binding().semantics()->findByLabel(QString::fromUtf8(f.label));
      ASSERT_TRUE(node);
      // One button that reads as the feed and its count.
      EXPECT_TRUE(node->config.isButton && node->config.actions.count(tk::SemanticsAction::tap));
      EXPECT_EQ(node->config.value, QStringLiteral("0"));
      rig.t->tapAt(node->rect.center());
      rig.t->pumpAndSettle();
      for (auto& e : rig.t->takeErrors()) ADD_FAILURE() << e.message.toStdString();
      ASSERT_EQ(rig.opened.size(), 1u);
      EXPECT_EQ(rig.opened[0], f.start);
      EXPECT_EQ(rig.withController[0], mobile) << "the snap sheet hands its scroll controller to the page";
      EXPECT_TRUE(rig.t->exists(tk::test::descendant(tk::test::byType<tessel::NestedPagedSheet>(), byText("Requests page"))));
      if (f.start.dns)
        testing::saveToGallery(rig.t->renderToImage(), QStringLiteral("connection-stats-feed-%1").arg(mobile ? "mobile" : "desktop"));
    }
  }
}

TEST(ConnectionStatsCard, Pictures) {
  for (auto density : {DashboardDensity::standard, DashboardDensity::mobile}) {
    for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      for (bool glass : {false, true}) {
        StatsRig rig;
        rig.core.count = 12;
        rig.root->notifier(requestCountProvider)->setValue(123456);
        rig.root->notifier(dnsQueryCountProvider)->setValue(4821);
        testing::HostOptions o;
        o.density = density;
        o.brightness = b;
        if (glass) o.glass = tessel::LiquidGlassQuality::standard;
        rig.show({420, 160}, o);
        rig.untilAsked(1);
        const QString name = QStringLiteral("connection-stats-%1-%2%3")
                                 .arg(density == DashboardDensity::mobile ? "mobile" : "standard",
                                      b == tessel::Brightness::dark ? "dark" : "light", glass ? "-glass" : "");
        const QImage img = rig.t->renderToImage();
        testing::saveToGallery(img, name);
        for (auto& e : rig.t->takeErrors()) ADD_FAILURE() << name.toStdString() << ": " << e.message.toStdString();
        EXPECT_TRUE(ks::testing::cutTexts(*rig.t).isEmpty()) << name.toStdString() << ": " << ks::testing::cutTexts(*rig.t).join(", ").toStdString();
        const auto scheme = testing::pinnedTheme(b)->colorScheme();
        const DashboardColors dc = DashboardColors::fromScheme(*scheme);
        // The card's fill beside its counts, and each count drawn in the text colour within it.
        EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(76, 18, 10, 4), dc.card, 0.03), 0.9) << name.toStdString();
        for (const QString& text : {QStringLiteral("12"), dashboardCount(123456), QStringLiteral("4,821")}) {
          EXPECT_GT(tk::test::fractionMatching(img, rig.t->globalRect(byText(text)), scheme->onSurface, 0.15), 0.03)
              << name.toStdString() << " " << text.toStdString();
        }
        // Three equal columns in order, labels under their counts.
        const tk::Rect a = rig.t->globalRect(byText("Live connections")), r = rig.t->globalRect(byText("Recent requests")),
                       d = rig.t->globalRect(byText("DNS queries"));
        EXPECT_LT(a.right, r.left);
        EXPECT_LT(r.right, d.left);
        EXPECT_NEAR(a.center().dy, d.center().dy, 0.5);
        EXPECT_LT(rig.t->globalRect(byText("12")).bottom, a.top + 0.5);
      }
    }
  }
}

}  // namespace
}  // namespace ks::views
