// The page frame: which bar actions stay and which fold into the overflow menu, the back button
// of pushed pages, and the bar's picture.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/sortable.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/ui/scaffold.h"

#include "app_harness.h"

#include <gtest/gtest.h>

namespace ks::ui {
namespace {
using tessel::IconButtonData;
using tk::test::byText;
using tk::test::Tester;

// Every action gets the same glyph, so the tests tell buttons apart by tooltip alone. The callback
// does nothing but is set, which makes this an ordinary action that can be pressed; the submenu
// test clears it to get one that has nothing but a menu.
IconButtonData action(const char* name) {
  IconButtonData d;
  d.glyph = moreGlyph();
  d.tooltip = QString(name);
  d.onPressed = [] {};
  return d;
}

// n must lie between 0 and 5, because names holds five entries and the loop indexes it without a
// check. actions(3) gives a, b, c, and actions(0) gives an empty list.
std::vector<IconButtonData> actions(int n) {
  static const char* names[] = {"a", "b", "c", "d", "e"};
  std::vector<IconButtonData> out;
  for (int i = 0; i < n; ++i) out.push_back(action(names[i]));
  return out;
}

// An action without a tooltip still adds an empty string, so the result keeps the length and the
// order of its input and a missing name shows up in a comparison.
QStringList tooltips(const std::vector<IconButtonData>& v) {
  QStringList out;
  for (const auto& d : v) out << d.tooltip.value_or("");
  return out;
}

// Reads the top level of the menu and does not descend into children, so a test about submenus has
// to look at children itself.
QStringList labels(const std::vector<tessel::PopupMenuItemPtr>& v) {
  QStringList out;
  for (const auto& i : v) out << i->label;
  return out;
}

// The overflow button takes one of the three slots itself. Four actions therefore keep a and b,
// not three, and search with three actions keeps a alone: search, a, overflow. A page menu forces
// the overflow button even when the actions would fit, which is why three actions and a menu fold
// c, placed ahead of the menu's own m.
TEST(ScaffoldFold, TheBarKeepsWhatFitsItsThreeSlots) {
  auto entry = std::make_shared<tessel::PopupMenuItem>();
  entry->label = "m";
  const std::vector<tessel::PopupMenuItemPtr> menu{entry};
  struct Case {
    const char* name;
    bool search;
    int actions;
    bool confirmation;
    bool menu;
    QStringList kept, folded;
  } cases[] = {
      {"three actions", false, 3, false, false, {"a", "b", "c"}, {}},
      {"four actions", false, 4, false, false, {"a", "b"}, {"c", "d"}},
      {"search and two", true, 2, false, false, {"a", "b"}, {}},
      {"search and three", true, 3, false, false, {"a"}, {"b", "c"}},
      {"confirmation and search", true, 2, true, false, {"ok"}, {"a", "b"}},
      {"two and a menu", false, 2, false, true, {"a", "b"}, {"m"}},
      {"three and a menu", false, 3, false, true, {"a", "b"}, {"c", "m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays empty unless the case asks for a confirmation. When set it is kept ahead of the plain
    // actions: search, ok and the overflow button fill the bar, so both a and b fold.
    std::optional<IconButtonData> confirm;
    if (c.confirmation) confirm = action("ok");
    // The 0 is the number of slots already reserved and the nullopt after it is the primary
    // action; the next test is the one that varies these two.
    const FoldedActions f = foldBarActions(c.search, actions(c.actions), 0, std::nullopt, confirm,
                                           c.menu ? menu : std::vector<tessel::PopupMenuItemPtr>{});
    EXPECT_EQ(tooltips(f.kept), c.kept);
    EXPECT_EQ(labels(f.menu), c.folded);
  }
}

TEST(ScaffoldFold, ThePrimaryActionComesFirstAndReservedSlotsCount) {
  // One reserved slot, p and the overflow button make three, so neither plain action finds room.
  // Without the reserved slot there would be room for one more button beside p.
  const FoldedActions f = foldBarActions(false, actions(2), 1, action("p"), std::nullopt);
  EXPECT_EQ(tooltips(f.kept), QStringList({"p"}));
  EXPECT_EQ(labels(f.menu), QStringList({"a", "b"}));
}

// A folded action that opens a menu becomes an entry with that menu's entries as its submenu;
// while it loads it has none.
TEST(ScaffoldFold, AFoldedMenuActionKeepsItsMenuAsASubmenu) {
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading);
    // With the search button in the bar, three actions leave room for a alone, so b and c fold.
    // The menu is put on index 2, which is c, so that b can serve as the plain entry to compare
    // with.
    std::vector<IconButtonData> list = actions(3);
    auto sub = std::make_shared<tessel::PopupMenuItem>();
    sub->label = "Only errors";
    // Clearing the callback leaves the menu as the one thing this action can do.
    list[2].onPressed = {};
    list[2].isLoading = loading;
    list[2].menuItems = [sub](tk::BuildContext&) -> tk::Views { return {tk::mk<tessel::PopupMenu>(std::vector<tessel::PopupMenuItemPtr>{sub})}; };
    // Counts how often folding asks for an action's entries. The callback must run once for c when
    // it is ready, must not run while c is loading, and must not run for the plain b in either
    // case.
    int asked = 0;
    const FoldedActions f = foldBarActions(true, list, 0, std::nullopt, std::nullopt, {}, [&](const IconButtonData& a) {
      ++asked;
      return std::vector<tessel::PopupMenuItemPtr>{sub};
    });
    // This has to be an ASSERT: the lines after it index menu[0] and menu[1], which would read
    // past the end if fewer entries had folded.
    ASSERT_EQ(labels(f.menu), QStringList({"b", "c"}));
    EXPECT_TRUE(f.menu[0]->children.empty());
    EXPECT_EQ(f.menu[1]->children.size(), loading ? 0u : 1u);
    EXPECT_EQ(asked, loading ? 0 : 1);
  }
}

using testing::Framed;

// Four is the smallest number of plain actions that overflows the bar: a and b stay, c and d go
// behind the overflow button.
std::shared_ptr<Scaffold> fourActionPage() {
  auto page = baseScaffold("Profiles", tk::SizedBox::expand());
  page->actions = actions(4);
  return page;
}

// The first two shown buttons share one pill; the search button, when there is one, comes first.
TEST(ScaffoldBar, SeparatedByPutsTheSeparatorOnlyBetweenNeighbours) {
  struct Case {
    std::vector<int> items, out;
  };
  // The separator is 0, a value none of the inputs contain, so its places can be read off the
  // output. Empty and single lists come back unchanged, and three items get two separators, with
  // none at either end.
  const Case cases[] = {{{}, {}}, {{1}, {1}}, {{1, 2, 3}, {1, 0, 2, 0, 3}}};
  for (const Case& c : cases) EXPECT_EQ(separatedBy(c.items, 0), c.out) << c.items.size();
}

TEST(ScaffoldBar, TheFirstTwoShownButtonsAreOneGroup) {
  struct Case {
    int actions;
    bool searchable;
    QStringList grouped;  // the group's buttons; none: no group
    int buttons;          // every bar button with a tooltip
  };
  // The last number counts the overflow button too. Four actions show a, b and overflow, and three
  // actions with search show Search, a and overflow, so both come to 3. A single button forms no
  // group, whether it is an action or the search.
  const std::vector<Case> cases = {
      {1, false, {}, 1},
      {2, false, {"a", "b"}, 2},
      {3, false, {"a", "b"}, 3},
      {4, false, {"a", "b"}, 3},  // the overflow button stands alone
      {0, true, {}, 1},
      {1, true, {"Search", "a"}, 2},
      {3, true, {"Search", "a"}, 3},
  };
  for (const Case& c : cases) {
    auto page = baseScaffold("Profiles", tk::SizedBox::expand());
    page->actions = actions(c.actions);
    // Setting a search state is what makes the page searchable; no separate flag is set here, and
    // the Search button appears in the bar because of it.
    if (c.searchable) page->searchState = std::make_shared<AppBarSearchState>();
    Framed f({800, 500}, page);
    // The pill is looked up by its widget type. Its count is checked first, so a bar split into
    // two groups fails here and is not hidden by the joined tooltip list below.
    const auto groups = f.t.elements(tk::test::byType<tessel::TonalButtonGroup>());
    ASSERT_EQ(groups.size(), c.grouped.isEmpty() ? 0u : 1u) << c.actions << c.searchable;
    QStringList inGroup;
    for (tk::Element* e : f.t.elements(tk::test::descendant(tk::test::byType<tessel::TonalButtonGroup>(),
                                                            tk::test::byType<tessel::AppBarActionButton>())))
      inGroup << static_cast<const tessel::AppBarActionButton&>(e->view()).data.tooltip.value_or("");
    EXPECT_EQ(inGroup, c.grouped) << c.actions << c.searchable;
    EXPECT_EQ(int(f.t.elements(tk::test::byType<tessel::AppBarActionButton>()).size()), c.buttons)
        << c.actions << c.searchable;
    if (c.actions == 3 && c.searchable)
      testing::saveToGallery(f.t.renderToImage(), QStringLiteral("scaffold_bar_grouped_search"));
    if (c.actions == 3 && !c.searchable)
      testing::saveToGallery(f.t.renderToImage(), QStringLiteral("scaffold_bar_grouped"));
  }
}

TEST(ScaffoldBar, FoldedActionsOpenFromTheOverflowButton) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    Framed f({800, 500}, fourActionPage(), b);
    ASSERT_TRUE(f.t.exists(byText("Profiles")));
    f.t.dumpSemanticsTree();
    // Two actions and the overflow button; no back button on the first page.
    std::vector<QString> tips;
    // The lambda is held in a std::function so that it can call itself by name through the
    // reference capture. It visits a node before its children, which gives the tooltips in tree
    // order, and the expectation depends on that order. The tree is dumped before it is walked, as
    // in the other tests here.
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (n->config.isButton && !n->config.tooltip.isEmpty()) tips.push_back(n->config.tooltip);
      for (auto& c : n->children) walk(c.get());
    };
    walk(f.t.binding().semantics()->root());
    EXPECT_EQ(tips, (std::vector<QString>{"a", "b", "More"}));
    // A title that starts within 40 of the left edge leaves no room for a back button in front of
    // it.
    const tk::Rect title = f.t.globalRect(byText("Profiles"));
    EXPECT_LT(title.left, 40);
    testing::saveToGallery(f.t.renderToImage(), QString("scaffold_bar_%1").arg(dark ? "dark" : "light"));
    // The folded actions are the overflow menu's rows.
    tk::SemanticsNode* more = nullptr;
    std::function<void(tk::SemanticsNode*)> find = [&](tk::SemanticsNode* n) {
      if (n->config.isButton && n->config.tooltip == "More") more = n;
      for (auto& c : n->children) find(c.get());
    };
    find(f.t.binding().semantics()->root());
    ASSERT_TRUE(more);
    // Checked before the tap so that finding c afterwards proves the menu opened. In the bar an
    // action's name is a tooltip and not text, so byText cannot match a button.
    EXPECT_FALSE(f.t.exists(byText("c")));
    // The overflow button carries no text to search for, so the tap goes to the centre of the
    // rectangle its semantics node reports.
    f.t.tapAt(more->rect.center());
    f.t.pumpAndSettle();
    EXPECT_TRUE(f.t.exists(byText("c")));
    EXPECT_TRUE(f.t.exists(byText("d")));
    testing::saveToGallery(f.t.renderToImage(), QString("scaffold_overflow_%1").arg(dark ? "dark" : "light"));
  }
}

TEST(ScaffoldBar, APushedPageShowsTheBackButtonThatPopsIt) {
  Framed f({800, 500}, baseScaffold("Home", tk::SizedBox::expand()));
  auto route = std::make_shared<tessel::CardPageRoute>(
      [](tk::BuildContext&) -> tk::ViewPtr { return baseScaffold("Details", tk::SizedBox::expand()); });
  // The history now holds two pages, Home and Details. The test ends with one, so a tap that
  // missed the back button would leave 2 and fail.
  f.nav->currentState()->push(route);
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.t.exists(byText("Details")));
  f.t.dumpSemanticsTree();
  tk::SemanticsNode* back = nullptr;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (n->config.isButton && n->config.tooltip == "Back") back = n;
    for (auto& c : n->children) walk(c.get());
  };
  walk(f.t.binding().semantics()->root());
  ASSERT_TRUE(back);
  testing::saveToGallery(f.t.renderToImage(), "scaffold_pushed_light");
  f.t.tapAt(back->rect.center());
  f.t.pumpAndSettle();
  EXPECT_EQ(f.nav->currentState()->history().size(), 1u);
}

// The back button's glyph follows the theme's platform: the chevron under iOS and macOS themes,
// the arrow (a shaft and a head) under every other one.
TEST(ScaffoldBar, TheBackButtonIsAChevronUnderAppleThemesAndAnArrowElsewhere) {
  struct Case {
    tessel::TargetPlatform platform;
    bool chevron;
  };
  for (const Case& c : {Case{tessel::TargetPlatform::windows, false}, Case{tessel::TargetPlatform::linux, false},
                        Case{tessel::TargetPlatform::android, false}, Case{tessel::TargetPlatform::iOS, true},
                        Case{tessel::TargetPlatform::macOS, true}}) {
    SCOPED_TRACE(int(c.platform));
    tessel::ThemeDataOptions o;
    o.brightness = tessel::Brightness::light;
    o.fontFamily = "DejaVu Sans";
    o.fontFamilyFallback = QStringList{};
    o.platform = c.platform;
    // The theme is wrapped around the pushed page alone, inside its route. The frame and the Home
    // page keep their own theme, so the glyph has to be chosen from the theme nearest to the page
    // and not from the app's root.
    const tessel::ThemeDataPtr theme = tessel::ThemeData::create(o);
    Framed f({800, 500}, baseScaffold("Home", tk::SizedBox::expand()));
    auto route = std::make_shared<tessel::CardPageRoute>([theme](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<tessel::Theme>(theme, baseScaffold("Details", tk::SizedBox::expand()));
    });
    f.nav->currentState()->push(route);
    f.t.pumpAndSettle();
    f.t.dumpSemanticsTree();
    // Stays default-constructed when no Back button is met, and the width check after the walk
    // turns that into a failure before the rectangle is used for the glyph search.
    tk::Rect back;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
      if (n->config.isButton && n->config.tooltip == "Back") back = n->rect;
      for (auto& k : n->children) walk(k.get());
    };
    walk(f.t.binding().semantics()->root());
    ASSERT_GT(back.width(), 0);
    tessel::GlyphPtr shown;
    // The glyph is found by position: each icon's centre is mapped to root coordinates and kept if
    // it falls inside the back button's rectangle. This avoids relying on how the button nests its
    // icon. Icons without a laid-out box are skipped, because their size cannot be read.
    for (tk::Element* e : f.t.elements(tk::test::byType<tessel::GlyphIcon>())) {
      auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject());
      if (!box || !box->hasSize()) continue;
      const QRectF at = box->getTransformTo(nullptr).mapRect(QRectF(0, 0, box->size.width, box->size.height));
      if (back.contains(tk::Offset{at.center().x(), at.center().y()}))
        shown = static_cast<const tessel::GlyphIcon&>(e->view()).glyph;
    }
    ASSERT_TRUE(shown);
    if (c.chevron) {
      // The chevron is one open line of three points, with its tip on the left at x 8.75 and both
      // ends at x 15.25. The ends lie 6.5 above and below the tip's y of 12, so it is symmetric.
      ASSERT_EQ(shown->shapes.size(), 1u);
      const auto* line = dynamic_cast<const tessel::GlyphPolyline*>(shown->shapes[0].get());
      ASSERT_NE(line, nullptr);
      ASSERT_EQ(line->vertices.size(), 3u);
      EXPECT_EQ(line->vertices[0], (tessel::GlyphVertex{15.25, 5.5, 0}));
      EXPECT_EQ(line->vertices[1], (tessel::GlyphVertex{8.75, 12, 0.4}));
      EXPECT_EQ(line->vertices[2], (tessel::GlyphVertex{15.25, 18.5, 0}));
    } else {
      EXPECT_EQ(shown->shapes.size(), 2u) << "the arrow's shaft and head";
    }
  }
}

// The bar buttons' tooltips, in reading order, as screen readers meet them.
QStringList barTips(Framed& f) {
  f.t.dumpSemanticsTree();
  QStringList tips;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (n->config.isButton && !n->config.tooltip.isEmpty()) tips << n->config.tooltip;
    for (auto& c : n->children) walk(c.get());
  };
  walk(f.t.binding().semantics()->root());
  return tips;
}

// Gives the rectangle of the last button in tree order with this tooltip, or a default-constructed
// one when there is none. A missing button therefore raises no error here; a caller that depends
// on it has to check isEmpty() or have looked at the bar first.
tk::Rect buttonRect(Framed& f, const QString& tooltip) {
  f.t.dumpSemanticsTree();
  tk::Rect found;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (n->config.isButton && n->config.tooltip == tooltip) found = n->rect;
    for (auto& c : n->children) walk(c.get());
  };
  walk(f.t.binding().semantics()->root());
  return found;
}

// The page frame with liquid glass on or off: framed once plain, then again on a navigator of its
// own under the glass.
struct GlassFramed : Framed {
  GlassFramed(tk::Size size, tk::ViewPtr page, tessel::Brightness b, bool glass) : Framed(size, tk::SizedBox::expand(), b) {
    // The base class has already framed an empty page under its own navigator. Replacing nav
    // before the root is built makes f.nav refer to the new navigator, so the pushes and pops in
    // the tests act on the page shown here.
    nav = tk::globalKey<tk::NavigatorState>("glass root");
    auto around = [size, glass](tk::ViewPtr c) -> tk::ViewPtr {
      if (glass) c = tk::mk<tessel::LiquidGlassScope>(true, tessel::LiquidGlassQuality::ultra, tk::mk<tessel::LiquidGlassHost>(true, c));
      // The view scope goes outermost so that it is present with glass and without. Widths up to
      // 600 count as mobile, so the 400 wide cases get the mobile layout and the 800 and 1000 wide
      // ones the desktop layout.
      return tk::mk<tessel::ViewScope>(size, size.width <= 600, tk::Size{0, 0}, c);
    };
    t.pumpView(testing::kitRoot(std::move(page), nav, b, {}, around));
    t.pumpAndSettle();
  }
};

// The title's style and room by where the page stands: the headline style in a form sheet and
// for a pushed page on the mobile layout, the page title style elsewhere, a side sheet included,
// always on one line and cut with an ellipsis; beside a back or close button outside a form or
// bottom sheet it keeps the action inset from the actions.
TEST(ScaffoldBar, TheTitleStyleAndRoomFollowWhereThePageStands) {
  enum class Where { pushed, sideSheet, formSheet };
  struct Case {
    const char* name;
    Where where;
    double width;
    bool headline;
    bool endInset;
  } cases[] = {
      {"pushed page, desktop", Where::pushed, 800, false, true},
      {"pushed page, mobile", Where::pushed, 400, true, true},
      {"side sheet page", Where::sideSheet, 1000, false, true},
      {"form sheet page", Where::formSheet, 1000, true, false},
  };
  // Long enough to overflow even the 1000 wide cases. The measurements below depend on that: a
  // title that fitted would end wherever its text ends and say nothing about the room it was
  // given.
  const QString title = "Airport subscription with a name far too long for any bar to show it on one line";
  for (const Case& c : cases)
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark})
  for (bool glass : {false, true}) {
    const QString name = QString("%1 %2 %3").arg(c.name, b == tessel::Brightness::dark ? "dark" : "light", glass ? "glass" : "plain");
    SCOPED_TRACE(name.toStdString());
    GlassFramed f({c.width, 700}, baseScaffold("Home", tk::SizedBox::expand()), b, glass);
    auto content = [&title](tk::BuildContext&) -> tk::ViewPtr {
      auto page = baseScaffold(title, tk::SizedBox::expand());
      page->actions = actions(1);
      return page;
    };
    // The sheets are opened from the Home title's context, so they find their surroundings from
    // inside the page, as a real caller would.
    tk::BuildContext* home = f.t.element(byText("Home"));
    if (c.where == Where::pushed)
      f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(content));
    else if (c.where == Where::sideSheet)
      tessel::showSheet(content, *home);
    else
      tessel::showFormSheet(content, *home);
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText(title)));
    // A form sheet page is left out here, since its bar is not expected to carry a leading button,
    // which is also why its case has no end inset.
    if (c.where == Where::pushed || c.where == Where::sideSheet) {
      ASSERT_FALSE(buttonRect(f, c.where == Where::pushed ? "Back" : "Close").isEmpty()) << "no leading button";
    }
    // The expected style is resolved from the title's own context, so it reflects the theme and
    // scopes at that place in the sheet or page and not those at the root.
    tk::BuildContext* at = f.t.element(byText(title));
    const auto* paragraph = dynamic_cast<tk::RenderParagraph*>(f.t.renderBox(byText(title)));
    ASSERT_TRUE(paragraph);
    const tk::TextStyle expected =
        tessel::AppTextStyles::of(*at, c.headline ? tessel::AppTextStyle::headline : tessel::AppTextStyle::pageTitle);
    EXPECT_EQ(paragraph->text().style.fontSize, expected.fontSize);
    // The styles themselves, not their emphasised variants: a page title is 600, not 700.
    EXPECT_EQ(paragraph->text().style.fontWeight, expected.fontWeight);
    EXPECT_TRUE(paragraph->didOverflow()) << "the long title is not cut";
    // Less than two font sizes high means one line: at size 14 the box must stay under 28. The 14
    // is a fallback for a style without a size.
    EXPECT_LT(paragraph->size.height, 2 * expected.fontSize.value_or(14)) << "the title wraps";
    const tk::Rect text = f.t.globalRect(byText(title));
    const tk::Rect action = buttonRect(f, "a");
    ASSERT_FALSE(action.isEmpty());
    EXPECT_LE(text.right, action.left + 0.5) << "the title runs under the action";
    if (c.endInset) {
      // The inset is computed for the layout the title stands in, because the bar may be compact
      // on mobile. The half pixel of tolerance absorbs rounding in the text layout.
      const double inset = tessel::appBarActionInset(*at, tessel::isCompactBar(*at, tessel::ViewScope::isMobileOf(*at)));
      EXPECT_NEAR(action.left - text.right, inset, 0.5) << "the title does not keep the action inset";
    }
    // The copy is needed because replace and remove change the string in place. "pushed page,
    // mobile dark glass" becomes "pushed_page_mobile_dark_glass", one picture for each of the
    // sixteen combinations.
    testing::saveToGallery(f.t.renderToImage(), "scaffold_title_room_" + QString(name).replace(' ', '_').remove(','));
  }
}

// A bar without actions still ends its action row with the edge gap, so a long title stops as
// far from the window's edge as it would before an action: the title spacing (or, beside a back
// button, the action inset) plus the gap.
TEST(ScaffoldBar, ABarWithoutActionsKeepsTheEdgeGapAfterItsTitle) {
  struct Case {
    const char* name;
    bool pushed;
    double width;
  } cases[] = {
      {"root page, desktop", false, 800},
      {"pushed page, desktop", true, 800},
      {"pushed page, mobile", true, 400},
  };
  const QString title = "Airport subscription with a name far too long for any bar to show it on one line";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = [&title](tk::BuildContext&) -> tk::ViewPtr { return baseScaffold(title, tk::SizedBox::expand()); };
    // A root case shows the long title on the first page, with no back button beside it; a pushed
    // case starts from Home and gets the long title from the route.
    GlassFramed f({c.width, 700}, c.pushed ? baseScaffold("Home", tk::SizedBox::expand()) : baseScaffold(title, tk::SizedBox::expand()),
                  tessel::Brightness::light, false);
    if (c.pushed) {
      f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(content));
      f.t.pumpAndSettle();
    }
    ASSERT_TRUE(f.t.exists(byText(title)));
    tk::BuildContext* at = f.t.element(byText(title));
    const auto* paragraph = dynamic_cast<tk::RenderParagraph*>(f.t.renderBox(byText(title)));
    ASSERT_TRUE(paragraph);
    EXPECT_TRUE(paragraph->didOverflow()) << "the long title is not cut";
    const double inset = tessel::appBarActionInset(*at, tessel::isCompactBar(*at, tessel::ViewScope::isMobileOf(*at)));
    // The 16 is the title spacing of a root page. Its title must then end at 800 - 16 - inset,
    // while a pushed page's title ends two insets from the window's edge.
    const double beforeGap = c.pushed ? inset : 16;
    EXPECT_NEAR(c.width - f.t.globalRect(byText(title)).right, beforeGap + inset, 0.5)
        << "the title runs into the bar's edge gap";
    testing::saveToGallery(f.t.renderToImage(), "scaffold_no_actions_" + QString(c.name).replace(' ', '_').remove(','));
  }
}

// Reads the sort mode its rows would see.
class SortProbe : public tk::StatelessView {
 public:
  // The flag belongs to the test and build writes through the pointer, so it must be alive
  // whenever the probe is built.
  explicit SortProbe(bool* sorting) : sorting(sorting) {}
  bool* sorting;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    // Without a scope above it the lookup gives null and the probe reports false. The value is as
    // fresh as the last build, so a test has to pump before reading it.
    const tessel::SortModeScope* s = tessel::SortModeScope::maybeOf(ctx);
    *sorting = s && s->sorting;
    return tk::SizedBox::expand();
  }
};

TEST(ScaffoldSheets, ASideSheetPageClosesAndAFormSheetPageHasACancelFoot) {
  struct Case {
    bool form, confirmation, searchable;
    QStringList bar;  // the bar's buttons
    bool foot;
  } cases[] = {
      {false, false, false, {"Close"}, false},
      {true, true, false, {}, true},  // the confirmation moves into the foot
      {true, true, true, {"Close", "Save"}, false},  // the search docks; the confirmation stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("form %1 search %2").arg(c.form).arg(c.searchable).toStdString());
    Framed f({1000, 700}, baseScaffold("Home", tk::SizedBox::expand()));
    int saved = 0;
    auto content = [&c, &saved](tk::BuildContext&) -> tk::ViewPtr {
      auto page = baseScaffold("Rule", tk::SizedBox::expand());
      if (c.confirmation) {
        IconButtonData ok;
        ok.glyph = moreGlyph();
        ok.tooltip = QString("Save");
        ok.onPressed = [&saved] { ++saved; };
        page->confirmation = ok;
      }
      if (c.searchable) page->searchState = std::make_shared<AppBarSearchState>();
      return page;
    };
    tk::BuildContext* home = f.t.element(byText("Home"));
    // Both calls return a handle that is done once the sheet has closed, which the end of the test
    // uses to tell a finished sheet from one that has merely left the screen.
    auto closed = c.form ? tessel::showFormSheet(content, *home) : tessel::showSheet(content, *home);
    f.t.pumpAndSettle();
    ASSERT_TRUE(f.t.exists(byText("Rule")));
    QStringList tips = barTips(f);
    tips.removeAll("Back");
    EXPECT_EQ(tips, c.bar);
    EXPECT_EQ(f.t.exists(byText("Cancel")), c.foot);
    // Save is text only in the foot. In the bar it is a tooltip, so the searchable case lists it
    // among the bar's buttons and still finds no such text.
    EXPECT_EQ(f.t.exists(byText("Save")), c.foot);
    if (c.foot) {
      testing::saveToGallery(f.t.renderToImage(), "scaffold_form_sheet_foot");
      // Saving runs the callback and leaves the sheet open: Cancel is still there to be tapped
      // afterwards, and it is Cancel that closes the sheet.
      f.t.tap(byText("Save"));
      EXPECT_EQ(saved, 1);
      f.t.tap(byText("Cancel"));
    } else if (!c.form) {
      testing::saveToGallery(f.t.renderToImage(), "scaffold_side_sheet");
      f.t.tapAt(buttonRect(f, "Close").center());
    } else {
      // The docked search case ends here with its sheet still open, so the closing checks below
      // must not run for it.
      continue;
    }
    f.t.pumpAndSettle();
    EXPECT_TRUE(closed.isDone());
    EXPECT_FALSE(f.t.exists(byText("Rule")));
  }
}

TEST(ScaffoldSort, TheToggleLeavesOnlyItselfAndReachesTheRows) {
  Framed f({800, 500}, baseScaffold("Home", tk::SizedBox::expand()));
  bool sorting = false;
  auto route = std::make_shared<tessel::CardPageRoute>([&sorting](tk::BuildContext&) -> tk::ViewPtr {
    auto page = baseScaffold("Groups", tk::mk<SortProbe>(&sorting));
    page->sortable = true;
    page->actions = actions(1);
    IconButtonData del = action("Delete");
    // Selection actions follow the plain ones in the bar, so the expected order is Back, Sort, a,
    // Delete, Select all.
    page->selectionActions = {del, action("Select all")};
    return page;
  });
  f.nav->currentState()->push(route);
  f.t.pumpAndSettle();
  EXPECT_EQ(barTips(f), (QStringList{"Back", "Sort", "a", "Delete", "Select all"}));
  EXPECT_FALSE(sorting);
  f.t.tapAt(buttonRect(f, "Sort").center());
  // The first pump starts the change and the second moves it 100 ms on, so the next tap lands
  // while the back button is still fading.
  f.t.pump();
  f.t.pump(tk::ms(100));
  EXPECT_TRUE(sorting);
  // The back button fades out and takes no taps meanwhile; only the selected toggle stays.
  f.t.tapAt({30, 36});
  f.t.pumpAndSettle();
  EXPECT_EQ(f.nav->currentState()->history().size(), 2u);
  EXPECT_EQ(barTips(f), (QStringList{"Sort"}));
  testing::saveToGallery(f.t.renderToImage(), "scaffold_sorting");
  // A back action leaves the sort mode, not the page.
  f.nav->currentState()->maybePop();
  f.t.pumpAndSettle();
  EXPECT_FALSE(sorting);
  EXPECT_EQ(f.nav->currentState()->history().size(), 2u);
  EXPECT_EQ(barTips(f), (QStringList{"Back", "Sort", "a", "Delete", "Select all"}));
}

TEST(ScaffoldBar, TheTitleMenuOpensFromTheTitle) {
  auto page = baseScaffold("Profiles", tk::SizedBox::expand());
  auto entry = std::make_shared<tessel::PopupMenuItem>();
  entry->label = "Imported";
  int chosen = 0;
  entry->onTap = [&chosen] { ++chosen; };
  page->titleMenuItems = {entry};
  Framed f({800, 500}, page);
  // The entry must be absent at first, or finding it after the tap would not show that the title
  // opened the menu.
  EXPECT_FALSE(f.t.exists(byText("Imported")));
  f.t.tap(byText("Profiles"));
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.t.exists(byText("Imported")));
  f.t.tap(byText("Imported"));
  f.t.pumpAndSettle();
  EXPECT_EQ(chosen, 1);
}

TEST(ScaffoldBar, TheActionsFadeWhileASheetCoversThePage) {
  // The page's actions, and the toggle that sorting leaves alone in the bar.
  struct Case {
    const char* name;
    bool sorting;
  };
  for (const Case c : {Case{"actions", false}, Case{"sorting", true}}) {
    SCOPED_TRACE(c.name);
    auto page = baseScaffold("Profiles", tk::SizedBox::expand());
    page->actions = actions(1);
    // The sorting case needs the toggle in the bar and the other must not have it, so one flag
    // decides both.
    page->sortable = c.sorting;
    Framed f({1000, 600}, page);
    if (c.sorting) {
      f.t.tapAt(buttonRect(f, "Sort").center());
      f.t.pumpAndSettle();
      ASSERT_EQ(barTips(f), (QStringList{"Sort"}));
    }
    // The least opacity over the page's action button.
    auto actionOpacity = [&f] {
      double least = 1;
      // Inside the bar: the page itself may recede under the sheet by other means.
      for (tk::Element* e : f.t.elements(tk::test::descendant(
               tk::test::byType<tessel::AppBar>(),
               tk::test::ancestor(tk::test::byType<tessel::AppBarActionButton>(), tk::test::byType<tk::Opacity>()))))
        least = std::min(least, static_cast<const tk::Opacity&>(e->view()).opacity);
      return least;
    };
    EXPECT_DOUBLE_EQ(actionOpacity(), 1);
    tk::BuildContext* ctx = f.t.element(byText("Profiles"));
    tessel::showSheet([](tk::BuildContext&) -> tk::ViewPtr { return tk::SizedBox::expand(); }, *ctx);
    f.t.pump();
    // At 150 ms the sheet is part way in. The bounds demand a value strictly between shown and
    // hidden, so an abrupt switch fails, while the exact curve stays free to change.
    f.t.pump(tk::ms(150));
    const double mid = actionOpacity();
    EXPECT_GT(mid, 0.01);
    EXPECT_LT(mid, 0.99);
    f.t.pumpAndSettle();
    EXPECT_LT(actionOpacity(), 0.01);
    // The sheet sits on the same navigator as the page, so popping it there uncovers the page and
    // the opacity must return to exactly 1.
    f.nav->currentState()->pop();
    f.t.pumpAndSettle();
    EXPECT_DOUBLE_EQ(actionOpacity(), 1);
  }
}

// A header under the bar pushes the body below both, so the body's top shows in full: nothing of
// it runs under the bar to be cut there.
TEST(ScaffoldBar, ABodyUnderAHeaderShowsFromItsTop) {
  auto page = baseScaffold("Logs", tk::mk<tk::ColoredBox>(tk::colors::red, tk::SizedBox::expand()));
  page->headerBottom = tk::mk<tk::SizedBox>(800, 40, tk::mk<tk::Text>("Header row"));
  Framed f({800, 500}, page);
  const tk::Rect header = f.t.globalRect(byText("Header row"));
  const QImage img = f.t.renderToImage();
  // The header box is 40 high from its text's top; just below it the body starts.
  const QColor below = img.pixelColor(400, int(header.top) + 48);
  EXPECT_GT(below.red(), 200);
  EXPECT_LT(below.green(), 60);
  testing::saveToGallery(img, "scaffold_header_bottom_light");
}

// The body runs under the floating bar: the scrim nearly hides it at the bar's top and fades
// out towards the bar's bottom edge, where the body shows through, light and dark.
TEST(ScaffoldBar, TheBodyPassesFadedUnderTheFloatingBar) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    SCOPED_TRACE(dark);
    auto page = baseScaffold("Logs", tk::mk<tk::ColoredBox>(tk::colors::red, tk::SizedBox::expand()));
    Framed f({800, 500}, page, b);
    const QImage img = f.t.renderToImage();
    testing::saveToGallery(img, dark ? "scaffold_body_under_bar_dark" : "scaffold_body_under_bar_light");
    // Clear of the title and of any button: the scrim alone stands between the eye and the body.
    auto offRed = [&img](int y) {
      const QColor c = img.pixelColor(600, y);
      return std::abs(c.red() - 255) + c.green() + c.blue();
    };
    EXPECT_GT(offRed(2), 150) << "the scrim does not cover the body at the bar's top";
    EXPECT_GT(offRed(2), offRed(30));
    EXPECT_GT(offRed(30), offRed(64));
    // A relative bound, so it holds for either brightness: if the top measures 200, the pixel at y
    // 64 must be under 140. A body cut off at the bar would show no such fading.
    EXPECT_LT(offRed(64), 0.7 * offRed(2)) << "the body is cut under the bar";
    // Below the bar there is no scrim left, so the body must show its own red almost exactly.
    EXPECT_LT(offRed(100), 10);
  }
}

}  // namespace
}  // namespace ks::ui
