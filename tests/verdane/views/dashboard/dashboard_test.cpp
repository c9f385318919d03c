// The dashboard page: the card registry, the grid packing, the editor's list rules, both layouts
// at the widths where they change, the entry rewrite of the stored list and the page factories.
#include "platform/toolkit/painting/band_raster.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/rendering/render_view.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/text.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "tessel_ui/controls/tonal_button.h"
#include "verdane/common/account/support_client.h"
#include "verdane/common/storage/preferences.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/checks_services.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/dashboard/dashboard_view.h"
#include "verdane/views/dashboard/editor.h"
#include "verdane/views/dashboard/layouts.h"
#include "verdane/views/dashboard/registry.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/views/dashboard/widgets/checkin.h"
#include "verdane/views/dashboard/widgets/campus_network_card.h"
#include "verdane/views/dashboard/widgets/connection_stats.h"
#include "verdane/views/dashboard/widgets/network_speed.h"
#include "verdane/views/dashboard/widgets/profiles_card.h"
#include "verdane/views/dashboard/widgets/service_status.h"
#include "verdane/views/dashboard/widgets/speed_pill.h"
#include "verdane/views/dashboard/widgets/user_subscription.h"
#include "verdane/views/dashboard/widgets/current_outbound.h"
#include "verdane/views/dashboard/widgets/intranet_ip.h"
#include "verdane/views/dashboard/widgets/memory_info.h"
#include "verdane/views/dashboard/widgets/network_speed.h"
#include "verdane/views/dashboard/widgets/outbound_mode.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/profiles_card.h"
#include "verdane/views/dashboard/widgets/proxy_groups.h"
#include "verdane/views/dashboard/widgets/takeover.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/status_glyphs.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "verdane/widgets/dialogs.h"

#include <QHash>
#include <QTemporaryDir>
#include <map>
#include <typeindex>
#include "platform/toolkit/widgets/reorderable_list.h"
#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::Tester;
using W = DashboardWidget;

// The exit IP probe without a core: it never probes.
class IdleProbe final : public OutboundIpProbe {
 protected:
  QCoro::Task<Answers> probe(QString, RouteState) override { co_return Answers{}; }
  void wireInputs(sc::Ref) override {}
};

std::vector<sc::Override> pageOverrides(QList<W> stored) {
  AppSettingProps settings;
  settings.dashboardWidgets = std::move(stored);
  return {sc::overrideWithValue(appSettingProvider, settings), sc::overrideWithValue(profilesProvider, QList<Profile>{Profile{}}),
          sc::overrideWith(outboundIpProbeProvider, [] { return std::make_shared<IdleProbe>(); })};
}

TEST(DashboardRegistry, PinnedAddableLabelsAndNormalisation) {
  QList<W> addable;
  for (W k : enumValues<W>()) {
    if (DashboardWidgetView::addable(k)) addable.append(k);
  }
  EXPECT_EQ(addable, (QList<W>{W::vpnButton, W::networkTakeover, W::serviceStatus, W::intranetIp, W::memoryInfo,
                               W::campusNetwork, W::landingProxyButton, W::addedRulesButton, W::overrideScriptsButton}));
  EXPECT_EQ(DashboardWidgetView::pinnedKinds(), (QList<W>{W::currentOutbound, W::userSubscription, W::outboundMode}));
  for (const char* lang : {"en", "fr", "zh"}) {
    EXPECT_EQ(DashboardWidgetView::label(lookupAppLocalizations(AppLocale(lang)), W::vpnButton), "VPN");
  }
  const AppLocalizations& en = lookupAppLocalizations(AppLocale("en"));
  int described = 0;
  for (W k : enumValues<W>()) described += DashboardWidgetView::description(en, k).has_value();
  EXPECT_EQ(described, 3);
  EXPECT_EQ(*DashboardWidgetView::description(en, W::currentOutbound), "Holds the start button and can't be removed");
  EXPECT_EQ(DashboardWidgetView::shownKinds({W::networkSpeed, W::intranetIp, W::currentOutbound, W::intranetIp, W::vpnButton},
                                            SupportPlatform::Windows),
            (QList<W>{W::currentOutbound, W::userSubscription, W::outboundMode, W::intranetIp}));
}

// The retired kinds still draw their real cards through the registry; the proxy groups kind
// becomes its summary on the mobile density.
TEST(DashboardRegistry, TheRetiredKindsBuildTheirCards) {
  struct Case {
    W kind;
    DashboardDensity density;
    tk::test::Finder drawn;
    const char* name;
  };
  const std::vector<Case> cases{
      {W::proxyGroups, DashboardDensity::standard, tk::test::byType<ProxyGroupsCard>(), "ProxyGroupsCard"},
      {W::proxyGroups, DashboardDensity::compact, tk::test::byType<ProxyGroupsCard>(), "ProxyGroupsCard"},
      {W::proxyGroups, DashboardDensity::mobile, tk::test::byType<ProxyGroupsSummaryCard>(), "ProxyGroupsSummaryCard"},
      {W::profiles, DashboardDensity::standard, tk::test::byType<ProfilesCard>(), "ProfilesCard"},
      {W::networkSpeed, DashboardDensity::standard, tk::test::byType<NetworkSpeedCard>(), "NetworkSpeedCard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " at density " << int(c.density));
    sc::Container root(pageOverrides({}));
    testing::HostOptions o;
    o.density = c.density;
    Tester t({460, 300});
    t.pumpView(testing::host(mk<tk::SizedBox>(400, c.density == DashboardDensity::mobile ? -1 : 220,
                                              DashboardWidgetView::cardOf(c.kind)),
                             &root, o));
    t.pump(tk::ms(300));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    EXPECT_TRUE(t.exists(c.drawn));
    EXPECT_TRUE(t.exists(tk::test::byText(DashboardWidgetView::label(lookupAppLocalizations(AppLocale("en")), c.kind))));
  }
}

// The card each kind builds, the retired and the other platforms' kinds too.
TEST(DashboardRegistry, EachKindBuildsItsCard) {
  const std::map<W, std::type_index> cards{
      {W::currentOutbound, typeid(CurrentOutboundCard)},   {W::userSubscription, typeid(UserSubscriptionSection)},
      {W::networkSpeed, typeid(NetworkSpeedCard)},         {W::outboundMode, typeid(OutboundModeCard)},
      {W::vpnButton, typeid(VpnCard)},                     {W::networkTakeover, typeid(NetworkTakeoverCard)},
      {W::serviceStatus, typeid(ServiceStatusCard)},       {W::profiles, typeid(ProfilesCard)},
      {W::connectionStats, typeid(ConnectionStatsCard)},   {W::proxyGroups, typeid(ProxyGroupsCard)},
      {W::intranetIp, typeid(IntranetIpCard)},
      {W::memoryInfo, typeid(MemoryInfo)},                 {W::campusNetwork, typeid(CampusNetworkCard)},
      {W::landingProxyButton, typeid(LandingProxyButton)}, {W::addedRulesButton, typeid(AddedRulesButton)},
      {W::overrideScriptsButton, typeid(OverrideScriptsButton)}};
  for (const auto& [kind, type] : cards) {
    const tk::ViewPtr card = DashboardWidgetView::cardOf(kind);
    ASSERT_TRUE(card) << enumName(kind).toStdString();
    const tk::View& view = *card;
    EXPECT_EQ(std::type_index(typeid(view)), type) << enumName(kind).toStdString();
  }
  const auto* service = dynamic_cast<const ServiceStatusCard*>(DashboardWidgetView::cardOf(W::serviceStatus).get());
  ASSERT_TRUE(service);
  EXPECT_EQ(service->columns, 2);
  const auto* section = dynamic_cast<const UserSubscriptionSection*>(DashboardWidgetView::cardOf(W::userSubscription).get());
  ASSERT_TRUE(section);
  EXPECT_FALSE(section->expand);
  EXPECT_FALSE(section->child);  // the section builds its own plain card

  // The retired and the Android-only kinds' cards draw through the mapping: their titles show.
  const struct {
    W kind;
    const char* text;
  } drawn[] = {{W::connectionStats, "Live connections"}, {W::networkSpeed, "Network speed"}, {W::vpnButton, "VPN"}};
  for (const auto& d : drawn) {
    sc::Container root;
    Tester t({480, 360});
    t.pumpView(testing::host(mk<tk::SizedBox>(400, -1, DashboardWidgetView::cardOf(d.kind)), &root));
    t.pump(tk::ms(100));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << d.text << ": " << e.message.toStdString();
    EXPECT_TRUE(t.exists(tk::test::byText(QString::fromUtf8(d.text)))) << d.text;
  }
}

std::vector<int> spansOf(const DashboardGridRow& r) {
  std::vector<int> s;
  for (const auto& i : r) s.push_back(i.span);
  return s;
}

TEST(DashboardGrid, PacksSideItemsFirstFitAndFillsRows) {
  struct Case {
    const char* name;
    std::vector<int> spans;
    int columns;
    std::vector<std::vector<int>> rows;
  };
  const std::vector<Case> cases{
      {"service, intranet, memory in four", {2, 1, 1}, 4, {{2, 1, 1}}},
      {"service, intranet, memory in two", {2, 1, 1}, 2, {{2}, {1, 1}}},
      {"memory alone in two", {1}, 2, {{2}}},
      {"intranet alone in four", {1}, 4, {{4}}},
      {"intranet and memory in four", {1, 1}, 4, {{2, 2}}},
      {"intranet, service in four", {1, 2}, 4, {{2, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<DashboardGridItem> items;
    for (int s : c.spans) items.push_back({s, nullptr});
    const auto rows = packDashboardItems(items, c.columns);
    std::vector<std::vector<int>> got;
    for (const auto& r : rows) got.push_back(spansOf(r));
    EXPECT_EQ(got, c.rows) << c.name;
  }
  EXPECT_DOUBLE_EQ(dashboardColumnWidth(4000, 4, 16, 1.5), 660);  // capped at 440 x scale
  EXPECT_DOUBLE_EQ(dashboardColumnWidth(900, 2, 16, 1), (900 - 40 - 16) / 2.0);
}

// The grid's takeover place: the two takeover tiles on a desktop platform, the VPN switch's tile
// (not the list card of its kind) on another.
TEST(DashboardGrid, TheTakeoverPlaceFollowsThePlatform) {
  struct Case {
    SupportPlatform platform;
    W kind;
    size_t takeoverTiles, vpnTiles;
  } cases[] = {{SupportPlatform::Windows, W::networkTakeover, 2, 0}, {SupportPlatform::Android, W::vpnButton, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.platform));
    sc::Container root(pageOverrides({W::currentOutbound, W::userSubscription, W::outboundMode, c.kind}));
    Tester t({1040, 900});
    testing::HostOptions o;
    o.align = false;
    t.pumpView(testing::host(mk<DesktopDashboard>(c.platform, 4, 16), &root, o));
    t.pump(tk::ms(600));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    EXPECT_EQ(t.elements(tk::test::byType<NetworkTakeoverTile>()).size(), c.takeoverTiles);
    EXPECT_EQ(t.elements(tk::test::byType<VpnTile>()).size(), c.vpnTiles);
    EXPECT_FALSE(t.exists(tk::test::byType<VpnCard>()));
  }
}

TEST(DashboardPage, ColumnsAndDensityFollowTheScaledWindow) {
  struct Case {
    double w, h, scale;
    DashboardDensity density;
    int columns;
  };
  const std::vector<Case> cases{{559, 900, 1, DashboardDensity::mobile, 2},     {560, 900, 1, DashboardDensity::standard, 2},
                                {859, 900, 1, DashboardDensity::standard, 2},   {860, 900, 1, DashboardDensity::compact, 4},
                                {900, 900, 1, DashboardDensity::compact, 4},    {1200, 800, 1, DashboardDensity::compact, 4},
                                {1200, 900, 1, DashboardDensity::standard, 4},  {1290, 1300, 1.5, DashboardDensity::compact, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(dashboardBodyDensityOf(c.w, c.h, c.scale), c.density) << c.w;
    EXPECT_EQ(dashboardColumnsOf(c.w, c.scale), c.columns) << c.w;
  }
}

TEST(DashboardEditorRules, MergesOtherPlatformsAddsAndKeepsPinnedOnTop) {
  const QList<W> stored{W::currentOutbound, W::userSubscription, W::outboundMode, W::vpnButton, W::serviceStatus, W::memoryInfo};
  const QList<W> shown{W::currentOutbound, W::userSubscription, W::outboundMode, W::memoryInfo, W::serviceStatus};
  EXPECT_EQ(keepingOtherPlatforms(stored, shown, SupportPlatform::Windows),
            (QList<W>{W::currentOutbound, W::userSubscription, W::outboundMode, W::vpnButton, W::memoryInfo, W::serviceStatus}));
  // A kind of this platform no longer shown is dropped.
  EXPECT_EQ(keepingOtherPlatforms({W::currentOutbound, W::intranetIp}, {W::currentOutbound}, SupportPlatform::Windows),
            (QList<W>{W::currentOutbound}));
  EXPECT_EQ(addableKinds({W::currentOutbound, W::userSubscription, W::outboundMode, W::intranetIp}, SupportPlatform::Windows),
            (QList<W>{W::networkTakeover, W::serviceStatus, W::memoryInfo, W::campusNetwork, W::landingProxyButton,
                      W::addedRulesButton, W::overrideScriptsButton}));
  // Dropped at the top, a card lands right below the pinned cards.
  const QList<W> cards{W::currentOutbound, W::userSubscription, W::outboundMode, W::intranetIp, W::memoryInfo};
  EXPECT_EQ(reorderedKeepingPinned(cards, 4, 0),
            (QList<W>{W::currentOutbound, W::userSubscription, W::outboundMode, W::memoryInfo, W::intranetIp}));
  EXPECT_EQ(reorderedKeepingPinned(cards, 3, 4),
            (QList<W>{W::currentOutbound, W::userSubscription, W::outboundMode, W::memoryInfo, W::intranetIp}));
}

TEST(DashboardPage, RewritesAnUnnormalisedStoredListOnceOnEntry) {
  struct Case {
    QList<W> stored;
    bool rewritten;
  };
  const std::vector<Case> cases{
      {{W::networkSpeed, W::intranetIp, W::currentOutbound, W::intranetIp}, true},
      {{W::currentOutbound, W::userSubscription, W::outboundMode, W::intranetIp}, false},
  };
  for (const Case& c : cases) {
    sc::Container root(pageOverrides(c.stored));
    int writes = 0;
    auto sub = root.listen(appSettingProvider, [&](const auto&, const auto&) { ++writes; });
    testing::HostOptions o;
    o.density.reset();
    o.align = false;
    Tester t({800, 700});
    t.pumpView(testing::host(mk<DashboardView>(), &root, o));
    t.pump(tk::ms(50));
    EXPECT_EQ(writes, c.rewritten ? 1 : 0);
    EXPECT_EQ(root.read(appSettingProvider).dashboardWidgets, normalizeDashboardWidgets(c.stored));
  }
}

// The centre of the first semantics node with this tooltip (bar buttons carry theirs there).
tk::Offset tooltipAt(Tester& t, const QString& tip) {
  std::function<tk::SemanticsNode*(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
    if (!n) return nullptr;
    if (n->config.tooltip == tip || n->config.label == tip) return n;
    for (auto& c : n->children) {
      if (auto* f = find(c.get())) return f;
    }
    return nullptr;
  };
  tk::SemanticsNode* n = find(t.binding().semantics()->root());
  EXPECT_TRUE(n) << tip.toStdString();
  return n ? n->rect.center() : tk::Offset{};
}

// The page at one size, pictured; returns the rectangle of every card found by its label.
struct PagePicture {
  tk::Rect status, mode, intranet;
};

PagePicture pumpPage(Tester& t, sc::Container& root, const QString& name, tessel::Brightness b = tessel::Brightness::light) {
  testing::HostOptions o;
  o.density.reset();
  o.align = false;
  o.brightness = b;
  t.pumpView(testing::host(mk<DashboardView>(), &root, o));
  t.pump(tk::ms(600));
  testing::saveToGallery(t.renderToImage(), name);
  PagePicture p;
  // The card named by `label`: the largest of the nodes of that name (its heading is named so too).
  auto rectOf = [&](const QString& label) {
    tk::Rect best;
    for (tk::Element* e : t.elements(tk::test::bySemanticsLabel(label))) {
      auto* b = dynamic_cast<tk::RenderBox*>(e->renderObjectBelow());
      if (!b || !b->hasSize()) continue;
      const tk::Rect r = tk::Rect::fromQt(b->getTransformTo(nullptr).mapRect(QRectF(0, 0, b->size.width, b->size.height)));
      if (r.width() * r.height() > best.width() * best.height()) best = r;
    }
    return best;
  };
  p.status = t.globalRect(tk::test::byType<CurrentOutboundCard>());
  p.mode = rectOf("Outbound mode");
  p.intranet = rectOf("Intranet IP");
  return p;
}

TEST(DashboardPage, LaysOutTheGridOrTheColumnAtTheWidthsWhereTheyChange) {
  const QList<W> stored{W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::serviceStatus,
                        W::intranetIp, W::memoryInfo, W::overrideScriptsButton, W::addedRulesButton, W::landingProxyButton};
  struct Case {
    double width;
    bool column;
    int columns;
  };
  for (const Case& c : std::vector<Case>{{360, true, 1}, {559, true, 1}, {560, false, 2}, {860, false, 4}, {1040, false, 4}}) {
    sc::Container root(pageOverrides(stored));
    Tester t({c.width, 900});
    const PagePicture p = pumpPage(t, root, QStringLiteral("page-%1").arg(int(c.width)));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    ASSERT_GT(p.status.width(), 0) << c.width;
    if (c.column) {
      // One card under the other, across the column.
      EXPECT_NEAR(p.status.left, 16, 0.5);
      EXPECT_NEAR(p.status.width(), c.width - 32, 0.5);
      EXPECT_GT(p.mode.top, p.status.bottom);
    } else if (c.columns == 2) {
      // Two columns: the status card across the whole width above the subscription (the
      // column is narrower than 320), the mode bar across it too.
      EXPECT_NEAR(p.status.width(), c.width - 40, 1);
      EXPECT_NEAR(p.mode.width(), c.width - 40, 1);
    } else {
      // Four columns: status and subscription side by side, each two columns wide.
      EXPECT_LT(p.status.width(), (c.width - 40) / 2 + 1);
      EXPECT_GT(p.mode.top, p.status.bottom);
      EXPECT_LT(p.mode.width(), (c.width - 40) / 2 + 1);  // beside the two takeover tiles
    }
    // The same page in the dark theme draws without errors.
    sc::Container dark(pageOverrides(stored));
    Tester td({c.width, 900});
    pumpPage(td, dark, QStringLiteral("page-%1-dark").arg(int(c.width)), tessel::Brightness::dark);
    for (auto& e : td.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

QCoro::Task<MemorySnapshot> steadyMemory(sc::Container&) { co_return MemorySnapshot::resolve(std::nullopt, int64_t(55) << 20); }

// Every card at 1280 x 720, rasterised in bands on several threads and on one: both themes, glass
// off and on, show the same colours card by card and across the page (seams fall inside cards).
// The memory card reads a steady figure, and a first page warms the glyph masks for both.
TEST(DashboardPage, BandedFramesDrawWhatOneThreadDraws) {
  const QList<W> every{W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::serviceStatus,
                       W::intranetIp, W::memoryInfo, W::campusNetwork, W::landingProxyButton, W::addedRulesButton,
                       W::overrideScriptsButton};
  const int was = tk::BandRaster::maxBands;
  for (const tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
    for (const bool glass : {false, true}) {
      const QString name = QStringLiteral("bands-%1%2").arg(b == tessel::Brightness::dark ? "dark" : "light", glass ? "-glass" : "");
      SCOPED_TRACE(name.toStdString());
      QImage shot[2];
      PagePicture cards;
      const int runs[] = {1, 1, 8};
      for (int i = 0; i < 3; ++i) {
        const int bands = runs[i];
        tk::BandRaster::maxBands = bands;
        std::vector<sc::Override> overrides = pageOverrides(every);
        auto ops = std::make_shared<MemoryOps>();
        ops->read = &steadyMemory;
        overrides.push_back(sc::overrideWithValue(memoryOpsProvider, MemoryOpsPtr(ops)));
        sc::Container root(std::move(overrides));
        testing::HostOptions o;
        o.density.reset();
        o.align = false;
        o.brightness = b;
        if (glass) o.glass = tessel::LiquidGlassQuality::standard;
        Tester t({1280, 720});
        t.pumpView(testing::host(mk<DashboardView>(), &root, o));
        t.pump(tk::ms(600));
        for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
        if (i == 0) continue;  // warms the glyph masks
        shot[i - 1] = t.renderToImage();
        cards.status = t.globalRect(tk::test::byType<CurrentOutboundCard>());
        testing::saveToGallery(shot[i - 1], name + (bands > 1 ? "" : "-one-thread"));
      }
      tk::BandRaster::maxBands = was;
      ASSERT_EQ(shot[0].size(), shot[1].size());
      // Region by region (a grid of 160 x 90 cells over the page, the status card on its own):
      // the same mean colour, and all but a few pixels (the edges of a few small icons) no more
      // than a rounding apart; a torn seam would differ along a whole row of a cell.
      std::vector<QRect> regions{cards.status.qt().toAlignedRect().intersected(shot[0].rect())};
      for (int y = 0; y < 720; y += 90)
        for (int x = 0; x < 1280; x += 160) regions.emplace_back(x, y, 160, 90);
      for (const QRect& r : regions) {
        double sum[2][4] = {};
        int apart = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
          for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = shot[0].pixelColor(x, y), q = shot[1].pixelColor(x, y);
            const int a[4] = {p.red(), p.green(), p.blue(), p.alpha()}, c[4] = {q.red(), q.green(), q.blue(), q.alpha()};
            int worst = 0;
            for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(a[i] - c[i])), sum[0][i] += a[i], sum[1][i] += c[i];
            apart += worst > 2;
          }
        const double n = double(r.width()) * r.height();
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(sum[0][i] / n, sum[1][i] / n, 0.05) << r.x() << "," << r.y();
        EXPECT_LE(apart, 0.005 * n) << r.x() << "," << r.y();
      }
    }
}

TEST(DashboardPage, EditingShowsTheSingleColumnEvenWhenWide) {
  sc::Container root(pageOverrides({W::currentOutbound, W::userSubscription, W::outboundMode, W::intranetIp}));
  Tester t({1400, 900});
  t.binding().enableSemantics(true);
  pumpPage(t, root, "page-1400");
  if (qEnvironmentVariableIsSet("KS_DUMP")) qDebug().noquote() << t.dumpSemanticsTree();
  t.tapAt(tooltipAt(t, "Edit dashboard"));
  t.pump(tk::ms(600));
  testing::saveToGallery(t.renderToImage(), "editor-1400");
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  if (qEnvironmentVariableIsSet("KS_DUMP")) qDebug().noquote() << t.dumpRenderTree();
  EXPECT_TRUE(t.exists(tk::test::byText("Available to add")));
  EXPECT_TRUE(t.exists(tk::test::bySemanticsLabel("Remove Intranet IP")));
  EXPECT_FALSE(t.exists(tk::test::bySemanticsLabel("Remove Status")));  // pinned
  const tk::Rect status = t.globalRect(tk::test::byType<CurrentOutboundCard>());
  EXPECT_LE(status.width(), 560);
  // Adding saves at once and takes the kind out of the addable rows.
  t.tapAt(tooltipAt(t, "Add Traffic takeover"));
  t.pump(tk::ms(600));
  EXPECT_TRUE(root.read(appSettingProvider).dashboardWidgets.contains(W::networkTakeover));
  EXPECT_FALSE(t.exists(tk::test::bySemanticsLabel("Add Traffic takeover")));
  t.tapAt(tooltipAt(t, "Remove Intranet IP"));
  t.pump(tk::ms(600));
  EXPECT_FALSE(root.read(appSettingProvider).dashboardWidgets.contains(W::intranetIp));
  testing::saveToGallery(t.renderToImage(), "editor-1400-edited");
  t.tapAt(tooltipAt(t, "Done"));
  t.pump(tk::ms(600));
  EXPECT_FALSE(t.exists(tk::test::byText("Available to add")));
}

// The add rows show the glyph of the card they add, and their buttons carry the kit's tooltip.
// An added card that already shows whole scrolls nothing; one added out of view scrolls in with
// the padding below it.
TEST(DashboardEditor, AddRowsShowTheCardsGlyphsAndAnAddedCardComesIntoView) {
  const std::vector<W> pinned{W::currentOutbound, W::userSubscription, W::outboundMode};
  auto showsGlyph = [](Tester& t, const tessel::GlyphPtr& g) {
    return t.exists(tk::test::byPredicate(
        [g](tk::Element* e) {
          const auto* v = dynamic_cast<const tessel::GlyphIcon*>(&e->view());
          return v && v->glyph == g;
        },
        "glyph"));
  };
  auto scrolled = [](Tester& t) { return tk::Scrollable::of(*t.element(tk::test::byType<CurrentOutboundCard>()))->pixels(); };
  {
    sc::Container root(pageOverrides(QList<W>(pinned.begin(), pinned.end())));
    Tester t({500, 900});
    t.binding().enableSemantics(true);
    pumpPage(t, root, "editor-add-before");
    t.tapAt(tooltipAt(t, "Edit dashboard"));
    t.pump(tk::ms(600));
    // The cards moved from the column into the editor are drawn where they now stand.
    const tk::Color ink = testing::pinnedTheme(tessel::Brightness::light)->colorScheme()->onSurface;
    for (const char* title : {"Unknown plan", "Outbound"}) {
      EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), t.globalRect(tk::test::byText(title)), ink, 0.15), 0.03)
          << title << " is not drawn";
    }
    for (const tessel::GlyphPtr& g : {DashboardGlyphs::gauge(), DashboardGlyphs::memoryChip(), intranetIpGlyph(), StatusGlyphs::wireless()})
      EXPECT_TRUE(showsGlyph(t, g));
    t.hover(tooltipAt(t, "Add Intranet IP"));
    t.pump(tk::ms(300));
    EXPECT_TRUE(t.exists(tk::test::byText("Add Intranet IP"))) << "no tooltip on the add button";
    t.hover({4, 4});
    t.pump(tk::ms(300));
    ASSERT_EQ(scrolled(t), 0);
    t.tapAt(tooltipAt(t, "Add Intranet IP"));
    for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
    testing::saveToGallery(t.renderToImage(), "editor-add-visible");
    const tk::Rect added = t.globalRect(tk::test::byType<IntranetIpCard>());
    ASSERT_LE(added.bottom, 1300);
    EXPECT_EQ(scrolled(t), 0) << "a card that shows whole scrolled the list";
  }
  {
    sc::Container root(pageOverrides(QList<W>(pinned.begin(), pinned.end())));
    Tester t({500, 500});
    t.binding().enableSemantics(true);
    pumpPage(t, root, "editor-add-below-before");
    t.tapAt(tooltipAt(t, "Edit dashboard"));
    t.pump(tk::ms(600));
    const tk::Offset middle{250, 250};
    for (int i = 0; i < 10; ++i) {
      t.scroll(middle, {0, 400});
      t.pump(tk::ms(100));
    }
    t.pump(tk::ms(600));
    const double before = scrolled(t);
    t.tapAt(tooltipAt(t, "Add Override script"));
    for (int i = 0; i < 40; ++i) t.pump(tk::ms(16));
    testing::saveToGallery(t.renderToImage(), "editor-add-scrolled");
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    const tk::Rect added = t.globalRect(tk::test::byType<OverrideScriptsButton>());
    EXPECT_NE(scrolled(t), before);
    EXPECT_GE(added.top, 0);
    EXPECT_LE(added.bottom, 500);
  }
}

// A lifted card keeps its slot: what follows the list stays where it was while the card floats,
// and is not hidden under it. The floating copy is the card itself under its key: one card, the
// same element (and so the same state) in the row, in the copy and back in the row after the drop.
TEST(DashboardPage, ALiftedCardKeepsItsSlotInTheEditor) {
  sc::Container root(pageOverrides({W::currentOutbound, W::userSubscription, W::outboundMode, W::intranetIp}));
  Tester t({1280, 900});
  t.binding().enableSemantics(true);
  pumpPage(t, root, "editor-drag-before");
  t.tapAt(tooltipAt(t, "Edit dashboard"));
  t.pump(tk::ms(600));
  const tk::Rect header = t.globalRect(tk::test::byText("Available to add"));
  const tk::Rect card = t.globalRect(tk::test::byType<IntranetIpCard>());
  const tk::Element* element = t.element(tk::test::byType<IntranetIpCard>());
  tk::test::TestGesture g = t.startGesture(card.center());
  t.pump(tk::ms(700));
  g.moveBy({0, 6});
  t.pump(tk::ms(400));
  ASSERT_EQ(t.elements(tk::test::byType<IntranetIpCard>()).size(), 1u);
  EXPECT_EQ(t.element(tk::test::byType<IntranetIpCard>()), element) << "the copy is a new card";
  // Centres: the sway turns the card in its row about its centre and moves it by at most 1.25.
  EXPECT_NEAR(t.globalRect(tk::test::byType<IntranetIpCard>()).center().dy, card.center().dy + 6, 2) << "the card floats under the pointer";
  const QImage lifted = t.renderToImage();
  testing::saveToGallery(lifted, "editor-drag-lifted");
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  EXPECT_EQ(t.globalRect(tk::test::byText("Available to add")).top, header.top) << "the rows below moved up";
  // The header shows beside the floating card, in the page's colours, not under the card.
  const tk::Rect r = t.globalRect(tk::test::byText("Available to add"));
  const tk::Color ink = testing::pinnedTheme(tessel::Brightness::light)->colorScheme()->onSurfaceVariant;
  EXPECT_GT(tk::test::fractionMatching(lifted, r, ink, 0.1), 0.02) << "the header is covered";
  g.up();
  t.pump(tk::ms(800));
  // The drop's flight starts on that frame and ends 250 ms on.
  t.pump(tk::ms(300));
  t.pump(tk::ms(16));
  testing::saveToGallery(t.renderToImage(), "editor-drag-dropped");
  ASSERT_EQ(t.elements(tk::test::byType<IntranetIpCard>()).size(), 1u);
  EXPECT_EQ(t.element(tk::test::byType<IntranetIpCard>()), element) << "the row has a new card after the drop";
  // The copy has gone, so the one card is back in its row.
  auto* list = t.state<tk::SliverReorderableListState>(tk::test::byType<tk::SliverReorderableList>());
  EXPECT_FALSE(list->dragging());
  // Only the card is the handle: a drag that starts on its remove button, at once or after a
  // hold, lifts nothing.
  for (int hold : {700, 0}) {
    SCOPED_TRACE(hold);
    tk::test::TestGesture h = t.startGesture(tooltipAt(t, "Remove Intranet IP"));
    t.pump(tk::ms(hold));
    for (int i = 0; i < 8; ++i) {
      h.moveBy({0, 8});
      t.pump(tk::ms(16));
    }
    t.pump(tk::ms(400));
    EXPECT_FALSE(list->dragging());
    h.up();
    t.pump(tk::ms(800));
    t.pump(tk::ms(300));
  }
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

// The stand-in proxies page marks the member in force in each group: the core's current one, or
// the profile's stored pick when it is a member.
TEST(DashboardPages, TheStandInProxiesPageMarksThePickInForce) {
  auto proxy = [](const char* name) {
    Proxy p;
    p.name = name;
    return p;
  };
  Group g;
  g.name = "Proxy";
  g.hidden = false;
  g.all = {proxy("alpha"), proxy("beta"), proxy("DIRECT")};
  g.now = QStringLiteral("beta");
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored pick" : "core's pick");
    Profile profile;
    profile.id = 1;
    if (stored) profile.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("alpha"));
    sc::Container root({sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(profile))});
    root.notifier(groupsProvider)->setValue({g});
    Tester t({600, 400});
    t.pumpView(testing::host(root.read(dashboardPagesProvider)->proxies(std::nullopt), &root));
    t.pump(tk::ms(300));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, stored ? "proxies-standin-stored" : "proxies-standin-now");
    const tk::Color primary = testing::pinnedTheme(tessel::Brightness::light)->colorScheme()->primary;
    const tk::Rect picked = t.globalRect(tk::test::byText(stored ? "alpha" : "beta"));
    const tk::Rect other = t.globalRect(tk::test::byText(stored ? "beta" : "alpha"));
    // The pick's row: its name in the primary colour and a check at the row's end.
    EXPECT_GT(tk::test::fractionMatching(img, picked, primary, 0.1), 0.004);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(540, picked.top - 4, 40, picked.height() + 8), primary, 0.1), 0.004);
    EXPECT_EQ(tk::test::fractionMatching(img, other, primary, 0.1), 0);
  }
}

TEST(DashboardPages, TheProxiesPageOpensThroughItsFactory) {
  std::vector<std::optional<QString>> opened;
  auto pages = std::make_shared<DashboardPages>();
  pages->proxies = [&](std::optional<QString> group) -> tk::ViewPtr {
    opened.push_back(group);
    return mk<tk::SizedBox>(10, 10);
  };
  sc::Container root({sc::overrideWithValue(dashboardPagesProvider, DashboardPagesPtr(pages))});
  tk::BuildContext* where = nullptr;
  auto probe = mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    where = &ctx;
    return mk<tk::SizedBox>(10, 10);
  });
  Tester t({300, 300});
  t.pumpView(testing::host(probe, &root));
  ASSERT_TRUE(where);
  showProxiesPage(*where, QStringLiteral("GLOBAL"));
  showProxiesPage(*where);
  t.pump(tk::ms(500));
  EXPECT_EQ(opened, (std::vector<std::optional<QString>>{QStringLiteral("GLOBAL"), std::nullopt}));
}

// The toolbar's group starts where the bar's actions do: 20 from the edge on the full bar, the
// row inset on a compact mobile bar (16 below 400 wide), both less the bar's own 16.
TEST(DashboardPage, TheToolbarStartsAtTheBarsActionInset) {
  struct Case {
    double width;
    double start;
  } cases[] = {{900, 4}, {380, 0}, {500, 4}};
  for (const Case& c : cases) {
    for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
      sc::Container root;
      Tester t({c.width, 56});
      testing::HostOptions ho;
      ho.align = false;
      ho.brightness = b;
      t.pumpView(testing::host(mk<DashboardToolbar>(QStringLiteral("1.4.0")), &root, ho));
      t.pump(tk::ms(100));
      ASSERT_TRUE(t.exists(tk::test::byType<tessel::TonalButtonGroup>())) << c.width;
      EXPECT_NEAR(t.globalRect(tk::test::byType<tessel::TonalButtonGroup>()).left, c.start, 0.5) << c.width;
      EXPECT_TRUE(t.exists(tk::test::byText("v1.4.0"))) << c.width;
      testing::saveToGallery(t.renderToImage(), QStringLiteral("toolbar-%1-%2").arg(int(c.width)).arg(b == tessel::Brightness::dark ? "dark" : "light"));
      t.takeErrors();
    }
  }
}

// The check-in opens 800 ms after entry; the session is decided when the delay starts, so a page
// left before then does not offer it again until the next session.
TEST(DashboardPage, TheCheckinOpensAfter800MsAndIsDecidedOncePerSession) {
  auto ports = std::make_shared<DashboardEntryPorts>();
  ports->ensureRemoteConfig = [](sc::Container&) -> QCoro::Task<void> { co_return; };
  ports->checkIn = [](sc::Container&) -> QCoro::Task<QString> { co_return QStringLiteral("ok"); };
  ports->readPreference = [](sc::Container&, const QString&) -> std::optional<QString> { return std::nullopt; };
  ports->writePreference = [](sc::Container&, const QString&, const QString&) {};
  ports->noticeReadToday = [](sc::Container&, const QString&) { return false; };
  ports->markNoticeReadToday = [](sc::Container&, const QString&) {};
  RemoteConfig config;
  config.checkIn = 1;
  auto nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs(nav, {});
  std::vector<sc::Override> o = pageOverrides({W::currentOutbound, W::userSubscription, W::outboundMode});
  o.push_back(sc::overrideWithValue(dashboardEntryPortsProvider, DashboardEntryPortsPtr(ports)));
  o.push_back(sc::overrideWithValue(remoteConfigProvider, std::optional<RemoteConfig>(config)));
  o.push_back(sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)));
  sc::Container root(o);
  SubscribeInfo info;
  info.expiredAt = QDateTime::currentSecsSinceEpoch() + 86400;
  root.notifier(subscribeInfoProvider)->setValue(info);
  testing::HostOptions ho;
  ho.density.reset();
  ho.align = false;
  ho.navigatorKey = nav;
  {
    Tester t({900, 900});
    t.pumpView(testing::host(mk<DashboardView>(), &root, ho));
    t.pump(tk::ms(400));
    t.pumpView(mk<tk::SizedBox>(10, 10));  // left before the delay
    t.pump(tk::ms(800));
    EXPECT_TRUE(root.read(dashboardSessionChecksProvider).checkinChecked);
    EXPECT_FALSE(t.exists(tk::test::byText("Daily Check-in")));
  }
  {
    Tester t({900, 900});
    t.pumpView(testing::host(mk<DashboardView>(), &root, ho));
    t.pump(tk::ms(1300));
    EXPECT_FALSE(t.exists(tk::test::byText("Daily Check-in"))) << "offered again in the same session";
  }
  root.notifier(dashboardSessionChecksProvider)->setValue({});  // a new session
  Tester t({900, 900});
  t.pumpView(testing::host(mk<DashboardView>(), &root, ho));
  t.pump(tk::ms(700));
  EXPECT_FALSE(t.exists(tk::test::byText("Daily Check-in")));
  t.pump(tk::ms(200));
  t.pump(tk::ms(400));
  EXPECT_TRUE(t.exists(tk::test::byText("Daily Check-in")));
  EXPECT_TRUE(root.read(dashboardSessionChecksProvider).checkinChecked);
  testing::saveToGallery(t.renderToImage(), "page-checkin");
  t.takeErrors();
}

// The newest notice opens once per session on entry unless it was read today; closing it marks
// it read under the e-mail's key. A notice without a title is headed by the notice centre's name.
TEST(DashboardPage, TheNewestNoticeOpensOncePerSessionUnlessReadToday) {
  const QString today = localDateText(QDateTime::currentDateTime());
  const QString key = QStringLiteral("notice_popup_last_read_date_user@example.com");
  struct Case {
    const char* name;
    QList<Json> notices;
    std::optional<QString> stored;  // under the key
    std::optional<QString> title;   // the dialog's, none: no dialog
  };
  const Json maintenance{{"title", "Maintenance"}, {"content", "## Tonight\n\nDown for **an hour**"}};
  const Json untitled{{"content", "Plain words"}};
  const std::vector<Case> cases{
      {"newest first", {maintenance, untitled}, std::nullopt, QStringLiteral("Maintenance")},
      {"read yesterday", {maintenance}, QStringLiteral("2001-01-01"), QStringLiteral("Maintenance")},
      {"untitled", {untitled}, std::nullopt, currentAppLocalizations().noticeCenter()},
      {"read today", {maintenance}, today, std::nullopt},
      {"no notice", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The account client's mark, kept in a plain store of the test's own.
    QTemporaryDir dir;
    storage::Preferences store(dir.filePath("shared_preferences.json"));
    if (c.stored) store.setString(key, *c.stored);
    auto stored = [&store, &key] { return store.getString(key).value_or(QString()); };
    auto ports = std::make_shared<DashboardEntryPorts>();
    ports->ensureRemoteConfig = [](sc::Container&) -> QCoro::Task<void> { co_return; };
    ports->checkIn = [](sc::Container&) -> QCoro::Task<QString> { co_return QString(); };
    ports->noticeReadToday = [&store](sc::Container&, const QString& email) { return account::hasReadNoticePopupToday(&store, email); };
    ports->markNoticeReadToday = [&store](sc::Container&, const QString& email) { account::markNoticePopupReadToday(&store, email); };
    auto nav = tk::globalKey<tk::NavigatorState>("root");
    widgets::Dialogs dialogs(nav, {});
    std::vector<sc::Override> o = pageOverrides({W::currentOutbound, W::userSubscription, W::outboundMode});
    o.push_back(sc::overrideWithValue(dashboardEntryPortsProvider, DashboardEntryPortsPtr(ports)));
    o.push_back(sc::overrideWithValue(clientNoticesProvider, c.notices));
    o.push_back(sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)));
    sc::Container root(o);
    UserInfo user;
    user.email = QStringLiteral(" user@example.com ");
    root.notifier(userInfoProvider)->updateUserInfo(user);
    testing::HostOptions ho;
    ho.density.reset();
    ho.align = false;
    ho.navigatorKey = nav;
    {
      Tester t({900, 700});
      t.binding().enableSemantics(true);
      t.pumpView(testing::host(mk<DashboardView>(), &root, ho));
      t.pump(tk::ms(400));
      t.pump(tk::ms(400));
      EXPECT_TRUE(root.read(dashboardSessionChecksProvider).noticeChecked);
      EXPECT_EQ(t.exists(tk::test::byText(currentAppLocalizations().confirm())), bool(c.title));
      if (!c.title) {
        EXPECT_EQ(stored(), c.stored.value_or(QString())) << "nothing is marked read";
        continue;
      }
      EXPECT_TRUE(t.exists(tk::test::byText(*c.title)));
      testing::saveToGallery(t.renderToImage(), QStringLiteral("page-notice-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
      EXPECT_NE(stored(), today) << "marked read only when it closes";
      t.tap(tk::test::byText(currentAppLocalizations().confirm()));
      t.pump(tk::ms(400));
      t.pump(tk::ms(400));
      EXPECT_FALSE(t.exists(tk::test::byText(*c.title)));
      EXPECT_EQ(stored(), today);
      t.takeErrors();
    }
    // Entering the page again in the same session shows nothing, even when the mark is gone.
    store.remove(key);
    Tester again({900, 700});
    again.pumpView(testing::host(mk<DashboardView>(), &root, ho));
    again.pump(tk::ms(400));
    again.pump(tk::ms(400));
    EXPECT_FALSE(again.exists(tk::test::byText(currentAppLocalizations().confirm())));
    again.takeErrors();
  }
}

}  // namespace
}  // namespace ks::views

namespace ks::views {
namespace {

// Tab from nothing lands on the start button (ahead of the exit badge beside it) and goes on to
// the bar once past the cards, in the single column and in the grid.
TEST(DashboardPage, TabStartsAtTheStartButtonAndGoesOnToTheBar) {
  const QList<W> stored{W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::intranetIp};
  for (double width : {420.0, 1100.0}) {
    SCOPED_TRACE(width);
    tk::FocusManager::instance().setPrimaryFocus(nullptr);
    sc::Container root(pageOverrides(stored));
    Tester t({width, 800});
    pumpPage(t, root, QStringLiteral("tab-%1").arg(int(width)));
    const tk::Rect start = t.globalRect(tk::test::bySemanticsLabel("Start"));
    t.sendKey(Qt::Key_Tab);
    t.pump();
    tk::FocusNode* f = tk::FocusManager::instance().primaryFocus();
    ASSERT_TRUE(f);
    EXPECT_TRUE(start.contains(f->rect().center())) << "focus at " << f->rect().left << "," << f->rect().top;
    // Past the last card Tab reaches the bar instead of going round the cards.
    bool reachedBar = false;
    for (int i = 0; i < 40 && !reachedBar; ++i) {
      t.sendKey(Qt::Key_Tab);
      t.pump();
      f = tk::FocusManager::instance().primaryFocus();
      reachedBar = f && f->rect().bottom <= start.top && f->rect().height() > 0;
    }
    EXPECT_TRUE(reachedBar);
  }
}


// A reader meets every card as a group named by the heading it shows, and the outbound mode as a
// group of its own whose choices are checked, one of them, and never read as selected.
TEST(DashboardPage, EveryCardHasAHeadingAndTheModeIsAChoiceGroup) {
  const QList<W> stored{W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::serviceStatus,
                        W::intranetIp, W::memoryInfo, W::networkSpeed, W::connectionStats, W::profiles};
  for (double width : {420.0, 1100.0}) {
    SCOPED_TRACE(width);
    sc::Container root(pageOverrides(stored));
    Tester t({width, 1400});
    pumpPage(t, root, QStringLiteral("semantics-%1").arg(int(width)));
    t.dumpSemanticsTree();
    std::vector<QString> groups, headings, headed, choiceGroups;
    int checkedChoices = 0, choices = 0, selectedChoices = 0, selectedAnywhere = 0;
    std::function<void(tk::SemanticsNode*, QString)> walk = [&](tk::SemanticsNode* n, QString group) {
      const tk::SemanticsConfiguration& c = n->config;
      const bool isGroup = c.explicitChildNodes && !c.label.isEmpty() && !c.isButton && !c.isHeader && !c.scopesRoute;
      bool holdsChoices = false;
      for (auto& ch : n->children) holdsChoices = holdsChoices || (ch->config.inMutuallyExclusiveGroup && ch->config.isButton);
      if (holdsChoices) choiceGroups.push_back(c.label);
      else if (isGroup) groups.push_back(c.label), group = c.label;
      // The outbound card is named "Outbound mode" over its heading "Outbound".
      if (c.isHeader && !group.isEmpty() && (c.label.startsWith(group) || group.startsWith(c.label))) headings.push_back(group);
      if (c.isHeader && !group.isEmpty()) headed.push_back(group);
      if (c.inMutuallyExclusiveGroup && c.isButton) {
        ++choices;
        checkedChoices += c.isChecked.value_or(false);
        selectedChoices += c.isSelected;
      } else {
        selectedAnywhere += c.isSelected;
      }
      for (auto& ch : n->children) walk(ch.get(), group);
    };
    walk(t.binding().semantics()->root(), QString());
    ASSERT_GE(groups.size(), 6u) << t.dumpSemanticsTree().toStdString();
    // The subscription section is named "Subscription info" over the plan's title.
    for (const QString& g : groups) {
      const std::vector<QString>& of = g == QStringLiteral("Subscription info") ? headed : headings;
      EXPECT_NE(std::find(of.begin(), of.end(), g), of.end()) << "no heading in the card " << g.toStdString();
    }
    EXPECT_EQ(choiceGroups, std::vector<QString>{QStringLiteral("Outbound mode")});
    EXPECT_GE(choices, 2);
    EXPECT_EQ(selectedChoices, 1);
    EXPECT_EQ(checkedChoices, 0);
    EXPECT_EQ(selectedAnywhere, 0) << "a card reads as selected: only the mode's choice and the rail's shown page do";
  }
}

// The exit IP probe with a fixed, full-length address.
class FixedIpProbe final : public OutboundIpProbe {
 public:
  State build(sc::Ref) override {
    State st;
    ProbeEntry<IpInfo, RouteStamp> e;
    e.phase = ProbePhase::fresh;
    e.value = IpInfo{QStringLiteral("198.51.100.254"), QStringLiteral("NL")};
    st.entries.insert(QString(), e);
    return st;
  }

 protected:
  QCoro::Task<Answers> probe(QString, RouteState) override { co_return Answers{}; }
  void wireInputs(sc::Ref) override {}
};

using ks::testing::clippedTexts;

// At the window sizes users meet, in every language, a text that does not fit its room is cut
// with an ellipsis, never clipped or run out of its box: the exit address, plan, expiry and check
// texts, the toggle's caption, long tile and switch titles. English and Russian are also drawn
// dark and under glass.
TEST(DashboardPage, ATextThatDoesNotFitIsCutWithAnEllipsisInEveryLanguage) {
  const QList<W> stored{W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::networkSpeed,
                        W::serviceStatus, W::intranetIp, W::memoryInfo, W::overrideScriptsButton};
  const char* locales[] = {"en_US", "es_ES", "fr_FR", "ja_JP", "ko_KR", "ru_RU", "vi_VN", "zh_CN", "zh_TW"};
  const tk::Size sizes[] = {{360, 800}, {420, 900}, {800, 450}, {800, 700}, {880, 700}, {1100, 700}, {1500, 900}};
  for (const char* locale : locales) {
    const bool looks = QLatin1String(locale) == QLatin1String("en_US") || QLatin1String(locale) == QLatin1String("ru_RU");
    for (const tk::Size size : sizes) {
      for (const bool darkGlass : {false, true}) {
        if (darkGlass && !(looks && (size.width == 360 || size.width == 1100))) continue;
        SCOPED_TRACE(::testing::Message() << locale << " " << size.width << "x" << size.height << (darkGlass ? " dark glass" : ""));
        AppSettingProps settings;
        settings.dashboardWidgets = stored;
        sc::Container root({sc::overrideWithValue(appSettingProvider, settings),
                            sc::overrideWithValue(profilesProvider, QList<Profile>{Profile{}}),
                            sc::overrideWith(outboundIpProbeProvider, [] { return std::make_shared<FixedIpProbe>(); })});
        testing::HostOptions o;
        o.density.reset();
        o.align = false;
        o.locale = QLocale(locale);
        if (darkGlass) {
          o.brightness = tessel::Brightness::dark;
          o.glass = tessel::LiquidGlassQuality::standard;
        }
        Tester t(size);
        t.pumpView(testing::host(mk<DashboardView>(), &root, o));
        t.pump(tk::ms(600));
        const QStringList clipped = clippedTexts(t);
        testing::saveToGallery(t.renderToImage(), QStringLiteral("text-%1-%2x%3%4")
                                                      .arg(locale)
                                                      .arg(int(size.width))
                                                      .arg(int(size.height))
                                                      .arg(darkGlass ? "-dark-glass" : ""));
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(" | ").toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace ks::views

namespace ks::views {
namespace {

// Scrolled content passes under the floating bar: its scrim nearly hides it at the bar's top,
// and towards the bar's bottom edge the content shows through the fade, in the single column
// and in the editor.
TEST(DashboardPage, ScrolledContentPassesFadedUnderTheBar) {
  const QList<W> stored{W::currentOutbound, W::userSubscription, W::outboundMode, W::networkTakeover, W::intranetIp};
  struct Case {
    double width;
    bool editing;
    double left, width_;  // a band inside the bar, clear of its buttons and title
  };
  for (const Case& c : std::vector<Case>{{420, false, 80, 160}, {1280, true, 400, 700}}) {
    SCOPED_TRACE(c.width);
    sc::Container root(pageOverrides(stored));
    Tester t({c.width, 800});
    t.binding().enableSemantics(true);
    pumpPage(t, root, QStringLiteral("under-bar-%1").arg(int(c.width)));
    const tk::Color page = tk::Color::fromQt(t.renderToImage().pixelColor(int(c.left + c.width_ / 2), 4));
    if (c.editing) {
      t.tapAt(tooltipAt(t, "Edit dashboard"));
      t.pump(tk::ms(600));
    }
    const tk::Rect top = tk::Rect::fromLTWH(c.left, 0, c.width_, 4);
    const tk::Rect lower = tk::Rect::fromLTWH(c.left, 56, c.width_, 16);
    double leastLower = 1;
    for (int i = 0; i < 3; ++i) {
      t.scroll({c.width / 2, 400}, {0, 120});
      t.pump(tk::ms(300));
      const QImage img = t.renderToImage();
      testing::saveToGallery(img, QStringLiteral("under-bar-%1-scrolled-%2").arg(int(c.width)).arg(i));
      EXPECT_GT(tk::test::fractionMatching(img, top, page, 0.12), 0.99) << "the scrim does not cover the bar's top, step " << i;
      leastLower = std::min(leastLower, tk::test::fractionMatching(img, lower, page, 0.02));
    }
    EXPECT_LT(leastLower, 0.9) << "nothing scrolled under the bar's lower edge";
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

}  // namespace
}  // namespace ks::views
