// The proxy groups card of the retired card kind and its mobile summary: the empty states by the
// core's status, the tiles with their picks, the time-out chip following the delays, the icon
// stack, and the ways to the proxies page; every state pictured light and dark, with glass and
// without.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme/theme.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/views/dashboard/widgets/proxy_groups.h"
#include "verdane/widgets/target_icon.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::byText;
using tk::test::Tester;

const QString kTestUrl = QStringLiteral("http://t.example/generate_204");

// A core group of `name` whose pick in force is `now` (none: no pick).
Group coreGroup(const QString& name, std::optional<QString> now) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  g.now = now;
  g.testUrl = kTestUrl;
  for (const char* p : {"hk", "jp", "us"}) {
    Proxy proxy;
    proxy.name = QString::fromLatin1(p);
    g.all.append(proxy);
  }
  return g;
}

QList<Group> groupsOf(int n) {
  static const char* names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta"};
  QList<Group> out;
  for (int i = 0; i < n; ++i) out.append(coreGroup(QString::fromLatin1(names[i]), i == 2 ? std::nullopt : std::optional<QString>("hk")));
  return out;
}

// The shown groups stripped of their picks, as the visible groups are.
GroupsState shownOf(const QList<Group>& groups) {
  GroupsState s;
  for (Group g : groups) {
    g.now.reset();
    s.value.append(g);
  }
  return s;
}

struct Opened {
  std::vector<std::optional<QString>> groups;
};

std::vector<sc::Override> overridesOf(const QList<Group>& groups, CoreStatus core, Opened* opened = nullptr) {
  std::vector<sc::Override> o{sc::overrideWithValue(groupsProvider, groups),
                              sc::overrideWithValue(visibleGroupsStateProvider, shownOf(groups)),
                              sc::overrideWithValue(coreStatusProvider, core),
                              sc::overrideWithValue(currentProfileProvider, std::optional<Profile>()),
                              sc::overrideWithValue(ossTestUrlProvider, std::optional<QString>())};
  if (opened) {
    auto pages = std::make_shared<DashboardPages>();
    pages->proxies = [opened](std::optional<QString> group) -> tk::ViewPtr {
      opened->groups.push_back(group);
      return mk<tk::SizedBox>(10, 10);
    };
    o.push_back(sc::overrideWithValue(dashboardPagesProvider, DashboardPagesPtr(pages)));
  }
  return o;
}

void setDelays(sc::Container& root, const std::vector<std::pair<const char*, int64_t>>& delays) {
  QList<core::Delay> list;
  for (const auto& [name, ms] : delays) list.append(core::Delay{QString::fromLatin1(name), kTestUrl, ms});
  root.notifier(delayDataSourceProvider)->setDelays(list);
}

// The first semantics node labelled `label`, or with `label` as its tooltip when `tooltip` is set.
tk::SemanticsNode* nodeOf(Tester& t, const QString& label, bool tooltip = false) {
  std::function<tk::SemanticsNode*(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) -> tk::SemanticsNode* {
    if (!n) return nullptr;
    if ((tooltip ? n->config.tooltip : n->config.label) == label) return n;
    for (auto& k : n->children)
      if (auto* f = find(k.get())) return f;
    return nullptr;
  };
  return find(t.binding().semantics()->root());
}

const double kInset = 16;  // the card's place in the window

TEST(ProxyGroupsCard, ColumnsAndStackWidths) {
  EXPECT_EQ(proxyGroupsColumns(360, 1, 8), 2);  // 360 >= 172 x 2 + 8
  EXPECT_EQ(proxyGroupsColumns(351, 1, 8), 1);
  EXPECT_EQ(proxyGroupsColumns(352, 1, 8), 2);
  EXPECT_EQ(proxyGroupsColumns(420, 1.2, 8), 1);  // 420.8 needed at scale 1.2
  EXPECT_DOUBLE_EQ(proxyGroupsStackWidth(7, 40), 168);  // four icons and "+3": 5 x 40 - 4 x 8
  EXPECT_DOUBLE_EQ(proxyGroupsStackWidth(4, 40), 136);  // four icons, no extra square
  EXPECT_DOUBLE_EQ(proxyGroupsStackWidth(5, 34), 5 * 34 - 4 * 8);
  EXPECT_DOUBLE_EQ(proxyGroupsStackWidth(1, 40), 40);
  EXPECT_DOUBLE_EQ(proxyGroupsStackWidth(0, 40), 0);
}

// Every state of the card and its summary, in both brightnesses, with glass off and on: the texts
// each state shows and hides, nothing cut, nothing reported.
TEST(ProxyGroupsCard, EveryStateShowsItsTextsInEveryLook) {
  struct Case {
    const char* name;
    int groups;
    CoreStatus core;
    DashboardDensity density;
    bool summary;  // the summary built directly, on a density that is not mobile
    std::vector<std::pair<const char*, int64_t>> delays;
    QStringList shown, hidden;
    double width, height;
    double scale = 1;
  };
  const std::vector<Case> cases{
      {"empty", 0, CoreStatus::connected, DashboardDensity::standard, false, {},
       {"No Proxy group yet"}, {"Core is not running", "Groups show up here once the core starts", "0"}, 400, 240},
      {"stopped", 0, CoreStatus::disconnected, DashboardDensity::standard, false, {},
       {"Core is not running", "Groups show up here once the core starts"}, {"No Proxy group yet"}, 400, 240},
      {"loading", 0, CoreStatus::connecting, DashboardDensity::compact, false, {},
       {"Core is not running", "Groups show up here once the core starts"}, {}, 360, 200},
      {"groups", 3, CoreStatus::connected, DashboardDensity::standard, false, {},
       {"Alpha", "Beta", "Gamma", "—", "3"}, {"timed out"}, 400, 240},
      {"selected", 2, CoreStatus::connected, DashboardDensity::compact, false, {{"hk", 120}},
       {"Alpha", "Beta", "hk", "2"}, {"—", "timed out"}, 360, 200},
      {"timeout", 3, CoreStatus::connected, DashboardDensity::standard, false, {{"hk", -1}},
       {"2 timed out", "3"}, {}, 400, 240},
      {"many", 7, CoreStatus::connected, DashboardDensity::standard, false, {},
       {"Alpha", "Delta", "7"}, {}, 400, 240},
      {"mobile", 7, CoreStatus::connected, DashboardDensity::mobile, false, {},
       {"7", " groups", "+3"}, {"Alpha"}, 400, -1},
      {"mobile-four", 4, CoreStatus::connected, DashboardDensity::mobile, false, {{"hk", -2}},
       {"4", "3 timed out"}, {"+0"}, 400, -1},
      {"mobile-empty", 0, CoreStatus::disconnected, DashboardDensity::mobile, false, {},
       {"Core is not running", "Groups show up here once the core starts"}, {"0"}, 400, -1},
      {"summary", 6, CoreStatus::connected, DashboardDensity::compact, true, {}, {"6", " groups", "+2"}, {}, 300, 170},
      {"summary-empty", 0, CoreStatus::connected, DashboardDensity::standard, true, {}, {"No Proxy group yet"}, {}, 300, 170},
      {"large-text", 3, CoreStatus::connected, DashboardDensity::standard, false, {{"hk", -1}}, {"Alpha", "2 timed out"}, {}, 440, 260, 1.3},
      {"large-text-mobile", 7, CoreStatus::connected, DashboardDensity::mobile, false, {}, {"7", "+3"}, {}, 400, -1, 1.3},
  };
  for (const Case& c : cases) {
    for (const auto brightness : {tessel::Brightness::light, tessel::Brightness::dark}) {
      for (const bool glass : {false, true}) {
        const QString name = QStringLiteral("proxy-groups-%1-%2%3")
                                 .arg(QString::fromLatin1(c.name), brightness == tessel::Brightness::dark ? "dark" : "light",
                                      glass ? "-glass" : "");
        SCOPED_TRACE(name.toStdString());
        sc::Container root(overridesOf(groupsOf(c.groups), c.core));
        setDelays(root, c.delays);
        testing::HostOptions o;
        o.density = c.density;
        o.scale = c.scale;
        o.brightness = brightness;
        if (glass) o.glass = tessel::LiquidGlassQuality::standard;
        tk::ViewPtr card = c.summary ? tk::ViewPtr(mk<ProxyGroupsSummaryCard>()) : tk::ViewPtr(mk<ProxyGroupsCard>());
        Tester t({c.width + 2 * kInset, 300});
        t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(c.width, c.height, card)), &root, o));
        t.pump(tk::ms(300));
        testing::saveToGallery(t.renderToImage(), name);
        for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
        for (const QString& s : c.shown) EXPECT_TRUE(t.exists(byText(s))) << s.toStdString();
        for (const QString& s : c.hidden) EXPECT_FALSE(t.exists(byText(s))) << s.toStdString();
        EXPECT_EQ(ks::testing::cutTexts(t), QStringList{});
      }
    }
  }
}

// The tiles start where the connection table's rows would, one per group in two columns when
// the width holds them, each a square icon on the inset fill; a grid taller than the card fades.
TEST(ProxyGroupsCard, TilesLineUpInColumnsAndFadeWhenTheyOverflow) {
  struct Case {
    int groups;
    double width;
    int columns;
    bool fades;
  } cases[] = {{3, 360 + 40, 2, false}, {3, 351 + 40, 1, true}, {7, 400, 2, true}, {2, 400, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.groups << " groups at " << c.width);
    sc::Container root(overridesOf(groupsOf(c.groups), CoreStatus::connected));
    Tester t({c.width + 2 * kInset, 300});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(c.width, 240, mk<ProxyGroupsCard>())), &root));
    t.pump(tk::ms(300));
    const QImage img = t.renderToImage();
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    tk::SemanticsNode* alpha = nodeOf(t, "Alpha");
    tk::SemanticsNode* beta = nodeOf(t, "Beta");
    ASSERT_TRUE(alpha && beta);
    // Standard: 32 - 36 / 2 + 36 + 12 = 62 below the card's top; 60 high.
    EXPECT_NEAR(alpha->rect.top, kInset + 62, 0.5);
    EXPECT_NEAR(alpha->rect.height(), 60, 0.5);
    EXPECT_NEAR(alpha->rect.left, kInset + 20, 0.5);
    if (c.columns == 2) {
      EXPECT_NEAR(beta->rect.top, alpha->rect.top, 0.5);
      EXPECT_NEAR(beta->rect.left - alpha->rect.right, 8, 0.5);
    } else {
      EXPECT_NEAR(beta->rect.top - alpha->rect.bottom, 8, 0.5);
      EXPECT_NEAR(alpha->rect.width(), c.width - 40, 0.5);
    }
    EXPECT_EQ(t.exists(tk::test::byType<DashboardFadeOut>()), c.fades);
    // The icon: 40 x 40, 10 in from the tile's start, centred, on the inset fill.
    const auto dc = DashboardColors::fromScheme(*testing::pinnedTheme(tessel::Brightness::light)->colorScheme());
    const tk::Rect icon = tk::Rect::fromLTWH(alpha->rect.left + 10, alpha->rect.top + 10, 40, 40);
    EXPECT_GT(tk::test::fractionMatching(img, icon.deflate(4), dc.inset, 0.02), 0.5);
    EXPECT_EQ(tk::test::fractionMatching(img, tk::Rect::fromLTWH(icon.left, icon.bottom + 3, 40, 4), dc.inset, 0.02), 0);
  }
}

// A group's own icon fills 70 % of its square, 15 % in from every edge, on the inset fill; in the
// summary's stack the squares are ringed in the card's colour outside their edge.
TEST(ProxyGroupsCard, AnIconFillsSeventyPercentOfItsSquare) {
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>"
                         "<rect width='24' height='24' fill='#1E88E5'/></svg>";
  const tk::Color blue = tk::Color::fromARGB32(0xFF1E88E5);
  QTemporaryDir dir;
  widgets::IconFileCache::Options files;
  files.folder = dir.path();
  widgets::TargetIcons icons(files);
  QList<Group> groups = groupsOf(5);
  for (Group& g : groups) g.icon = QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
  const auto dc = DashboardColors::fromScheme(*testing::pinnedTheme(tessel::Brightness::light)->colorScheme());
  for (const bool mobile : {false, true}) {
    SCOPED_TRACE(mobile ? "stack" : "tile");
    std::vector<sc::Override> o = overridesOf(groups, CoreStatus::connected);
    o.push_back(sc::overrideWithValue(widgets::targetIconsProvider, &icons));
    sc::Container root(o);
    testing::HostOptions h;
    h.density = mobile ? DashboardDensity::mobile : DashboardDensity::standard;
    Tester t({432, 300});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(400, mobile ? -1 : 240, mk<ProxyGroupsCard>())), &root, h));
    t.pump(tk::ms(300));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, mobile ? "proxy-groups-icons-stack" : "proxy-groups-icons-tile");
    tk::Rect square;
    if (!mobile) {
      tk::SemanticsNode* alpha = nodeOf(t, "Alpha");
      ASSERT_TRUE(alpha);
      square = tk::Rect::fromLTWH(alpha->rect.left + 10, alpha->rect.top + 10, 40, 40);
    } else {
      // The last icon of the stack, just before the "+1" square at the row's end.
      const double contentRight = kInset + 400 - 22;
      const tk::Rect plus = t.globalRect(byText("+1"));
      square = tk::Rect::fromLTWH(contentRight - 40 - 32, plus.center().dy - 20, 40, 40);
    }
    // In the stack the next square and its ring cover this one's last 11.
    const tk::Rect inner = tk::Rect::fromLTWH(square.left + 6, square.top + 6, mobile ? 22 : 28, 28);
    EXPECT_GT(tk::test::fractionMatching(img, inner.deflate(1), blue, 0.05), 0.95);
    // The 6 between the picture and the edge: the inset fill, none of the picture.
    const tk::Rect margin = tk::Rect::fromLTWH(square.left + 1, square.top + 12, 4, 16);
    EXPECT_EQ(tk::test::fractionMatching(img, margin, blue, 0.05), 0);
    EXPECT_GT(tk::test::fractionMatching(img, margin, dc.inset, 0.03), 0.8);
    if (mobile) {
      // The ring over the icon before it: the card's colour just left of this square's edge.
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(square.left - 2.5, square.top + 12, 1.5, 16), dc.card, 0.03), 0.8);
    }
  }
}

// The chip counts the groups whose pick failed its last test, and follows new results.
TEST(ProxyGroupsCard, TheTimeoutChipFollowsTheDelays) {
  QList<Group> groups = groupsOf(3);
  groups[1].now = QStringLiteral("jp");
  sc::Container root(overridesOf(groups, CoreStatus::connected));
  Tester t({432, 272});
  t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(400, 240, mk<ProxyGroupsCard>())), &root));
  t.pump(tk::ms(100));
  EXPECT_FALSE(t.exists(byText("timed out", true)));
  setDelays(root, {{"hk", -1}});
  t.pump(tk::ms(100));
  EXPECT_TRUE(t.exists(byText("1 timed out")));  // Alpha; Beta picks jp, Gamma has no pick
  setDelays(root, {{"jp", -2}});
  t.pump(tk::ms(100));
  EXPECT_TRUE(t.exists(byText("2 timed out")));
  const auto dc = DashboardColors::fromScheme(*testing::pinnedTheme(tessel::Brightness::light)->colorScheme());
  EXPECT_GT(tk::test::fractionMatching(t.renderToImage(), t.globalRect(byText("2 timed out")).inflate(4), dc.warnContainer, 0.05), 0.2);
  setDelays(root, {{"hk", 80}, {"jp", 95}});
  t.pump(tk::ms(100));
  EXPECT_FALSE(t.exists(byText("timed out", true)));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

// A tile opens the proxies page on its group, the header's button and the pressed summary
// without one; without groups the button is disabled and the summary does not press.
TEST(ProxyGroupsCard, TheWaysToTheProxiesPage) {
  for (const int n : {3, 0}) {
    SCOPED_TRACE(n);
    Opened opened;
    sc::Container root(overridesOf(groupsOf(n), CoreStatus::connected, &opened));
    auto nav = tk::globalKey<tk::NavigatorState>("root");
    testing::HostOptions wide;
    wide.navigatorKey = nav;
    Tester t({432, 272});
    t.binding().enableSemantics(true);
    t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(400, 240, mk<ProxyGroupsCard>())), &root, wide));
    t.pump(tk::ms(300));
    if (n > 0) {
      tk::SemanticsNode* beta = nodeOf(t, "Beta");
      ASSERT_TRUE(beta);
      // The tile is a button that reads the name and the pick, not the monogram.
      ASSERT_EQ(beta->children.size(), 1u);
      const tk::SemanticsNode& press = *beta->children.front();
      EXPECT_TRUE(press.config.isButton);
      QStringList read;
      for (auto& k : press.children) read << k->config.label;
      EXPECT_EQ(read, (QStringList{"Beta", "hk"})) << t.dumpSemanticsTree().toStdString();
      t.tapAt(beta->rect.center());
      t.pump(tk::ms(300));
      ASSERT_TRUE(nav->currentState());
      nav->currentState()->pop();
      t.pumpAndSettle();
    }
    // The card's own node is labelled too: the button is the one with the tooltip.
    tk::SemanticsNode* button = nodeOf(t, "Proxy group", true);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->config.isEnabled, std::optional<bool>(n > 0));
    t.tapAt(button->rect.center());
    t.pump(tk::ms(300));
    if (n > 0) {
      EXPECT_EQ(opened.groups, (std::vector<std::optional<QString>>{QStringLiteral("Beta"), std::nullopt}));
    } else {
      EXPECT_TRUE(opened.groups.empty());
    }

    // The summary on the mobile density presses as a whole, only with groups.
    Opened summaryOpened;
    sc::Container mobileRoot(overridesOf(groupsOf(n), CoreStatus::connected, &summaryOpened));
    testing::HostOptions o;
    o.density = DashboardDensity::mobile;
    Tester m({432, 300});
    m.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(400, -1, mk<ProxyGroupsCard>())), &mobileRoot, o));
    m.pump(tk::ms(300));
    EXPECT_TRUE(m.exists(tk::test::byType<ProxyGroupsSummaryCard>()));
    m.tapAt({kInset + 100, kInset + 20});
    m.pump(tk::ms(300));
    EXPECT_EQ(summaryOpened.groups.size(), size_t(n > 0 ? 1 : 0));
    for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
    for (auto& e : m.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  }
}

// The summary's stack: seven groups show four icons and "+3" at the row's end, the square
// 40 wide and ringed in the card's colour; the stack is 168 wide.
TEST(ProxyGroupsSummaryCard, TheStackEndsAtTheRowWithTheExtraSquare) {
  sc::Container root(overridesOf(groupsOf(7), CoreStatus::connected));
  testing::HostOptions o;
  o.density = DashboardDensity::mobile;
  Tester t({432, 300});
  t.pumpView(testing::host(mk<tk::Padding>(tk::EdgeInsets::all(kInset), mk<tk::SizedBox>(400, -1, mk<ProxyGroupsCard>())), &root, o));
  t.pump(tk::ms(300));
  for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
  const QImage img = t.renderToImage();
  const double contentRight = kInset + 400 - 22;  // the mobile card padding
  const tk::Rect plus = t.globalRect(byText("+3"));
  EXPECT_NEAR(plus.center().dx, contentRight - 20, 1);
  const auto dc = DashboardColors::fromScheme(*testing::pinnedTheme(tessel::Brightness::light)->colorScheme());
  // The extra square on the block fill; the first icon begins 168 before the row's end.
  const tk::Rect square = tk::Rect::fromLTWH(contentRight - 40, plus.center().dy - 20, 40, 40);
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(square.left + 6, square.top + 3, 28, 6), dc.block, 0.02), 0.6);
  const tk::Rect first = tk::Rect::fromLTWH(contentRight - 168, square.top, 20, 40);
  EXPECT_GT(tk::test::fractionMatching(img, first.deflate(6), dc.inset, 0.02), 0.6);
  EXPECT_EQ(tk::test::fractionMatching(img, tk::Rect::fromLTWH(contentRight - 168 - 12, square.top + 10, 6, 20), dc.inset, 0.02), 0);
}

}  // namespace
}  // namespace ks::views
