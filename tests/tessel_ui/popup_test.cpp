// Anchored popups and the popup menu: placement against the anchor, the open and close times, the
// dismiss layers, one route per opening, the rows and their semantics, and the carried press.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/popup.h"
#include "tessel_ui/popup_menu.h"

#include "popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using testing::pinnedTheme;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// The position function is called directly, with no widget tree, so each row is plain arithmetic.
// An anchor with equal left and right and equal top and bottom stands for a point.
TEST(PopupPlacementTable, PlacesAgainstTheAnchorWithinTheMargins) {
  using P = PopupPlacement;
  struct Case {
    const char* name;
    tk::Size overlay;
    tk::EdgeInsets insets;
    P placement;
    tk::Rect anchor;
    std::optional<tk::Rect> avoid;
    tk::Size popup;
    tk::Offset expected;
  };
  // Rects read left, top, right, bottom. The offsets follow from a gap of 8 and an outer margin of
  // 16: above a point 484 - 300 = 184, clamped 400 - 16 - 300 = 84, above the span 300 - 8 - 200 =
  // 92, below it 140 + 8 = 148. An end placement lines up the right edges, 500 - 200 = 300, a
  // start placement the left ones. Both sit 8 over the anchor's top, but never over the top inset:
  // 24 - 8 = 16 becomes 20.
  const Case cases[] = {
      {"below a point with room", {800, 600}, {}, P::belowPoint, {100, 200, 100, 200}, {}, {200, 300}, {100, 200}},
      {"above a point near the bottom", {800, 600}, {}, P::belowPoint, {100, 484, 100, 484}, {}, {200, 300}, {100, 184}},
      {"no room above either: clamped up", {800, 400}, {}, P::belowPoint, {100, 250, 100, 250}, {}, {200, 300}, {100, 84}},
      {"above the avoided span", {800, 600}, {}, P::belowPoint, {100, 320, 100, 320}, tk::Rect{100, 300, 300, 340}, {200, 200}, {100, 92}},
      {"below the avoided span", {800, 600}, {}, P::belowPoint, {100, 120, 100, 120}, tk::Rect{100, 100, 300, 140}, {200, 200}, {100, 148}},
      {"over the anchor's end", {800, 600}, {}, P::overAnchorEnd, {400, 100, 500, 140}, {}, {200, 120}, {300, 92}},
      {"over the anchor's start", {800, 600}, {}, P::overAnchorStart, {400, 100, 500, 140}, {}, {200, 120}, {400, 92}},
      {"anchor 4 below the raw inset: at the inset", {800, 600}, {0, 20, 0, 0}, P::overAnchorEnd, {400, 24, 500, 60}, {}, {200, 100}, {300, 20}},
      {"anchor 12 below the raw inset: 8 above it", {800, 600}, {0, 20, 0, 0}, P::overAnchorEnd, {400, 32, 500, 60}, {}, {200, 100}, {300, 24}},
      {"too wide: at the left margin", {800, 600}, {}, P::overAnchorStart, {400, 100, 500, 140}, {}, {900, 100}, {16, 92}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pin carries a placing from one call to the next, so each row gets a fresh one; a shared
    // pin could let one row's right edge steer the next.
    PopupPin pin;
    EXPECT_EQ(popupPositionFor({c.anchor, c.insets, c.placement, c.avoid}, c.overlay, c.popup, pin), c.expected);
  }
  // A popup that widens keeps its right edge; a resize places it afresh.
  PopupPin pin;
  // One pin runs through the three calls below. The first puts the right edge at 400 + 200 = 600.
  // At width 260 the left edge becomes 600 - 260 = 340, although 400 would still fit in 800, so
  // the shift comes from the pin and not from clamping. The overlay's change to 900 drops the
  // pinned edge, and the left is 400 again.
  const PopupPin::Placing p{{400, 100, 500, 140}, {}, P::overAnchorStart, {}};
  EXPECT_EQ(popupPositionFor(p, {800, 600}, {200, 100}, pin), (tk::Offset{400, 92}));
  EXPECT_EQ(popupPositionFor(p, {800, 600}, {260, 140}, pin), (tk::Offset{340, 92}));
  EXPECT_EQ(popupPositionFor(p, {900, 600}, {260, 140}, pin), (tk::Offset{400, 92}));
}

// The page under the popups, which counts the taps that reach it. The tap handler holds a pointer
// to this object, so it must not move and must outlive the view; the tests declare it before the
// tester, which is therefore destroyed first.
struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
  int pageTaps = 0;
  tk::ViewPtr view() {
    // The close-time test recognises bare page pixels by this exact colour, so the two values must
    // change together.
    auto g = tk::mk<tk::GestureDetector>(tk::mk<tk::ColoredBox>(Color(1, 0.85, 0.9, 0.95), tk::SizedBox::expand()));
    g->behavior = tk::HitTestBehavior::opaque;
    g->onTap = [this] { ++pageTaps; };
    return tk::keyed(page, g);
  }
};

// Seven rows that cover the kinds a menu can hold. Each tap appends the row's label to the
// caller's vector, so a test can check which actions ran, how often and in what order; the vector
// must live as long as a row can still be tapped.
std::vector<PopupMenuItemPtr> sampleItems(std::vector<QString>* ran) {
  auto item = [ran](QString label) {
    auto i = std::make_shared<PopupMenuItem>();
    i->label = label;
    i->onTap = [ran, label] { ran->push_back(label); };
    return i;
  };
  auto edit = item("Edit");
  auto copy = item("Copy");
  auto del = item("Delete");
  del->destructive = true;
  // A section without a title, in contrast to the titled one on the Global row.
  del->section = PopupMenuSection{};
  auto global = item("Global");
  global->checked = true;
  global->section = PopupMenuSection{QString("Mode")};
  auto rule = item("Rule");
  // False is not the same as unset: this row reports an unchecked state to semantics, while Edit,
  // which leaves the field empty, reports none.
  rule->checked = false;
  auto filter = item("Show direct");
  filter->keepsOpen = true;
  filter->checked = false;
  // It gets no tap handler, and that alone makes the row disabled; the semantics test expects it
  // to report so.
  auto disabled = std::make_shared<PopupMenuItem>();
  disabled->label = "Unavailable";
  return {edit, copy, del, global, rule, filter, disabled};
}

// The route asks for its anchor through a callback and builds its menu from a builder. Both
// capture by value, so they stay valid after the caller's arguments are gone.
std::shared_ptr<AnchoredPopupRoute> menuRoute(std::vector<PopupMenuItemPtr> items, tk::Rect anchor,
                                              PopupPlacement placement = PopupPlacement::belowPoint) {
  return std::make_shared<AnchoredPopupRoute>([anchor] { return std::optional<tk::Rect>(anchor); }, "Close",
                                              [items](tk::BuildContext&) { return tk::mk<PopupMenu>(items); }, placement);
}

// Counts menus in the element tree, not entries in the navigator's history. A menu that is still
// closing counts as one, and open levels inside a menu add nothing.
int routesOf(Tester& t) { return int(t.elements(byType<PopupMenu>()).size()); }

TEST(AnchoredPopup, ClosesInItsFullTimeHoweverFarTheOpeningGot) {
  struct Case {
    const char* name;
    bool holder, picture;
    int closeMs;
  };
  // A holder whose picture is still empty must close like a route without a holder, in 200 ms;
  // only a picture that is really there gives the 500 ms close.
  const Case cases[] = {{"no picture", false, false, 200}, {"a picture", true, true, 500}, {"a picture that failed", true, false, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t;
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<QString> ran;
    auto route = menuRoute(sampleItems(&ran), {100, 100, 200, 140});
    if (c.holder) {
      route->sourcePicture = std::make_shared<AnchorPicture>(std::nullopt);
      if (c.picture) route->sourcePicture->setValue(QImage(100, 40, QImage::Format_ARGB32_Premultiplied));
    }
    p.nav->currentState()->push(route);
    t.pump();
    t.pump(tk::ms(100));
    EXPECT_EQ(routesOf(t), 1);
    EXPECT_EQ(route->closesIntoPicture(), c.picture);
    // Popped 100 ms after the push, so the close starts from a partly opened popup and must still
    // take its whole time.
    p.nav->currentState()->pop();
    t.pump();
    t.pump(tk::ms(c.closeMs / 2));
    // Half way through the close the popup is still drawn: never invisible. Returning into the
    // picture, the drop flies between the menu and the anchor.
    QImage mid = t.renderToImage();
    tk::Rect row = t.globalRect(byText("Edit"));
    // With a picture the drop may be anywhere between anchor and menu, so the region spans from
    // the anchor's top left to the farther of the anchor's and the row's edges. Without one the
    // Edit label's own area is enough.
    const tk::Rect region = c.picture ? tk::Rect(100, 100, std::max(200.0, row.right), std::max(140.0, row.bottom)) : row;
    // At least a tenth of the region must differ from the page colour, which fails if the popup
    // has vanished early.
    EXPECT_LT(tk::test::fractionMatching(mid, region, Color(1, 0.85, 0.9, 0.95), 0.01), 0.9);
    // The end is bracketed by 20 ms on each side. For a 200 ms close, 100 + 80 = 180 must still
    // show the menu and 180 + 40 = 220 must not; for 500 ms the two points are 480 and 520.
    t.pump(tk::ms(c.closeMs / 2 - 20));
    EXPECT_EQ(routesOf(t), 1);
    t.pump(tk::ms(40));
    t.pump();
    EXPECT_EQ(routesOf(t), 0);
    // One entry is left, the page's own, so the popup has gone from the history as well as from
    // the tree.
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
  }
}

TEST(AnchoredPopup, ModalSwallowsTheOutsideTapNonModalLetsItThrough) {
  for (bool modal : {true, false}) {
    SCOPED_TRACE(modal);
    Page p;
    Tester t;
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<QString> ran;
    auto route = menuRoute(sampleItems(&ran), {100, 100, 200, 140});
    route->modal = modal;
    p.nav->currentState()->push(route);
    t.pumpAndSettle();
    // The point is far outside the menu. Either kind of popup closes on it; what differs is
    // whether the page below also counts the tap.
    t.tapAt({700, 500});
    t.pumpAndSettle();
    EXPECT_EQ(routesOf(t), 0);
    EXPECT_EQ(p.pageTaps, modal ? 0 : 1);
    EXPECT_TRUE(ran.empty());
  }
  // A wheel turn outside closes a non-modal popup too.
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  auto route = menuRoute(sampleItems(&ran), {100, 100, 200, 140});
  route->modal = false;
  p.nav->currentState()->push(route);
  t.pumpAndSettle();
  t.scroll({700, 500}, {0, 40});
  t.pumpAndSettle();
  EXPECT_EQ(routesOf(t), 0);
}

TEST(PopupMenuRows, ChoosingClosesFirstKeepsOpenTogglesAndSemanticsTellRoles) {
  Page p;
  Tester t({800, 600});
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  p.nav->currentState()->push(menuRoute(sampleItems(&ran), {100, 60, 200, 60}));
  t.pumpAndSettle();
  QString sem = t.dumpSemanticsTree();
  EXPECT_TRUE(sem.contains("Mode")) << sem.toStdString();
  // Rows are buttons, choices carry their checked state, the section title is a header.
  auto* owner = t.binding().semantics();
  // Stops the test here if the row has no semantics node, since the next lines dereference the
  // result.
  ASSERT_TRUE(owner->findByLabel("Global"));
  EXPECT_TRUE(owner->findByLabel("Global")->config.isButton);
  EXPECT_EQ(owner->findByLabel("Global")->config.isChecked, std::optional<bool>(true));
  EXPECT_EQ(owner->findByLabel("Rule")->config.isChecked, std::optional<bool>(false));
  EXPECT_EQ(owner->findByLabel("Edit")->config.isChecked, std::nullopt);
  EXPECT_TRUE(owner->findByLabel("Mode")->config.isHeader);
  EXPECT_EQ(owner->findByLabel("Unavailable")->config.isEnabled, std::optional<bool>(false));
  // A keepsOpen row flips and runs, twice, and the menu stays.
  t.tap(byText("Show direct"));
  t.pump();
  // The returned text is dropped; the call is there to bring the semantics up to date before the
  // lookup that follows.
  t.dumpSemanticsTree();
  EXPECT_EQ(owner->findByLabel("Show direct")->config.isChecked, std::optional<bool>(true));
  t.tap(byText("Show direct"));
  t.pump();
  t.dumpSemanticsTree();
  EXPECT_EQ(owner->findByLabel("Show direct")->config.isChecked, std::optional<bool>(false));
  EXPECT_EQ(ran, (std::vector<QString>{"Show direct", "Show direct"}));
  // The disabled row does nothing; a plain row closes the menu and runs once.
  // The last rows lie below the card's 7.5 rows: the card scrolls to them.
  t.scroll(t.center(byText("Rule")), {0, 200});
  t.pumpAndSettle();
  // Shows that the disabled row is really in view; otherwise the tap below could miss it and the
  // test would pass for the wrong reason.
  EXPECT_LT(t.globalRect(byText("Unavailable")).bottom, t.globalRect(byType<PopupMenu>()).bottom);
  t.tap(byText("Unavailable"));
  t.pump();
  EXPECT_EQ(routesOf(t), 1);
  t.tap(byText("Copy"));
  t.pumpAndSettle();
  EXPECT_EQ(ran.back(), "Copy");
  // Two toggles and one Copy make three, which also proves that the disabled row ran nothing.
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(routesOf(t), 0);
}

TEST(PopupMenuRows, WithAPictureTheActionRunsAfterTheClose) {
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  auto route = menuRoute(sampleItems(&ran), {100, 60, 200, 60});
  route->sourcePicture = std::make_shared<AnchorPicture>(QImage(10, 10, QImage::Format_ARGB32_Premultiplied));
  p.nav->currentState()->push(route);
  t.pumpAndSettle();
  t.tap(byText("Edit"));
  // 250 ms falls inside the 500 ms close into a picture, so the action must still be waiting. Once
  // everything settles it has run exactly once.
  t.pump(tk::ms(250));
  EXPECT_TRUE(ran.empty());
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Edit"});
}

// Stands for an anchor: opens the menu on pointer down and hands the same press to it.
tk::ViewPtr pressAnchor(Page& p, std::shared_ptr<AnchoredPopupRoute>& route, std::vector<PopupMenuItemPtr> items) {
  auto box = tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.4, 0.8), tk::mk<tk::SizedBox>(120, 40));
  auto l = tk::mk<tk::Listener>(box);
  l->behavior = tk::HitTestBehavior::opaque;
  l->onPointerDown = [&p, &route, items](const tk::PointerEvent&) {
    // The rect matches where the box is laid out below: 40 of padding on the left and top, then
    // 120 by 40, which ends at 160 and 80.
    route = menuRoute(items, {40, 40, 160, 80}, PopupPlacement::overAnchorStart);
    p.nav->currentState()->push(route);
  };
  l->onPointerMove = [&route](const tk::PointerEvent& e) {
    // A move can arrive with no route yet or with no slide handler set, and is then ignored. The
    // release below is guarded in the same way.
    if (route && route->carried().slide) route->carried().slide(e.position);
  };
  l->onPointerUp = [&route](const tk::PointerEvent& e) {
    if (route && route->carried().release) route->carried().release(e.position);
  };
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 40, 0, 0), l));
}

TEST(PopupMenuPress, ThePressThatOpensTheMenuSlidesOverRowsAndChoosesOnRelease) {
  Page p;
  Tester t({800, 600});
  std::vector<QString> ran;
  std::shared_ptr<AnchoredPopupRoute> route;
  t.pumpView(appAround(pressAnchor(p, route, sampleItems(&ran)), p.nav));
  // The point lies inside the anchor's box, and the finger stays down while the menu opens, so the
  // moves and the release belong to that same press.
  auto g = t.startGesture({60, 60});
  t.pumpAndSettle();
  ASSERT_TRUE(route);
  EXPECT_EQ(routesOf(t), 1);
  g.moveTo(t.center(byText("Edit")));
  t.pump();
  g.moveTo(t.center(byText("Copy")));
  t.pump();
  t.renderToImage().save(galleryDir() + "/menu-carried-press.png");
  g.up();
  t.pumpAndSettle();
  // Sliding across Edit must leave no trace: only the row under the finger at the release runs.
  EXPECT_EQ(ran, std::vector<QString>{"Copy"});
  EXPECT_EQ(routesOf(t), 0);
}

TEST(PopupMenuLook, CardRowsSectionsAndChecksInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav, b));
    std::vector<QString> ran;
    p.nav->currentState()->push(menuRoute(sampleItems(&ran), {60, 40, 60, 40}));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    img.save(galleryDir() + "/menu-" + QString(b == Brightness::dark ? "dark" : "light") + ".png");
    const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
    const tk::Rect edit = t.globalRect(byText("Edit"));
    const tk::Rect card = t.globalRect(byType<PopupMenu>());
    EXPECT_NEAR(card.left, 60, 0.5);
    EXPECT_NEAR(card.top, 40, 0.5);
    EXPECT_GE(card.width(), 160);
    EXPECT_LE(card.width(), 280);
    const Color fill = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    // The patch is 20 by 10, starts 40 in from the card's right edge and is level with Edit, a row
    // without a check mark, so it should show almost nothing but the card's fill.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(card.right - 40, edit.top, 20, 10), fill, 0.02), 0.95);
    // The destructive row is drawn in the error colour.
    EXPECT_GT(tk::test::fractionMatching(img, t.globalRect(byText("Delete")), scheme.error, 0.15), 0.03);
    // Rows are 44 high at text scale 1.
    EXPECT_NEAR(t.globalRect(byText("Copy")).top - edit.top, 44, 0.5);
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Opens two nested levels, then sends three back requests: the first folds Inner, the second folds
// Outer, and only the third closes the menu.
TEST(PopupMenuLevels, ABackRequestFoldsOneLevelThenClosesTheMenu) {
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  auto leaf = std::make_shared<PopupMenuItem>();
  leaf->label = "Leaf";
  // An empty handler rather than none, because a row with neither handler nor children would be
  // disabled.
  leaf->onTap = [] {};
  auto inner = std::make_shared<PopupMenuItem>();
  inner->label = "Inner";
  inner->children = {leaf};
  auto outer = std::make_shared<PopupMenuItem>();
  outer->label = "Outer";
  outer->children = {inner};
  p.nav->currentState()->push(menuRoute({outer}, {100, 60, 200, 60}));
  t.pumpAndSettle();
  t.tap(byText("Outer"));
  t.pumpAndSettle();
  t.tap(byText("Inner"));
  t.pumpAndSettle();
  // Without this check the later one, that Leaf is gone, would also pass if the levels had never
  // opened.
  EXPECT_TRUE(t.exists(byText("Leaf")));
  p.nav->currentState()->maybePop();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Leaf")));
  EXPECT_EQ(routesOf(t), 1);
  p.nav->currentState()->maybePop();
  t.pumpAndSettle();
  EXPECT_EQ(routesOf(t), 1);
  EXPECT_FALSE(t.exists(byText("Inner")));
  p.nav->currentState()->maybePop();
  t.pumpAndSettle();
  EXPECT_EQ(routesOf(t), 0);
}

TEST(CopyMenuItem, HandsTheValueToTheCopyServiceAfterTheMenuCloses) {
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> copied;
  // The copy function is passed in, so the test records the value itself. Label and value differ,
  // which shows that the value is what gets handed over.
  auto item = copyMenuItem("Copy host", "example.com:443", [&copied](const QString& v) { copied.push_back(v); }, PopupMenuSection{});
  EXPECT_EQ(item->icon, copyGlyph());
  EXPECT_TRUE(item->section.has_value());
  EXPECT_FALSE(item->keepsOpen);
  EXPECT_FALSE(item->checked.has_value());
  auto route = menuRoute({item}, {100, 60, 200, 60});
  p.nav->currentState()->push(route);
  t.pumpAndSettle();
  t.tap(byText("Copy host"));
  t.pumpAndSettle();
  EXPECT_EQ(copied, std::vector<QString>{"example.com:443"});
  EXPECT_EQ(routesOf(t), 0);
}

}  // namespace
}  // namespace tessel
