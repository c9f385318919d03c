// The proxies page and its tab view: the app bar per presentation, the options menu writing one
// style field at a time, grid columns by width and layout, the empty state, global mode's GLOBAL
// group, and pictures of the page light and dark.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/support/gallery.h"
#include "tests/verdane/providers/state_db_support.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/proxies/cards/card.h"
#include "verdane/views/proxies/proxies_view.h"
#include "verdane/views/proxies/tab.h"

#include "../../ui/app_harness.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Checks the column count as a plain function, then the page itself on a test tree. Model groups
// and a style go into a container through the page rig, which mounts the page under the kit root
// and lets it settle; the tests then read the scaffold's data, the texts on screen, card positions
// or the providers the page writes to. The menu test mounts nothing and works on the container
// alone. The last test uses the column function again to find the card that starts the second row.
TEST(ProxiesTabColumns, ByWidthAndLayout) {
  // The rows pin the edges: the standard layout still has 2 columns at width 100 and goes from 2
  // to 3 between 532 and 533. At 282 the loose layout has one column fewer than the standard one
  // and the tight layout one more.
  struct Case {
    double width;
    ProxiesLayout layout;
    int columns;
  } cases[] = {
      {282, ProxiesLayout::standard, 2}, {282, ProxiesLayout::loose, 1}, {282, ProxiesLayout::tight, 3},
      {100, ProxiesLayout::standard, 2}, {532, ProxiesLayout::standard, 2}, {533, ProxiesLayout::standard, 3},
      {1033, ProxiesLayout::loose, 4},   {1033, ProxiesLayout::tight, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(proxiesTabColumns(c.layout, c.width), c.columns) << c.width << " " << int(c.layout);
}

// The first member becomes the selected one; with no members, value(0) gives an empty name instead
// of reading past the end. DIRECT and REJECT get types of their own, and other names count as
// Shadowsocks.
Group group(const QString& name, GroupType type, const QStringList& members) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  g.type = type;
  for (const auto& m : members) {
    Proxy p;
    p.name = m;
    p.type = m == "DIRECT" ? QStringLiteral("Direct") : m == "REJECT" ? QStringLiteral("Reject") : QStringLiteral("Shadowsocks");
    g.all << p;
  }
  g.now = members.value(0);
  return g;
}

// Member order matters for teardown: the subscriptions go first, then the tester with its tree,
// and after them the container both depend on.
struct PageRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  kstest::RecordingDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  std::vector<sc::Subscription> kept;

  explicit PageRig(QList<Group> groups, ProxiesStyleProps style = {}, Mode mode = Mode::rule, tk::Size size = {900, 640})
      : t(size) {
    Profile p = Profile::normal(1, QStringLiteral("p"));
    // The first group is the open one, so the order of the list passed in decides which cards a
    // test sees.
    if (!groups.isEmpty()) p.currentGroupName = groups.first().name;
    PatchClashConfig patch;
    patch.mode = mode;
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(currentProfileProvider, std::optional<Profile>(p)),
        sc::overrideWithValue(effectiveTestUrlProvider, QStringLiteral("http://t")),
        sc::overrideWithValue(ossTestUrlProvider, std::optional<QString>()),
        sc::overrideWithValue(patchClashConfigProvider, patch)});
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    // The subscriptions are kept for the rig's lifetime, so both providers already have a listener
    // when their values are set, before a page is mounted.
    kept.push_back(container->listen(groupsProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(proxiesStyleSettingProvider, [](const auto&, const auto&) {}));
    container->notifier(groupsProvider)->setValue(groups);
    // Set through the notifier and not as a fixed override, because the menu test writes the style
    // and reads it back.
    container->notifier(proxiesStyleSettingProvider)->setValue(style);
  }
  void show(tk::ViewPtr page, tessel::Brightness b = tessel::Brightness::light) {
    t.pumpView(tk::mk<tk::ProviderScope>(
        testing::kitRoot(page, nav, b, {}, [](tk::ViewPtr child) { return testing::viewScoped(std::move(child)); }),
        container.get()));
    settle();
  }
  // Work released by a checkpoint can ask for frames, and those frames can start more work, so the
  // pair runs several times. The count is fixed; no condition is awaited.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.loop().checkpoint();
      t.pumpAndSettle();
    }
  }
  // Looked up in the tree on each call, so a page has to be shown first.
  const ui::Scaffold& scaffold() { return static_cast<const ui::Scaffold&>(t.element(tk::test::byType<ui::Scaffold>())->view()); }
  QStringList actionTips() {
    QStringList out;
    // An action without a tooltip adds an empty string, so it still shows up in the comparison as
    // an extra entry.
    for (const auto& a : scaffold().actions) out << a.tooltip.value_or(QString());
    return out;
  }
};

TEST(ProxiesPage, TheAppBarFollowsThePresentation) {
  const auto& l = currentAppLocalizations();
  struct Case {
    ProxiesType type;
    QStringList tips;
    bool iconStyle;
  } cases[] = {{ProxiesType::tab, {l.delayTest(), l.renewSubscription(), l.scrollToSelected()}, false},
               {ProxiesType::list, {l.renewSubscription()}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    ProxiesStyleProps style;
    style.type = c.type;
    PageRig rig({group("Proxy", GroupType::Selector, {"hk", "jp"})}, style);
    rig.show(tk::mk<ProxiesView>());
    // Whole lists are compared, so a wrong order or an additional action fails too.
    EXPECT_EQ(rig.actionTips(), c.tips);
    QStringList labels;
    for (const auto& item : rig.scaffold().menuItems) labels << item->label;
    EXPECT_EQ(labels.contains(l.iconStyle()), c.iconStyle);
    EXPECT_EQ(rig.scaffold().title, l.proxies());
    EXPECT_EQ(rig.t.exists(tk::test::byType<ProxiesTabView>()), c.type == ProxiesType::tab);
  }
}

TEST(ProxiesPage, EachMenuChoiceWritesOneFieldAndTheToggleFlips) {
  PageRig rig({});
  sc::Container& c = *rig.container;
  const auto& l = currentAppLocalizations();
  // Builds the menu anew from the current style for each choice, so a tap never works from the
  // style of an earlier one. An empty choice taps the entry itself, as for the toggle; otherwise
  // the tap goes to the child with that label. The failure below is reached when nothing matched.
  auto choose = [&](const QString& entry, const QString& choice) {
    for (const auto& item : proxiesOptionsMenu(c, c.read(proxiesStyleSettingProvider)))
      if (item->label == entry) {
        if (choice.isEmpty()) return item->onTap();
        for (const auto& child : item->children)
          if (child->label == choice) return child->onTap();
      }
    ADD_FAILURE() << "no " << entry.toStdString() << " / " << choice.toStdString();
  };
  struct Case {
    QString entry, choice;
    std::function<void(ProxiesStyleProps&)> expect;
  } cases[] = {
      {l.style(), l.list(), [](ProxiesStyleProps& p) { p.type = ProxiesType::list; }},
      {l.sort(), l.delay(), [](ProxiesStyleProps& p) { p.sortType = ProxiesSortType::delay; }},
      {l.layout(), l.tight(), [](ProxiesStyleProps& p) { p.layout = ProxiesLayout::tight; }},
      {l.size(), l.compact(), [](ProxiesStyleProps& p) { p.cardType = ProxyCardType::compact; }},
      {l.iconStyle(), l.iconStylePlain(), [](ProxiesStyleProps& p) { p.iconStyle = ProxiesIconStyle::plain; }},
      {l.hideTimeoutProxies(), QString(), [](ProxiesStyleProps& p) { p.hideTimeoutProxies = true; }},
  };
  // The expectation starts from the style as it is now, so choices add up from row to row: after
  // the second row the style is list and sorted by delay. Comparing the whole style catches a
  // choice that resets or changes another field.
  for (const Case& k : cases) {
    ProxiesStyleProps expected = c.read(proxiesStyleSettingProvider);
    k.expect(expected);
    choose(k.entry, k.choice);
    EXPECT_EQ(c.read(proxiesStyleSettingProvider), expected) << k.entry.toStdString();
  }
  // The menu marks the current choices; the toggle sits in a section of its own.
  const auto menu = proxiesOptionsMenu(c, c.read(proxiesStyleSettingProvider));
  EXPECT_TRUE(menu.back()->section.has_value());
  // The last row of the table switched the toggle on; the second tap below must switch it off
  // again.
  EXPECT_EQ(menu.back()->checked, std::optional<bool>(true));
  choose(l.hideTimeoutProxies(), QString());
  EXPECT_FALSE(c.read(proxiesStyleSettingProvider).hideTimeoutProxies);
}

// Opened from the dashboard on a group, the page starts without the search it had, and puts the
// search back when it is left.
TEST(ProxiesPage, OpenedOnAGroupItSetsTheSearchAsideUntilItIsLeft) {
  PageRig rig({group("Proxy", GroupType::Selector, {"hk", "jp"}), group("Auto", GroupType::URLTest, {"hk"})});
  sc::Container& c = *rig.container;
  // The proxies page of the shell holds the search while the pushed page is open.
  rig.kept.push_back(c.listen(queryProvider(QueryTag::proxies), [](const auto&, const auto&) {}));
  c.notifier(queryProvider(QueryTag::proxies))->setValue(QStringLiteral("jp"));
  rig.show(tk::mk<ProxiesView>(QStringLiteral("Proxy")));
  EXPECT_EQ(c.read(queryProvider(QueryTag::proxies)), QString());
  // "hk" does not match the search "jp", so the card shows that the page is really working without
  // it.
  EXPECT_TRUE(rig.t.exists(tk::test::byText("hk")));
  // Replacing the tree unmounts the page, which is when the search has to come back.
  rig.t.pumpView(tk::mk<tk::SizedBox>(10, 10));  // the page is left
  rig.settle();
  EXPECT_EQ(c.read(queryProvider(QueryTag::proxies)), QStringLiteral("jp"));
  // Errors the tester collected become failures here, so a restore that throws during the unmount
  // does not go unnoticed.
  for (auto& e : rig.t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
}

TEST(ProxiesTab, EmptyGlobalModeAndColumnsOnScreen) {
  // No groups: the empty status names the proxies.
  {
    PageRig rig({});
    rig.show(tk::mk<ProxiesView>());
    const auto& l = currentAppLocalizations();
    EXPECT_TRUE(rig.t.exists(tk::test::byText(l.nullTip(l.proxies()))));
    rig.t.renderToImage().save(kstest::galleryFolder("proxies/page") + "/empty.png");
  }
  // GLOBAL comes first and is therefore the open group in both modes.
  const QList<Group> groups{group("GLOBAL", GroupType::Selector, {"DIRECT", "REJECT", "hk", "jp", "sg", "us"}),
                            group("Auto", GroupType::URLTest, {"hk", "jp"})};
  struct Case {
    Mode mode;
    bool direct;
  } cases[] = {{Mode::global, false}, {Mode::rule, true}};
  // Global mode leaves out the DIRECT and REJECT cards, rule mode shows them. The check for "hk"
  // proves that the group is on screen, so their absence does not come from an empty page.
  for (const Case& c : cases) {
    PageRig rig(groups, {}, c.mode);
    rig.show(tk::mk<ProxiesView>());
    EXPECT_EQ(rig.t.exists(tk::test::byText("DIRECT")), c.direct) << int(c.mode);
    EXPECT_EQ(rig.t.exists(tk::test::byText("REJECT")), c.direct) << int(c.mode);
    EXPECT_TRUE(rig.t.exists(tk::test::byText("hk")));
  }
  // Cards fill the columns the width gives, 8 apart.
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    PageRig rig(groups, {}, Mode::rule);
    rig.show(tk::mk<ProxiesView>(), b);
    auto cards = rig.t.elements(tk::test::byType<ProxyCard>());
    ASSERT_GE(cards.size(), 4u);
    // Finds a card by identity, since a search by type matches every card on screen.
    auto rectOf = [&](tk::Element* e) { return rig.t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })); };
    const tk::Rect a = rectOf(cards[0]), second = rectOf(cards[1]);
    EXPECT_NEAR(second.left - a.right, 8, 0.5);
    EXPECT_NEAR(a.top, second.top, 0.5);
    // Cards run row by row, so with n columns the card at index n is the first of the second row.
    // Its top lies one card height plus the gap of 8 below the first card's top. The rig's default
    // style must give the same count as the standard layout used here.
    const int columns = proxiesTabColumns(ProxiesLayout::standard, 900);
    EXPECT_NEAR(rectOf(cards[size_t(columns)]).top - a.top, a.height() + 8, 0.5) << "the next row";
    rig.t.renderToImage().save(kstest::galleryFolder("proxies/page") +
                               (b == tessel::Brightness::dark ? "/tabs_dark.png" : "/tabs_light.png"));
  }
}

}  // namespace
}  // namespace ks::views
