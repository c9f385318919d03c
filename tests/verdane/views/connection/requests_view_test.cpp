// The requests page on the kit root over a fake core and the app's own connection and DNS logs:
// the starts the dashboard asks for, the page actions with their questions and banners, the split
// layout with its pane and the narrow one with its sheet, one search over both segments, condition
// forms closed with the page, and pictures of each state.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/support/gallery.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/features/connection/condition_form.h"
#include "verdane/features/connection/tracker_detail.h"
#include "verdane/features/connection/tracker_row.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/connection/dns_list.h"
#include "verdane/views/connection/requests_view.h"
#include "verdane/views/dashboard/widgets/connection_stats.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "platform/toolkit/widgets/align.h"
#include "verdane/widgets/dialogs.h"
#include "platform/toolkit/widgets/listenable_builder.h"

#include "pages_harness.h"

#include <QDir>
#include <QRegion>
#include <gtest/gtest.h>
#include <map>

namespace ks::views {
namespace {

using tk::test::byText;
using pagetest::firstOf;
using pagetest::rootOf;


Json connectionJson(const QString& id, const QString& host, const QString& process, const QDateTime& start,
                    std::optional<QDateTime> closed = {}) {
  Json j{{"id", id.toStdString()},
         {"upload", 2048},
         {"download", 734003},
         {"start", start.toString(Qt::ISODateWithMs).toStdString()},
         {"metadata", Json{{"network", "tcp"}, {"host", host.toStdString()}, {"destinationIP", "142.250.72.14"},
                           {"destinationPort", "443"}, {"sourceIP", "192.168.1.20"}, {"sourcePort", "52144"},
                           {"process", process.toStdString()}}},
         {"chains", Json::array({"JP-Tokyo-01", "Proxy"})},
         {"rule", "DOMAIN-SUFFIX"},
         {"rulePayload", "example.com"}};
  if (closed) j["closedAt"] = closed->toString(Qt::ISODateWithMs).toStdString();
  return j;
}

// Answers the connection list from the log it was given and records the other calls.
class FakeCore : public core::CoreHandlerInterface {
 public:
  std::vector<core::CoreMethod> calls;
  Json connections = Json::array();
  bool failDnsClear = false;
  // Set: the connection list answers only once it completes.
  std::optional<rt::Future<void>> listGate;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    calls.push_back(method);
    if (method == core::CoreMethod::connectionList && listGate) {
      rt::Future<void> gate = *listGate;
      co_await gate;
    }
    core::CoreValue v;
    if (method == core::CoreMethod::connectionList) v.json = Json{{"connections", connections}};
    if (method == core::CoreMethod::dnsClearCache && failDnsClear)
      throw core::CoreMethodException("dns_failed", "resolver busy");
    co_return v;
  }
  int count(core::CoreMethod m) const { return int(std::count(calls.begin(), calls.end(), m)); }
};


// Addresses shown unmasked, so that rows are found by their hosts.
AppSettingProps shownAddresses() {
  AppSettingProps p;
  p.hideIp = false;
  return p;
}

struct RequestsRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  FakeCore core;
  core::CoreController controller{core};
  GlobalState global;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  std::unique_ptr<tk::test::Tester> t;
  const QDateTime now = QDateTime::currentDateTimeUtc();

  explicit RequestsRig(std::vector<sc::Override> more = {}) {
    std::vector<sc::Override> overrides{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(core::coreHandlerProvider, &controller),
        sc::overrideWithValue(globalStateProvider, &global), sc::overrideWithValue(appSettingProvider, shownAddresses())};
    for (auto& o : more) overrides.push_back(std::move(o));
    container = std::make_unique<sc::Container>(std::move(overrides));
    global.setContainer(container.get());
    kept.push_back(container->listen(patchClashConfigProvider, [](const auto&, const auto&) {}));
    container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
    const Json list = Json::array(
        {connectionJson("c1", "www.google.com", "chrome.exe", now.addSecs(-40)),
         connectionJson("c2", "api.github.com", "git.exe", now.addSecs(-30)),
         connectionJson("c3", "cdn.example.net", "chrome.exe", now.addSecs(-50), now.addSecs(-20))});
    core.connections = Json::array({list[0], list[1]});
    container->notifier(requestsProvider)->addRequests(trackerInfosOf(Json{{"connections", list}}));
    for (const char* d : {"www.google.com", "api.github.com", "telemetry.example.org"}) {
      DnsQuery q;
      q.id = container->read(dnsQueriesProvider).size() + 1;
      q.domain = d;
      q.type = "A";
      q.upstream = "https://1.1.1.1/dns-query";
      q.answers = {"142.250.72.14"};
      q.delay = 12;
      q.time = now.addSecs(-10);
      q.cached = QString(d).startsWith("api");
      if (QString(d).startsWith("www")) q.initiator = DnsQueryInitiator::direct;
      if (QString(d).startsWith("telemetry")) q.type = "AAAA";
      container->notifier(dnsQueriesProvider)->addQuery(q);
    }
  }
  ~RequestsRig() {
    t.reset();
    kept.clear();
    container.reset();
  }
  void show(tk::ViewPtr page, tk::Size size, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    t.reset();
    t = std::make_unique<tk::test::Tester>(size);
    t->binding().enableSemantics(true);
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t->pumpView(tk::mk<tk::ProviderScope>(rootOf(page, nav, b, glass), container.get()));
    t->pumpAndSettle();
  }
  void resize(tk::Size size) {
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t->setSize(size);
    t->pumpAndSettle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t->pump(tk::ms(400));
      t->pumpAndSettle();
    }
  }
  QString shot(const QString& name) {
    const QString dir = kstest::galleryFolder("requests-page");
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    t->renderToImage().save(path);
    return path;
  }
  tk::test::Finder firstRow() { return firstOf(*t, tk::test::byType<features::TrackerInfoItem>()); }
  int rowCount() { return int(t->elements(tk::test::byType<features::TrackerInfoItem>()).size()); }
};

TEST(RequestsPage, OpensOnTheAskedStartWithOnlyConnectionsAndDns) {
  struct Case {
    const char* name;
    RequestsSegment segment;
    ConnectionStatus status;
    int connectionRows;
    bool dnsShown;
  };
  for (const Case& c : {Case{"all", RequestsSegment::connections, ConnectionStatus::all, 3, false},
                        Case{"active", RequestsSegment::connections, ConnectionStatus::active, 2, false},
                        Case{"http falls back", RequestsSegment::http, ConnectionStatus::all, 3, false},
                        Case{"dns", RequestsSegment::dns, ConnectionStatus::all, 0, true}}) {
    SCOPED_TRACE(c.name);
    RequestsRig rig;
    rig.show(tk::mk<RequestsView>(c.segment, c.status), {1100, 760});
    EXPECT_TRUE(rig.t->exists(byText("Connections")));
    EXPECT_TRUE(rig.t->exists(byText("DNS")));
    EXPECT_FALSE(rig.t->exists(byText("HTTP")));
    EXPECT_EQ(rig.rowCount(), c.connectionRows);
    EXPECT_EQ(rig.t->exists(tk::test::byType<DnsQueryRow>()), c.dnsShown);
    
  }
}

// The dashboard's connection statistics open this page in their sheet, on the start each count
// names, as the app hands the page to the dashboard.
TEST(RequestsPage, TheDashboardCountsOpenItOnTheirStartInASheet) {
  auto pages = std::make_shared<DashboardPages>();
  pages->requests = [](bool dns, bool activeOnly, tk::ScrollController* controller) -> tk::ViewPtr {
    return tk::mk<RequestsView>(dns ? RequestsSegment::dns : RequestsSegment::connections,
                                activeOnly ? ConnectionStatus::active : ConnectionStatus::all, controller);
  };
  struct Case {
    const char* label;
    int connectionRows;
    bool dnsShown;
  };
  for (bool mobile : {true, false}) {
    for (const Case& c : {Case{"Live connections", 2, false}, Case{"Recent requests", 3, false}, Case{"DNS queries", 0, true}}) {
      SCOPED_TRACE(std::string(c.label) + (mobile ? " mobile" : " desktop"));
      RequestsRig rig({sc::overrideWithValue(dashboardPagesProvider, DashboardPagesPtr(pages))});
      rig.show(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(380, -1, tk::mk<ConnectionStatsCard>())),
               mobile ? tk::Size{420, 860} : tk::Size{1280, 760});
      rig.t->tap(byText(c.label));
      rig.settle();
      for (auto& e : rig.t->takeErrors()) ADD_FAILURE() << e.message.toStdString();
      const tk::test::Finder sheet = tk::test::byType<tessel::NestedPagedSheet>();
      ASSERT_TRUE(rig.t->exists(tk::test::descendant(sheet, tk::test::byType<RequestsView>())));
      EXPECT_EQ(rig.rowCount(), c.connectionRows);
      EXPECT_EQ(rig.t->exists(tk::test::descendant(sheet, tk::test::byType<DnsQueryRow>())), c.dnsShown);
      if (c.dnsShown || c.connectionRows == 2) rig.shot(QStringLiteral("dashboard-feed-%1-%2").arg(c.dnsShown ? "dns" : "active", mobile ? "mobile" : "desktop"));
    }
  }
}

TEST(RequestsPage, CloseAllAsksFirstAndClearDnsCacheTellsHowItWent) {
  RequestsRig rig;
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  auto openMenu = [&] {
    ASSERT_TRUE(pagetest::pressTooltip(*rig.t, "More"));
  };
  openMenu();
  rig.t->tap(byText("Close all active connections"));
  rig.t->pumpAndSettle();
  EXPECT_TRUE(rig.t->exists(byText("2 active connections will close.", true)));
  rig.t->tap(byText("Cancel"));
  rig.t->pumpAndSettle();
  EXPECT_EQ(rig.core.count(core::CoreMethod::connectionCloseAll), 0);

  openMenu();
  rig.t->tap(byText("Close all active connections"));
  rig.t->pumpAndSettle();
  rig.t->tap(byText("Close"));
  rig.settle();
  EXPECT_EQ(rig.core.count(core::CoreMethod::connectionCloseAll), 1);
  // The page reads the core again at once after closing.
  EXPECT_GE(rig.core.count(core::CoreMethod::connectionList), 1);

  rig.t->tap(byText("DNS"));
  rig.t->pumpAndSettle();
  for (bool fail : {false, true}) {
    rig.core.failDnsClear = fail;
    openMenu();
    rig.t->tap(byText("Clear DNS cache"));
    // The picked row runs once the menu has closed back into its button.
    for (int i = 0; i < 12; ++i) rig.t->pump(tk::ms(50));
    EXPECT_TRUE(rig.t->exists(byText(fail ? "Failed to clear DNS cache" : "DNS cache cleared"))) << fail;
    rig.settle();
    rig.t->pump(tk::ms(6000));
    rig.t->pumpAndSettle();
  }
  EXPECT_EQ(rig.core.count(core::CoreMethod::dnsClearCache), 2);
}

TEST(RequestsPage, TheSelectionMovesBetweenPaneAndSheetAcrossTheSplitWidth) {
  RequestsRig rig;
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  EXPECT_TRUE(rig.t->exists(byText("Select a connection")));
  rig.shot("split-empty-light");
  rig.t->tap(rig.firstRow());
  rig.t->pumpAndSettle();
  EXPECT_FALSE(rig.t->exists(byText("Select a connection")));
  rig.shot("split-selected-light");
  // Choosing the selected connection again deselects it in the split layout.
  rig.t->tap(rig.firstRow());
  rig.t->pumpAndSettle();
  EXPECT_TRUE(rig.t->exists(byText("Select a connection")));
  rig.t->tap(rig.firstRow());
  rig.t->pumpAndSettle();

  // Narrower than 888: the selection opens in a sheet.
  rig.resize({860, 760});
  rig.settle();
  EXPECT_FALSE(rig.t->exists(byText("Select a connection")));
  EXPECT_TRUE(rig.t->exists(tk::test::byType<features::TrackerInfoDetailSheet>()));
  rig.shot("narrow-sheet-light");
  // Wide again: the sheet closes and the pane shows the connection.
  rig.resize({1100, 760});
  rig.settle();
  EXPECT_FALSE(rig.t->exists(byText("Select a connection")));
}

// The anti-aliased clips of the frame's layers with the bounds of `card` (the layers hold window
// coordinates here: no offsets above them).
int softClipsOf(const tk::Layer& l, const tk::Rect& card) {
  int n = 0;
  if (const auto* c = dynamic_cast<const tk::ClipPathLayer*>(&l); c && c->clip != tk::Clip::hardEdge && c->clip != tk::Clip::none) {
    const tk::Rect& b = c->clipBounds;
    if (std::abs(b.left - card.left) < 1 && std::abs(b.top - card.top) < 1 && std::abs(b.right - card.right) < 1 &&
        std::abs(b.bottom - card.bottom) < 1)
      ++n;
  }
  if (const auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
    for (const tk::LayerPtr& child : c->children()) n += softClipsOf(*child, card);
  return n;
}

// The pane's card: its fill is drawn in the card's shape, so the empty state needs no clip (each
// frame that redrew the pane made a masked layer of its size); a selection's detail, which
// scrolls under the corners, is clipped. Either way the corners show the page.
TEST(RequestsPage, ThePaneCardClipsOnlyADetail) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    RequestsRig rig;
    rig.show(tk::mk<RequestsView>(), {1100, 760}, b);
    const tk::Rect pane = rig.t->globalRect(tk::test::byType<RequestsDetailPane>());
    tk::Rect card;
    for (tk::Element* e : rig.t->elements(tk::test::byType<tk::ShapeDecoratedBox>())) {
      const tk::Rect r = rig.t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }, "box"));
      if (pane.contains(r.center()) && r.width() * r.height() > card.width() * card.height()) card = r;
    }
    ASSERT_GT(card.width(), 600);
    auto looks = [&](const char* state) {
      const QImage img = rig.t->renderToImage();
      const tk::Color page = tk::test::pixelAt(img, {card.left - 2, card.top + 40});
      const tk::Color fill = tk::test::pixelAt(img, {card.left + 40, card.top + 2});
      EXPECT_FALSE(tk::test::colorsClose(page, fill, 0.01)) << state;
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {card.left + 1, card.top + 1}), page, 0.02)) << state;
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {card.right - 2, card.bottom - 2}), page, 0.02)) << state;
    };
    EXPECT_EQ(softClipsOf(*rig.t->binding().rootLayer(), card), 0);
    looks("empty");
    rig.shot(b == tessel::Brightness::dark ? "pane-empty-dark" : "pane-empty-light");
    rig.t->tap(rig.firstRow());
    rig.t->pumpAndSettle();
    ASSERT_FALSE(rig.t->exists(byText("Select a connection")));
    EXPECT_EQ(softClipsOf(*rig.t->binding().rootLayer(), card), 1);
    looks("selected");
    rig.shot(b == tessel::Brightness::dark ? "pane-selected-dark" : "pane-selected-light");
  }
}

// New connections repaint the list's segment on a layer of its own: the pane and the rest of the
// page keep their pixels (each batch used to rasterise the whole window again).
TEST(RequestsPage, NewConnectionsRedrawOnlyTheList) {
  RequestsRig rig;
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  rig.settle();
  for (int i = 0; i < 20; ++i)
    rig.core.connections.push_back(connectionJson(QString("n%1").arg(i), QString("new%1.example.org").arg(i), "chrome.exe", rig.now));
  const tk::test::Finder newRows = tk::test::byPredicate(
      [](tk::Element* e) {
        auto* row = dynamic_cast<const features::TrackerInfoItem*>(&e->view());
        return row && row->info.metadata.host.startsWith("new");
      },
      "a new connection's row");
  QRegion damage;
  for (int i = 0; i < 300 && !rig.t->exists(newRows); ++i) {
    rig.t->pump(tk::ms(16));
    rig.t->loop().waitForWorkers();
    rig.t->loop().checkpoint();
    damage += rig.t->binding().lastDamage();
  }
  ASSERT_TRUE(rig.t->exists(newRows));
  ASSERT_FALSE(damage.isEmpty());
  EXPECT_LE(damage.boundingRect().right(), int(RequestsView::kListWidth)) << damage.boundingRect().right();
}

TEST(RequestsPage, OneSearchServesBothSegments) {
  RequestsRig rig;
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  ASSERT_TRUE(pagetest::pressTooltip(*rig.t, "Search"));
  // A term no connection holds: none in the connections, one query in the DNS list.
  rig.t->enterText(tk::test::byType<tk::EditableText>(), "AAAA");
  rig.settle();
  EXPECT_EQ(rig.rowCount(), 0);
  rig.t->tap(byText("DNS"));
  rig.settle();
  EXPECT_EQ(rig.t->elements(tk::test::byType<DnsQueryRow>()).size(), 1u);
}

// A DNS row carries its delay and its initiator; its menu copies and narrows the list to its
// domain alone.
TEST(RequestsPage, DnsRowsShowTheirDelayAndInitiatorAndNarrowToOneDomain) {
  RequestsRig rig;
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  rig.t->tap(byText("DNS"));
  rig.settle();
  ASSERT_EQ(rig.t->elements(tk::test::byType<DnsQueryRow>()).size(), 3u);
  EXPECT_EQ(rig.t->elements(byText("12 ms")).size(), 3u);
  EXPECT_EQ(rig.t->elements(byText("Direct")).size(), 1u);  // only the query that has an initiator
  rig.shot("dns-rows-light");
  const tk::test::Finder google = tk::test::byPredicate(
      [](tk::Element* e) {
        auto* row = dynamic_cast<const DnsQueryRow*>(&e->view());
        return row && row->query.initiator.has_value();
      },
      "the query with an initiator");
  rig.t->tap(google, tk::kSecondaryButton);
  rig.t->pumpAndSettle();
  EXPECT_TRUE(rig.t->exists(byText("Copy domain")));
  ASSERT_TRUE(rig.t->exists(byText("Only this domain")));
  rig.t->tap(byText("Only this domain"));
  rig.settle();
  ASSERT_EQ(rig.t->elements(tk::test::byType<DnsQueryRow>()).size(), 1u);
  EXPECT_TRUE(rig.t->exists(google));
}

// A DNS row is built once per query and selection: a query arriving in the log, or a selection
// moving, builds only the rows it concerns, the others keep the very row they were built with.
TEST(RequestsPage, DnsRowsAreBuiltOncePerQueryAndSelection) {
  RequestsRig rig;
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  rig.t->tap(byText("DNS"));
  rig.settle();
  // By the log's serial: the domains on screen are masked.
  auto rows = [&] {
    std::map<int64_t, const tk::View*> out;
    for (tk::Element* e : rig.t->elements(tk::test::byType<DnsQueryRow>()))
      out[static_cast<const DnsQueryRow&>(e->view()).query.serial] = &e->view();
    return out;
  };
  const auto before = rows();
  ASSERT_EQ(before.size(), 3u);
  DnsQuery q;
  q.domain = "late.example.org";
  q.type = "A";
  q.time = rig.now;
  rig.container->notifier(dnsQueriesProvider)->addQuery(q);
  rig.settle();
  const auto grown = rows();
  ASSERT_EQ(grown.size(), 4u);
  for (const auto& [serial, row] : before) EXPECT_EQ(grown.at(serial), row) << serial;
  // The one query answered from the cache in the rig.
  const tk::test::Finder cached = tk::test::byPredicate(
      [](tk::Element* e) {
        auto* row = dynamic_cast<const DnsQueryRow*>(&e->view());
        return row && row->query.cached;
      },
      "the cached query's row");
  const int64_t picked = static_cast<const DnsQueryRow&>(rig.t->element(cached)->view()).query.serial;
  rig.t->tap(cached);
  rig.settle();
  const auto after = rows();
  ASSERT_EQ(after.size(), 4u);
  for (const auto& [serial, row] : grown) EXPECT_EQ(after.at(serial) == row, serial != picked) << serial;
  EXPECT_TRUE(static_cast<const DnsQueryRow*>(after.at(picked))->selected);
}

// Two queries alike in every field, in the same millisecond and without ids, are two rows.
TEST(RequestsPage, TwoIdenticalDnsQueriesKeepRowsOfTheirOwn) {
  RequestsRig rig;
  DnsQuery q;
  q.domain = "twice.example.org";
  q.type = "A";
  q.time = rig.now;
  rig.container->notifier(dnsQueriesProvider)->addQuery(q);
  rig.container->notifier(dnsQueriesProvider)->addQuery(q);
  const auto& log = rig.container->read(dnsQueriesProvider);
  ASSERT_EQ(log.size(), 5);
  EXPECT_TRUE(log[3] == log[4]);
  EXPECT_FALSE(dnsRowKey(log[3]) == dnsRowKey(log[4]));
  rig.show(tk::mk<RequestsView>(), {1100, 760});
  rig.t->tap(byText("DNS"));
  rig.settle();
  EXPECT_EQ(rig.t->elements(tk::test::byType<DnsQueryRow>()).size(), 5u);
}

TEST(RequestsPage, AnOpenConditionFormClosesWithThePage) {
  RequestsRig rig;
  tk::ValueNotifier<bool> shown{true};
  auto* flag = &shown;
  rig.show(tk::mk<tk::ListenableBuilder>(&shown, [flag](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
             if (!flag->value()) return tk::SizedBox::shrink();
             return tk::mk<RequestsView>();
           }),
           {1100, 760});
  ASSERT_TRUE(pagetest::pressTooltip(*rig.t, "Add condition"));
  ASSERT_TRUE(rig.t->exists(tk::test::byType<features::ConditionDialog>()));
  // The page goes while its form is open: the form closes with it.
  shown.setValue(false);
  rig.t->pumpAndSettle();
  EXPECT_FALSE(rig.t->exists(tk::test::byType<features::ConditionDialog>()));
}

// A poll whose read ends after the page went leaves the page alone: it asks nothing more and
// touches nothing of the page (the sanitizer build reads freed memory as a failure).
TEST(RequestsPage, APollEndingAfterThePageWentLeavesItAlone) {
  RequestsRig rig;
  rt::Completer<void> gate;
  rig.core.listGate = gate.future();
  tk::ValueNotifier<bool> shown{true};
  auto* flag = &shown;
  rig.show(tk::mk<tk::ListenableBuilder>(&shown, [flag](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
             if (!flag->value()) return tk::SizedBox::shrink();
             return tk::mk<RequestsView>(RequestsSegment::connections);
           }),
           {1100, 760});
  rig.t->pump(tk::ms(RequestsView::kPollMs + 100));
  ASSERT_GE(rig.core.count(core::CoreMethod::connectionList), 1);
  shown.setValue(false);
  rig.t->pumpAndSettle();
  ASSERT_FALSE(rig.t->exists(tk::test::byType<RequestsView>()));
  const size_t asked = rig.core.calls.size();
  gate.complete();
  rig.t->pump(tk::ms(RequestsView::kPollMs * 3));
  rig.t->pumpAndSettle();
  EXPECT_EQ(rig.core.calls.size(), asked);
}

TEST(RequestsPage, Pictures) {
  struct Look {
    tessel::Brightness b;
    bool glass;
    const char* name;
  };
  for (const Look& look : {Look{tessel::Brightness::light, false, "light"}, Look{tessel::Brightness::dark, false, "dark"},
                           Look{tessel::Brightness::light, true, "light-glass"}, Look{tessel::Brightness::dark, true, "dark-glass"}}) {
    for (const auto& [w, h, layout] : std::vector<std::tuple<double, double, const char*>>{{1100, 760, "split"}, {420, 820, "mobile"}}) {
      RequestsRig rig;
      rig.show(tk::mk<RequestsView>(), {w, h}, look.b, look.glass);
      const QImage img = rig.t->renderToImage();
      rig.shot(QString("%1-%2").arg(layout, look.name));
      // The rows lie on cards that stand apart from the page.
      const tk::Rect row = rig.t->globalRect(rig.firstRow());
      const tk::Color card = tk::test::pixelAt(img, {row.left + 6, row.center().dy});
      const tk::Color page = tk::test::pixelAt(img, {2, h - 4});
      EXPECT_FALSE(tk::test::colorsClose(card, page, 0.01)) << layout << " " << look.name;
      const double light = (page.r + page.g + page.b) / 3;
      if (look.b == tessel::Brightness::dark) EXPECT_LT(light, 0.25);
      else EXPECT_GT(light, 0.7);
      // The DNS segment in the same look: a row's delay is drawn inside its card.
      rig.t->tap(byText("DNS"));
      rig.settle();
      rig.shot(QString("dns-%1-%2").arg(layout, look.name));
      const tk::Rect dnsRow = rig.t->globalRect(firstOf(*rig.t, tk::test::byType<DnsQueryRow>()));
      const tk::Rect delay = rig.t->globalRect(firstOf(*rig.t, byText("12 ms")));
      EXPECT_TRUE(dnsRow.contains(delay.center())) << layout << " " << look.name;
      EXPECT_LE(delay.right, dnsRow.right) << layout << " " << look.name;
    }
  }
}

}  // namespace
}  // namespace ks::views
