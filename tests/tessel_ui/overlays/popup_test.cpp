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
#include "tessel_ui/controls/emoji_text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "tessel_ui/theme/text_style.h"
#include "platform/toolkit/widgets/media_query.h"

#include "tests/tessel_ui/support/glass_layers.h"
#include "tests/tessel_ui/support/popup_harness.h"
#include "tessel_ui/surfaces/liquid_glass_program.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using testing::pinnedTheme;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Runs popupPositionFor over a table, with a fresh pin for every case so that no case inherits an
// earlier position, then reuses one pin to check what it remembers. The numbers show a 16 px
// screen margin, an 8 px gap to an avoided span, and an 8 px rise above the anchor's top for the
// two overAnchor placements.
TEST(PopupPlacementTable, PlacesAgainstTheAnchorWithinTheMargins) {
  using P = PopupPlacement;
  // The anchor of the belowPoint cases is a rectangle without area, so its left and top are the
  // point itself. An empty `avoid` means there is no span to keep clear of.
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
  // Traced: a 300 high popup at y 484 would end at 784 in a 600 high overlay, so it goes above, to
  // 484 - 300 = 184. At y 250 in a 400 high overlay neither side fits, so it is clamped to 400 -
  // 16 - 300 = 84. An avoided span from 300 to 340 puts a 200 high popup at 300 - 8 - 200 = 92; a
  // span from 100 to 140 leaves no room above, so it goes to 140 + 8 = 148.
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
    // A new pin has no remembered placement, so the result depends on nothing but this case's
    // input.
    PopupPin pin;
    EXPECT_EQ(popupPositionFor({c.anchor, c.insets, c.placement, c.avoid}, c.overlay, c.popup, pin), c.expected);
  }
  // A popup that widens keeps its right edge; a resize places it afresh.
  PopupPin pin;
  // The next three expectations share this pin and must run in this order: the first one fills it,
  // the second relies on what it holds, the third makes it start over.
  const PopupPin::Placing p{{400, 100, 500, 140}, {}, P::overAnchorStart, {}};
  // The popup starts at the anchor's left edge, 400, so its right edge is at 600.
  EXPECT_EQ(popupPositionFor(p, {800, 600}, {200, 100}, pin), (tk::Offset{400, 92}));
  // At 260 wide the right edge stays at 600, so the left edge moves to 600 - 260 = 340 instead of
  // staying at the anchor's 400.
  EXPECT_EQ(popupPositionFor(p, {800, 600}, {260, 140}, pin), (tk::Offset{340, 92}));
  // The overlay's width changed from 800 to 900, so the remembered edge no longer counts and the
  // popup is back at the anchor's left edge, 400.
  EXPECT_EQ(popupPositionFor(p, {900, 600}, {260, 140}, pin), (tk::Offset{400, 92}));
}

// The page that lies beneath the popups. Its tap handler captures `this`, so a Page has to outlive
// the view tree; the tests declare it before their Tester, which makes it the later of the two to
// be destroyed.
struct Page {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
  // Counts the taps that got through to the page, which is how the modal and the non-modal dismiss
  // layers are told apart.
  int pageTaps = 0;
  tk::ViewPtr view() {
    // This fill colour appears again in the pixel checks: wherever a rendered picture matches it,
    // the bare page shows and no popup covers it.
    auto g = tk::mk<tk::GestureDetector>(tk::mk<tk::ColoredBox>(Color(1, 0.85, 0.9, 0.95), tk::SizedBox::expand()));
    g->behavior = tk::HitTestBehavior::opaque;
    g->onTap = [this] { ++pageTaps; };
    return tk::keyed(page, g);
  }
};

// Builds one row of each kind the tests need. The handlers store the `ran` pointer and append
// their label to it, so the vector has to stay alive as long as the items may be chosen, and its
// order is the order in which the actions ran.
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
  // A section without a title separates the row from those above it but gives no header, in
  // contrast to the "Mode" section below.
  del->section = PopupMenuSection{};
  auto global = item("Global");
  global->checked = true;
  global->section = PopupMenuSection{QString("Mode")};
  // `checked` has three states: true and false make the row a choice, while an empty value, as on
  // Edit, means the row has no checked state at all. Rule therefore needs an explicit false.
  auto rule = item("Rule");
  rule->checked = false;
  auto filter = item("Show direct");
  filter->keepsOpen = true;
  filter->checked = false;
  // No onTap is set, and that is what makes the row disabled; the semantics check further down
  // expects isEnabled to be false for it.
  auto disabled = std::make_shared<PopupMenuItem>();
  disabled->label = "Unavailable";
  return {edit, copy, del, global, rule, filter, disabled};
}

// Wraps the items in a route whose anchor callback returns a fixed rectangle, so no anchor widget
// has to exist. The builder holds its own copy of the item list, but the items are shared
// pointers, so the test and the menu see the same items.
std::shared_ptr<AnchoredPopupRoute> menuRoute(std::vector<PopupMenuItemPtr> items, tk::Rect anchor,
                                              PopupPlacement placement = PopupPlacement::belowPoint) {
  return std::make_shared<AnchoredPopupRoute>([anchor] { return std::optional<tk::Rect>(anchor); }, "Close",
                                              [items](tk::BuildContext&) { return tk::mk<PopupMenu>(items); }, placement);
}

// Counts the menus that are still in the element tree rather than the navigator's history entries.
// A popped route goes on counting as 1 until its closing animation is over, which the close timing
// test depends on.
int routesOf(Tester& t) { return int(t.elements(byType<PopupMenu>()).size()); }

// Pops the route 100 ms into its opening and checks that the close still takes its whole time: 200
// ms without a picture holder, 500 ms with one.
TEST(AnchoredPopup, ClosesInItsFullTimeHoweverFarTheOpeningGot) {
  struct Case {
    const char* name;
    // `holder` says whether the route gets an AnchorPicture, `picture` whether an image is ever
    // put into it. The holder alone decides which closing time applies.
    bool holder, picture;
    int closeMs;
  };
  // A holder whose picture never came closes the long way too, drawing nothing.
  const Case cases[] = {{"no picture", false, false, 200}, {"a picture", true, true, 500}, {"a picture that failed", true, false, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t;
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<QString> ran;
    auto route = menuRoute(sampleItems(&ran), {100, 100, 200, 140});
    if (c.holder) {
      // The holder starts empty and is filled afterwards through setValue, so that the failed case
      // is simply the same holder left without a value.
      route->sourceImage = std::make_shared<AnchorPicture>(std::nullopt);
      if (c.picture) route->sourceImage->setValue(QImage(100, 40, QImage::Format_ARGB32_Premultiplied));
    }
    p.nav->currentState()->push(route);
    t.pump();
    // Stops the opening part way, so that the pop below starts from a popup that is not yet fully
    // open.
    t.pump(tk::ms(100));
    EXPECT_EQ(routesOf(t), 1);
    // Having a holder is enough for this to be true, even if its image never arrived.
    EXPECT_EQ(route->closesIntoPicture(), c.holder);
    p.nav->currentState()->pop();
    t.pump();
    t.pump(tk::ms(c.closeMs / 2));
    // Half way through the close the popup is still drawn: never invisible. Returning into the
    // picture, the drop flies between the menu and the anchor. Without the picture it has nothing
    // to return into and draws nothing.
    QImage mid = t.renderToImage();
    tk::Rect row = t.globalRect(byText("Delete"));
    // With a holder the drop may be anywhere between the menu and the anchor, so the region spans
    // the anchor rectangle (100, 100) to (200, 140) and the Delete label together. Without one the
    // label's own area is enough.
    const tk::Rect region = c.holder ? tk::Rect(100, 100, std::max(200.0, row.right), std::max(140.0, row.bottom)) : row;
    // The share of pixels that still show the bare page. Above 0.99 means that nothing is drawn
    // over it; below 0.9 means that more than a tenth is covered by the popup.
    const double page = tk::test::fractionMatching(mid, region, Color(1, 0.85, 0.9, 0.95), 0.01);
    if (c.holder && !c.picture) EXPECT_GT(page, 0.99);
    else EXPECT_LT(page, 0.9);
    // Brings the close to 20 ms before its end, 180 of 200 ms or 480 of 500 ms, where the menu
    // must still be there. The next 40 ms pass the end by 20, so the two checks enclose the
    // closing time.
    t.pump(tk::ms(c.closeMs / 2 - 20));
    EXPECT_EQ(routesOf(t), 1);
    t.pump(tk::ms(40));
    // One more frame, so that the tree can drop the finished route before it is counted.
    t.pump();
    EXPECT_EQ(routesOf(t), 0);
    // The single entry left is the page's own route.
    EXPECT_EQ(p.nav->currentState()->history().size(), 1u);
  }
}

// A tap outside closes the popup in both modes. The difference is whether the page beneath
// receives the same tap: not with a modal popup, once with a non-modal one.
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
    // A point well away from the anchor at (100, 100) and from the menu that opens there, so it
    // lands on the dismiss layer and not on a row.
    t.tapAt({700, 500});
    t.pumpAndSettle();
    EXPECT_EQ(routesOf(t), 0);
    EXPECT_EQ(p.pageTaps, modal ? 0 : 1);
    // Dismissing must not count as choosing, so no action may have run.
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

// Walks through one open menu: semantics first, then the row that keeps it open, then the disabled
// row, and last a plain row that closes it. The steps build on each other, because `ran` collects
// over the whole test and its final size is checked.
TEST(PopupMenuRows, ChoosingClosesFirstKeepsOpenTogglesAndSemanticsTellRoles) {
  Page p;
  Tester t({800, 600});
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  p.nav->currentState()->push(menuRoute(sampleItems(&ran), {100, 60, 200, 60}));
  t.pumpAndSettle();
  // The semantics tree is dumped before the owner is asked for nodes. Further down the dump is
  // repeated after each change with its result dropped: it is called for its effect on the owner,
  // so that the lookups see the new state.
  QString sem = t.dumpSemanticsTree();
  EXPECT_TRUE(sem.contains("Mode")) << sem.toStdString();
  // Rows are buttons, choices carry their checked state, the section title is a header.
  auto* owner = t.binding().semantics();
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
  t.dumpSemanticsTree();
  // The row's checked state was false when the menu opened and the test never sets it itself: the
  // tap alone flips it, while the action runs in addition.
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
  // Makes sure that the scroll really brought the last row inside the card; otherwise the tap
  // below could land outside and the disabled row would pass unproven.
  EXPECT_LT(t.globalRect(byText("Unavailable")).bottom, t.globalRect(byType<PopupMenu>()).bottom);
  t.tap(byText("Unavailable"));
  t.pump();
  EXPECT_EQ(routesOf(t), 1);
  t.tap(byText("Copy"));
  t.pumpAndSettle();
  EXPECT_EQ(ran.back(), "Copy");
  // Two toggles of "Show direct" and one "Copy" make 3, so the disabled row added nothing and Copy
  // ran once.
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(routesOf(t), 0);
}

// With a source picture the close takes 500 ms and the chosen action waits for its end. Half way,
// at 250 ms, nothing may have run yet; once the animation has settled the action has run exactly
// once.
TEST(PopupMenuRows, WithAPictureTheActionRunsAfterTheClose) {
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  auto route = menuRoute(sampleItems(&ran), {100, 60, 200, 60});
  route->sourceImage = std::make_shared<AnchorPicture>(QImage(10, 10, QImage::Format_ARGB32_Premultiplied));
  p.nav->currentState()->push(route);
  t.pumpAndSettle();
  t.tap(byText("Rule"));
  t.pump(tk::ms(250));
  EXPECT_TRUE(ran.empty());
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Rule"});
}

// Stands for an anchor: opens the menu on pointer down and hands the same press to it.
tk::ViewPtr pressAnchor(Page& p, std::shared_ptr<AnchoredPopupRoute>& route, std::vector<PopupMenuItemPtr> items) {
  // A 120 by 40 box behind a padding of 40 covers (40, 40) to (160, 80), the same rectangle that
  // is handed to menuRoute as the anchor. The two have to be changed together.
  auto box = tk::mk<tk::ColoredBox>(Color(1, 0.2, 0.4, 0.8), tk::mk<tk::SizedBox>(120, 40));
  auto l = tk::mk<tk::Listener>(box);
  l->behavior = tk::HitTestBehavior::opaque;
  // The route is stored through the reference before it is pushed, so that the move and up
  // handlers below, and the test itself, can reach it. `p` and `route` are held by reference and
  // must outlive the view; the items are copied.
  l->onPointerDown = [&p, &route, items](const tk::PointerEvent&) {
    route = menuRoute(items, {40, 40, 160, 80}, PopupPlacement::overAnchorStart);
    p.nav->currentState()->push(route);
  };
  // The press began on this listener, so its later events still arrive here although the menu now
  // lies above, and they have to be passed on by hand. Both the route and the slide handler are
  // tested first, as either may be unset when a move comes.
  l->onPointerMove = [&route](const tk::PointerEvent& e) {
    if (route && route->carried().slide) route->carried().slide(e.position);
  };
  // The release is handed over with its position, so that the menu can decide which row, if any,
  // lies under it.
  l->onPointerUp = [&route](const tk::PointerEvent& e) {
    if (route && route->carried().release) route->carried().release(e.position);
  };
  return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 40, 0, 0), l));
}

// One gesture does everything: the press at (60, 60) hits the anchor box and opens the menu, the
// moves pass over Edit and then Copy, and the release chooses. Just Copy may run, since the row
// under the release counts and not those passed on the way.
TEST(PopupMenuPress, ThePressThatOpensTheMenuSlidesOverRowsAndChoosesOnRelease) {
  Page p;
  Tester t({800, 600});
  std::vector<QString> ran;
  std::shared_ptr<AnchoredPopupRoute> route;
  t.pumpView(appAround(pressAnchor(p, route, sampleItems(&ran)), p.nav));
  auto g = t.startGesture({60, 60});
  // The menu has to be open and at rest before the gesture moves, because the row positions are
  // read from the laid out tree.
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
  EXPECT_EQ(ran, std::vector<QString>{"Copy"});
  EXPECT_EQ(routesOf(t), 0);
}

// Checks the settled card in both brightnesses by geometry and by pixels, and saves a picture of
// each to the gallery directory.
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
    // The card opens scrolled so that its checked row shows a little above the middle.
    const tk::Rect edit = t.globalRect(byText("Copy"));
    const tk::Rect card = t.globalRect(byType<PopupMenu>());
    // The first row ends above the list's top, which lies 8 below the card's edge, so the card did
    // open scrolled.
    EXPECT_LT(t.globalRect(byText("Edit")).bottom, card.top + 8);
    // The list shows 7.5 rows of 44, that is 330 high, below 8 of padding. 6/13 of 330 is about
    // 152, so the checked row's centre is expected about 160 below the card's top, with 25 of
    // tolerance.
    EXPECT_NEAR(t.globalRect(byText("Global")).center().dy - card.top, 8 + 330 * 6.0 / 13, 25);
    EXPECT_NEAR(card.left, 60, 0.5);
    EXPECT_NEAR(card.top, 40, 0.5);
    EXPECT_GE(card.width(), 160);
    EXPECT_LE(card.width(), 280);
    // The menu's surface depends on the brightness: the block level in dark, the card level in
    // light. The focus and submenu tests choose their fill by the same rule.
    const Color fill = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    // Samples a 20 by 10 patch near the card's right edge, beyond the short Copy label, so that
    // text does not disturb the share of matching pixels.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(card.right - 40, edit.top, 20, 10), fill, 0.02), 0.95);
    // The destructive row is drawn in the error colour.
    EXPECT_GT(tk::test::fractionMatching(img, t.globalRect(byText("Delete")), scheme.error, 0.15), 0.03);
    // Rows are 44 high at text scale 1.
    EXPECT_NEAR(t.globalRect(byText("Rule")).top - t.globalRect(byText("Global")).top, 44, 0.5);
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Opens three levels, Outer, Inner and Leaf, and sends three back requests: the first removes
// Leaf, the second removes Inner, and the third closes the route. The menu must survive the first
// two.
TEST(PopupMenuLevels, ABackRequestFoldsOneLevelThenClosesTheMenu) {
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  auto leaf = std::make_shared<PopupMenuItem>();
  leaf->label = "Leaf";
  // The empty handler matters: a row without an onTap and without children is disabled.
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
  EXPECT_TRUE(t.exists(byText("Leaf")));
  // maybePop asks the route first, which lets the menu use the request to fold a level. The pop()
  // used by other tests closes the menu at once, even with a submenu open.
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

// Checks the ready-made copy item twice: first its fields, which must make it a plain row that
// closes the menu, then its action, which must pass on the value and not the label shown.
TEST(CopyMenuItem, HandsTheValueToTheCopyServiceAfterTheMenuCloses) {
  Page p;
  Tester t;
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> copied;
  // The last argument is a section without a title; it must arrive on the item as a set section,
  // not be taken for none.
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

namespace tessel {
namespace {

// Gives null both for a missing element and for one whose render object is of another type, so a
// caller can assert on the result before it reads the look.
RenderPopupMenuCard* cardOf(tk::Element* e) { return e ? dynamic_cast<RenderPopupMenuCard*>(e->findRenderObject()) : nullptr; }

// The i-th match of `f` in tree order.
tk::test::Finder nth(tk::test::Finder f, size_t i) {
  // Wraps the finder in one that keeps a single match. An index past the end gives an empty list,
  // so a missing match shows up as "nothing found" and not as an access out of range. `f` is
  // copied into the closure and may be a temporary.
  return {[f, i](tk::Element* root) {
            std::vector<tk::Element*> all = f.find(root);
            return i < all.size() ? std::vector<tk::Element*>{all[i]} : std::vector<tk::Element*>{};
          },
          f.description};
}

// Root rows with one that opens a submenu of a checked choice and a plain row.
std::vector<PopupMenuItemPtr> nestedItems(std::vector<QString>* ran) {
  // The same recording item as in sampleItems: the label goes into `ran` when the row is chosen.
  auto item = [ran](QString label) {
    auto i = std::make_shared<PopupMenuItem>();
    i->label = label;
    i->onTap = [ran, label] { ran->push_back(label); };
    return i;
  };
  auto global = item("Global");
  global->checked = true;
  global->section = PopupMenuSection{QString("Routing")};
  auto rule = item("Rule");
  rule->checked = false;
  // This row has children but no onTap: choosing it opens the submenu and records nothing. While
  // the submenu is open its label exists twice, on the parent row and on the submenu's head row,
  // which is why the tests pick one through nth.
  auto mode = std::make_shared<PopupMenuItem>();
  mode->label = "Mode";
  mode->children = {global, rule};
  return {mode, item("Edit"), item("Copy"), item("Share"), item("Rename"), item("Delete")};
}

// Opens one submenu and checks it from several sides: geometry, the covered card's scale and
// dimming, the check mark, semantics, and finally that a tap on the covered card leads back to the
// root level.
TEST(PopupMenuLevels, ASubmenuUnfoldsOverItsParentWhoseCardShrinksAndDims) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    const QString name = b == Brightness::dark ? "dark" : "light";
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav, b));
    std::vector<QString> ran;
    p.nav->currentState()->push(menuRoute(nestedItems(&ran), {60, 40, 60, 40}));
    t.pumpAndSettle();
    // Measured before the submenu opens, as the starting point for the 1.12 width ratio below.
    const double rootWidth = t.renderBox(byType<PopupMenuCard>())->size.width;
    t.tap(byText("Mode"));
    t.pump();
    // 50 ms into the unfolding, to save a picture of the card while it is still moving.
    t.pump(tk::ms(50));
    t.renderToImage().save(galleryDir() + "/menu-submenu-unfolding-" + name + ".png");
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    img.save(galleryDir() + "/menu-submenu-" + name + ".png");
    std::vector<tk::Element*> cards = t.elements(byType<PopupMenuCard>());
    // Matches come in tree order, so the covered root card is at index 0 and the submenu, which
    // lies over it, at index 1.
    ASSERT_EQ(cards.size(), 2u);
    RenderPopupMenuCard* covered = cardOf(cards[0]);
    RenderPopupMenuCard* top = cardOf(cards[1]);
    ASSERT_TRUE(covered && top);
    // In the menu's own frame (the hovered menu swells a little on screen): the submenu shares
    // the root card's right edge, starts 8 above its parent row and is 1.12 times as wide as the
    // card it came from.
    tk::RenderBox* stack = t.renderBox(tk::test::descendant(byType<PopupMenu>(), byType<tk::Stack>()));
    auto inMenu = [&](tk::RenderBox* b) {
      return tk::Rect::fromQt(b->getTransformTo(stack).mapRect(QRectF(0, 0, b->size.width, b->size.height)));
    };
    const tk::Rect rootCard = inMenu(covered), subCard = inMenu(top);
    const tk::Rect parentRow = inMenu(t.renderBox(nth(byText("Mode"), 0)));
    EXPECT_NEAR(subCard.right, rootCard.right, 0.5);
    // The label sits 12 below its row's top and the card starts 8 above the row. With the first
    // row at 8 its label is at 20, so the submenu's top comes out at 20 - 12 - 8 = 0.
    EXPECT_NEAR(subCard.top, parentRow.top - 12 - 8, 1);
    EXPECT_NEAR(subCard.width(), 1.12 * rootWidth, 0.5);
    const tk::Rect sub = t.globalRect(nth(byType<PopupMenuCard>(), 1));
    const tk::Rect root = t.globalRect(nth(byType<PopupMenuCard>(), 0));
    // The covered card shrinks by 5 % and lies under a fifth of the surface colour.
    EXPECT_DOUBLE_EQ(covered->look().scale, 0.95);
    const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
    const Color fill = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    const Color dimmed = Color::lerp(fill, scheme.surface, 0.2);
    const tk::Rect below = t.globalRect(byText("Delete"));
    // The submenu has fewer rows than the root card, so Delete stays visible beneath it. Were it
    // covered, the dimmed colour would be sampled from the wrong card and the later tap would miss
    // the covered one.
    ASSERT_GT(below.top, sub.bottom);
    // The patch lies to the right of the short Delete label, so it shows the covered card's dimmed
    // fill without text.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(root.right - 60, below.top, 20, 10), dimmed, 0.02), 0.9);
    EXPECT_DOUBLE_EQ(top->look().scale, 1);
    EXPECT_EQ(top->look().dim.a, 0);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(sub.right - 80, t.globalRect(byText("Rule")).top, 20, 10), fill, 0.02), 0.9);
    // The checked row shows its mark at the row's end in the content colour.
    auto markIn = [&](const QString& label) {
      const tk::Rect r = t.globalRect(byText(label));
      return tk::test::fractionMatching(img, tk::Rect(sub.right - 40, r.top, sub.right - 16, r.bottom), scheme.onSurface, 0.2);
    };
    EXPECT_GT(markIn("Global"), 0.01);
    EXPECT_LT(markIn("Rule"), 0.001);
    // Only the top level speaks: its rows are buttons with their checked state, the head row is a
    // button, the section title a header; the covered rows are gone from semantics.
    t.dumpSemanticsTree();
    auto* owner = t.binding().semantics();
    ASSERT_TRUE(owner->findByLabel("Global"));
    EXPECT_TRUE(owner->findByLabel("Global")->config.isButton);
    EXPECT_EQ(owner->findByLabel("Global")->config.isChecked, std::optional<bool>(true));
    EXPECT_EQ(owner->findByLabel("Rule")->config.isChecked, std::optional<bool>(false));
    EXPECT_TRUE(owner->findByLabel("Routing")->config.isHeader);
    // The name stands for a single reachable node now, the head row, because the covered card's
    // rows are gone from semantics.
    ASSERT_TRUE(owner->findByLabel("Mode"));
    EXPECT_TRUE(owner->findByLabel("Mode")->config.isButton);
    EXPECT_FALSE(owner->findByLabel("Edit"));
    EXPECT_FALSE(owner->findByLabel("Delete"));
    // The label that menuRoute gave the route is still reachable, so closing the menu stays
    // possible by semantics while a submenu is open.
    ASSERT_TRUE(owner->findByLabel("Close"));
    // A tap on the covered card folds the submenu back and runs nothing; the menu stays.
    t.tapAt(below.center());
    t.pumpAndSettle();
    EXPECT_EQ(t.elements(byType<PopupMenuCard>()).size(), 1u);
    EXPECT_EQ(routesOf(t), 1);
    EXPECT_TRUE(ran.empty());
    // The root card has to grow back to its full size; a scale left at 0.95 would mean that the
    // fold did not undo the covering.
    EXPECT_DOUBLE_EQ(cardOf(t.elements(byType<PopupMenuCard>())[0])->look().scale, 1);
  }
}

// Taps the same head row three times: the first tap starts a fold, the second catches it after 60
// ms and turns it round, the third folds to the end. After that the submenu is opened anew and one
// of its rows chosen.
TEST(PopupMenuLevels, TheHeadRowFoldsBackAndATapDuringTheFoldReversesIt) {
  Page p;
  Tester t({640, 560});
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  p.nav->currentState()->push(menuRoute(nestedItems(&ran), {60, 40, 60, 40}));
  t.pumpAndSettle();
  t.tap(byText("Mode"));
  t.pumpAndSettle();
  // The rectangle is taken while the submenu is at rest and used for all the taps, since the label
  // itself moves during the fold. Index 1 is the head row; index 0 is the covered parent row.
  const tk::Rect head = t.globalRect(nth(byText("Mode"), 1));
  // Choosing the head row folds; choosing it again within the fold unfolds it again.
  t.tapAt(head.center());
  t.pump();
  t.pump(tk::ms(60));
  // Both cards must still exist here, otherwise the fold would be over already and the next tap
  // would open a submenu instead of reversing one.
  ASSERT_EQ(t.elements(byType<PopupMenuCard>()).size(), 2u);
  t.tapAt(head.center());
  t.pumpAndSettle();
  EXPECT_EQ(t.elements(byType<PopupMenuCard>()).size(), 2u);
  EXPECT_TRUE(t.exists(byText("Rule")));
  t.tapAt(head.center());
  t.pumpAndSettle();
  EXPECT_EQ(t.elements(byType<PopupMenuCard>()).size(), 1u);
  EXPECT_FALSE(t.exists(byText("Rule")));
  EXPECT_EQ(routesOf(t), 1);
  // Folding and unfolding through the head row are not choices, so no action has run up to here.
  EXPECT_TRUE(ran.empty());
  // A row of the submenu closes the whole menu and runs once.
  t.tap(byText("Mode"));
  t.pumpAndSettle();
  t.tap(byText("Rule"));
  t.pumpAndSettle();
  EXPECT_EQ(ran, std::vector<QString>{"Rule"});
  EXPECT_EQ(routesOf(t), 0);
}

// The unfolding passes its goal for a moment, but the chevron must stop at a quarter turn. A check
// of the end state alone would miss that, so the angle is followed through the animation in small
// steps.
TEST(PopupMenuLevels, TheHeadRowsChevronTurnsAQuarterAndNoFurtherWhileTheUnfoldOvershoots) {
  Page p;
  Tester t({640, 560});
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  p.nav->currentState()->push(menuRoute(nestedItems(&ran), {60, 40, 60, 40}));
  t.pumpAndSettle();
  // Returns the largest turn of any Transform in the tree, read from the matrix as atan2(sin,
  // cos). Transforms that just move or scale up give 0, and a negative turn never wins because the
  // search starts at 0.
  auto turnOf = [&] {
    double most = 0;
    for (tk::Element* e : t.elements(byType<tk::Transform>())) {
      const tk::Matrix4& m = static_cast<const tk::Transform&>(e->view()).transform;
      most = std::max(most, std::atan2(m.at(1, 0), m.at(0, 0)));
    }
    return most;
  };
  t.tap(byText("Mode"));
  double most = 0;
  // 60 frames of 8 ms cover 480 ms, closely enough spaced to catch a short overshoot.
  for (int frame = 0; frame < 60; ++frame) {
    t.pump(tk::ms(8));
    most = std::max(most, turnOf());
  }
  t.pumpAndSettle();
  // The bound is a quarter turn plus 1e-9 for rounding, so even a slight overshoot of the chevron
  // fails.
  EXPECT_LE(most, M_PI / 2 + 1e-9);
  EXPECT_NEAR(turnOf(), M_PI / 2, 1e-9);
}

// Checks how the card's rectangle and radius follow from progress, without any widgets. Both are
// linear between the parent row and the full box, and progress is not limited to 1.
TEST(PopupMenuCardLook, AtProgressZeroTheCardCoversItsParentRowInsetBy8) {
  struct Case {
    const char* name;
    // The pair holds the top and the height of the parent row: 8 and 44 make the span from 8 to 52
    // that the card covers at progress 0. Without an origin the card simply fills its box.
    std::optional<std::pair<double, double>> origin;
    double progress;
    tk::Rect rect;
    double radius;
  };
  const tk::Size size{300, 200};
  // In a 300 by 200 box at progress 0.5 the sides are half way from 8 to 0, so 4, the bottom is
  // (52 + 200) / 2 = 126 and the radius (16 + 24) / 2 = 20. At 1.1 the left is 8 - 8.8 = -0.8, the
  // bottom 52 + 1.1 * 148 = 214.8 and the radius 16 + 1.1 * 8 = 24.8.
  const Case cases[] = {
      {"open root card", std::nullopt, 1, {0, 0, 300, 200}, 24},
      {"submenu at its start", std::make_pair(8.0, 44.0), 0, {8, 8, 292, 52}, 16},
      {"submenu half way", std::make_pair(8.0, 44.0), 0.5, {4, 4, 296, 126}, 20},
      {"submenu open", std::make_pair(8.0, 44.0), 1, {0, 0, 300, 200}, 24},
      {"overshoot passes the box", std::make_pair(8.0, 44.0), 1.1, {-0.8, -0.8, 300.8, 214.8}, 24.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuCardLook look;
    look.origin = c.origin;
    look.progress = c.progress;
    const tk::Rect r = look.rectIn(size);
    EXPECT_NEAR(r.left, c.rect.left, 1e-9);
    EXPECT_NEAR(r.top, c.rect.top, 1e-9);
    EXPECT_NEAR(r.right, c.rect.right, 1e-9);
    EXPECT_NEAR(r.bottom, c.rect.bottom, 1e-9);
    EXPECT_NEAR(look.radius(), c.radius, 1e-9);
  }
}

// Makes `count` rows labelled from "Group 0" on. With an index in `checked` all rows are choices
// and the one at that index is checked; without it the rows carry no checked state, so the list
// has nothing to scroll to.
std::vector<PopupMenuItemPtr> longItems(int count, std::optional<int> checked) {
  std::vector<PopupMenuItemPtr> items;
  for (int i = 0; i < count; ++i) {
    auto item = std::make_shared<PopupMenuItem>();
    item->label = QString("Group %1").arg(i);
    item->onTap = [] {};
    item->checked = checked ? std::optional<bool>(i == *checked) : std::nullopt;
    items.push_back(item);
  }
  return items;
}

// A card is as wide as its widest row: a choice row that is not checked has no mark to make room
// for, and a detail line wider than the labels widens the card instead of being cut.
TEST(PopupMenuCardWidth, FollowsTheWidestRowAsItLaysOut) {
  struct Case {
    const char* name;
    bool withDetail;
  };
  for (const Case& c : {Case{"unchecked choices", false}, Case{"a detail wider than the labels", true}}) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<PopupMenuItemPtr> items;
    for (QString label : {"Ordered by the name", "Ordered by delay"}) {
      auto i = std::make_shared<PopupMenuItem>();
      i->label = label;
      i->onTap = [] {};
      // In the first case both rows are unchecked choices, so the card must reserve no room for a
      // mark. In the second they are plain rows and the first one gets a detail line longer than
      // either label.
      if (!c.withDetail) i->checked = false;
      else if (items.empty()) i->detail = QString("Sorted again after every delay test of the group");
      items.push_back(i);
    }
    p.nav->currentState()->push(menuRoute(items, {60, 40, 60, 40}));
    t.pumpAndSettle();
    const double card = t.globalRect(byType<PopupMenuCard>()).width();
    double widest = 0;
    for (const auto& i : items) widest = std::max(widest, t.globalRect(byText(i->label)).width());
    if (c.withDetail) widest = std::max(widest, t.globalRect(byText(*items[0]->detail)).width());
    // Besides the widest text the card has 24 for the row's own sides and 16 for the card's, so a
    // text 180 wide makes a card of 220. Room kept for a missing mark, or a detail line that is
    // cut, would break the sum.
    EXPECT_NEAR(card, widest + 24 + 16, 1.0);
  }
}

// A lazily built menu of `items` showing at most 7 rows, below (60, 40).
void pushLazyMenu(Page& p, std::vector<PopupMenuItemPtr> items) {
  auto route = std::make_shared<AnchoredPopupRoute>([] { return std::optional<tk::Rect>(tk::Rect{60, 40, 60, 40}); }, "Close",
                                                    [items](tk::BuildContext&) {
                                                      auto m = tk::mk<PopupMenu>(items);
                                                      // A limit of 7 gives a card that shows 7.5 rows, the
                                                      // half row hinting that there is more to scroll.
                                                      m->maxVisibleItems = 7;
                                                      return m;
                                                    },
                                                    PopupPlacement::belowPoint);
  p.nav->currentState()->push(route);
}

// Opens a menu of 100 rows and checks where it is scrolled to, how high its card is, and that rows
// far from the visible part have no elements.
TEST(PopupMenuLazyList, OpensScrolledToItsCheckedRowAndBuildsOnlyWhatShows) {
  struct Case {
    const char* name;
    std::optional<int> checked;
    int firstWhole;    // the first row shown whole
    double firstTop;   // its top below the list's top
  };
  // Scrolled by 16.5 rows, that is 726, the first row shown whole is 17, whose top at 17 * 44 =
  // 748 lies 22 below the list's top. Row 2 is near the start already, so the list cannot scroll
  // up any further and stays at 0, as it does without a choice.
  const Case cases[] = {{"checked at 20: 16.5 rows down", 20, 17, 22}, {"checked at 2", 2, 0, 0}, {"no choice", std::nullopt, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav));
    auto items = longItems(100, c.checked);
    pushLazyMenu(p, items);
    t.pumpAndSettle();
    const tk::Rect card = t.globalRect(byType<PopupMenuCard>());
    // 7.5 rows of 44 and 8 of padding above and below: 330 + 16 = 346, whatever the number of
    // items.
    EXPECT_NEAR(card.height(), 7.5 * 44 + 16, 0.5);
    // Taking 12 from the label's top gives the row's top, and adding 8 to the card's top gives the
    // list's top; the difference is what firstTop states.
    EXPECT_NEAR(t.globalRect(byText(QString("Group %1").arg(c.firstWhole))).top - 12 - (card.top + 8), c.firstTop, 0.5);
    // Rows far away are not built.
    EXPECT_FALSE(t.exists(byText("Group 60")));
    EXPECT_LE(card.width(), 280);
  }
}

// A press that slides off the card, below its visible rows (where the lazy list keeps rows laid
// out beyond the card) or above it, highlights nothing and its release chooses nothing.
TEST(PopupMenuLazyList, APressSlidOffTheCardChoosesNothing) {
  // The sign chooses the side: 24 below the card's bottom edge or 24 above its top edge.
  for (double beyond : {24.0, -24.0}) {
    SCOPED_TRACE(beyond);
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<QString> ran;
    std::vector<PopupMenuItemPtr> items;
    for (int i = 0; i < 100; ++i) {
      auto item = std::make_shared<PopupMenuItem>();
      item->label = QString("Group %1").arg(i);
      // The label is copied into the handler, while `ran` is held by reference and has to outlive
      // the menu.
      item->onTap = [&ran, label = item->label] { ran.push_back(label); };
      items.push_back(item);
    }
    pushLazyMenu(p, items);
    t.pumpAndSettle();
    const tk::Rect card = t.globalRect(byType<PopupMenuCard>());
    // A mouse press, whose slide goes from row to row; a touch slide would scroll a card as long
    // as this one.
    auto g = t.startGesture(t.center(byText("Group 3")), tk::PointerDeviceKind::mouse);
    t.pump();
    g.moveTo({t.center(byText("Group 3")).dx, beyond > 0 ? card.bottom + beyond : card.top + beyond});
    t.pump();
    g.up();
    t.pumpAndSettle();
    EXPECT_TRUE(ran.empty()) << (ran.empty() ? "" : ran.front().toStdString());
    // The menu stays open as well: letting go outside the card after a press on a row is not a tap
    // outside.
    EXPECT_EQ(t.elements(byType<PopupMenuCard>()).size(), 1u);
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The lazy menu's widths come without a layout per label where no emoji can occur: they must
// match what a row lays out, or labels would be cut off.
TEST(PopupMenuLazyWidth, MatchesTheLaidOutLabelWithAndWithoutEmoji) {
  struct Case {
    const char* name;
    QString label;
    double scale;
    bool bold;
    std::optional<QString> trailing;
  };
  const Case cases[] = {
      {"ascii", "Proxy group 12", 1, false, {}},
      {"accents and Cyrillic", QString::fromUtf8("Prêt à partir · Группа"), 1, false, {}},
      {"Arabic", QString::fromUtf8("مجموعة الوكلاء"), 1, false, {}},
      {"emoji", QString::fromUtf8("Hong Kong 🇭🇰 01"), 1, false, {}},
      {"larger text", "Auto select", 1.3, false, {}},
      {"bold text", "Auto select", 1, true, {}},
      {"tabular count", "Rules", 1, false, QString("1204")},
      {"tabular count, larger", "Rules", 1.3, false, QString("118")},
      {"count with a separator", "Rules", 1, false, QString("1,204")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double measured = 0, laidOut = 0;
    auto item = std::make_shared<PopupMenuItem>();
    item->label = c.label;
    item->trailing = c.trailing;
    // Both widths are taken inside a builder because they need a context that carries the theme,
    // the text scale and the bold flag. The two variables are captured by reference and filled
    // while the view is pumped.
    auto probe = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) {
      measured = popupMenuLazyWidthOf(ctx, {item});
      const tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::subheadline);
      // 24 is the room at the row's sides. A trailing text adds a gap of 8 and its own width in
      // tabular figures, the style it has to be measured in for the digits to agree.
      laidOut = 24 + EmojiText::widthOf(ctx, c.label, style);
      if (c.trailing) laidOut += 8 + EmojiText::widthOf(ctx, *c.trailing, TextStyleExtension::toTabular(style));
      return tk::SizedBox::expand();
    });
    tk::MediaQueryData data;
    data.size = {800, 600};
    data.textScaler.factor = c.scale;
    data.boldText = c.bold;
    Tester t;
    t.pumpView(tk::mk<tk::MediaQuery>(data, tk::mk<Theme>(pinnedTheme(Brightness::light), probe)));
    // Shows that the builder ran and measured a real text: had it not, both widths would still be
    // 0 and the comparison below would pass without meaning.
    EXPECT_GT(laidOut, 40);
    EXPECT_NEAR(measured, laidOut, 0.5);
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Everything an opening makes goes with its close: the route itself, the listeners on the
// anchor's picture, the elements, semantics nodes and frame callbacks.
TEST(PopupMenuCycles, OpeningAndClosingLeavesNothingBehind) {
  Page p;
  Tester t({640, 560});
  t.pumpView(appAround(p.view(), p.nav));
  std::vector<QString> ran;
  auto items = nestedItems(&ran);
  // What is compared between cycles. The defaulted operator compares member by member, so a
  // difference in a single count fails the test.
  struct Left {
    size_t elements;
    int semantics;
    int transient;
    size_t history;
    bool operator==(const Left&) const = default;
  };
  auto left = [&] {
    t.dumpSemanticsTree();
    return Left{t.elements(tk::test::byPredicate([](tk::Element*) { return true; })).size(),
                int(t.dumpSemanticsTree().count('\n')), tk::Scheduler::instance().transientCallbackCount(),
                p.nav->currentState()->history().size()};
  };
  auto cycle = [&](bool submenu) {
    auto route = menuRoute(items, {60, 40, 160, 80});
    // The picture is kept in a local of its own, so that it outlives the route and can be asked
    // afterwards whether any listener stayed on it.
    auto picture = std::make_shared<AnchorPicture>(QImage(100, 40, QImage::Format_ARGB32_Premultiplied));
    route->sourceImage = picture;
    // The weak pointer watches the route without keeping it alive. Once the test drops its own
    // pointer after the push, whatever still holds the route after the close shows as not expired.
    std::weak_ptr<AnchoredPopupRoute> weak = route;
    p.nav->currentState()->push(route);
    route.reset();
    t.pumpAndSettle();
    if (submenu) {
      t.tap(byText("Mode"));
      t.pumpAndSettle();
    }
    // Pops with the submenu still open in the cycles that opened one, so that the elements of both
    // levels have to go in a single close.
    p.nav->currentState()->pop();
    t.pumpAndSettle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(picture->hasListeners());
  };
  // The first cycle runs before the baseline is taken, so that anything made once at first use is
  // counted in it and not taken for a leak.
  cycle(true);
  const Left first = left();
  EXPECT_EQ(first.transient, 0);
  EXPECT_EQ(first.history, 1u);
  // The submenu is opened for i = 0, 3, 6 and 9, so both kinds of cycle are repeated and mixed.
  for (int i = 0; i < 12; ++i) cycle(i % 3 == 0);
  EXPECT_EQ(left(), first);
  EXPECT_EQ(routesOf(t), 0);
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Runs the same submenu opening in two settings and looks at the first frames: with reduced motion
// the card is complete at once, with glass it is still unfolding. The settled look is checked
// afterwards.
TEST(PopupMenuLevels, WithGlassOnTheCardsFrostAndWithReducedMotionTheSubmenuShowsAtOnce) {
  struct Case {
    const char* name;
    bool glass, reduced;
  };
  const Case cases[] = {{"glass", true, false}, {"reduced motion", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({640, 560});
    tk::MediaQueryData data;
    data.size = {640, 560};
    data.disableAnimations = c.reduced;
    tk::ViewPtr app = appAround(p.view(), p.nav, Brightness::dark);
    // The scope wraps the app before the media query goes around both, so the glass setting and
    // the motion setting reach the menu independently of each other.
    if (c.glass) app = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, app);
    t.pumpView(tk::mk<tk::MediaQuery>(data, app));
    std::vector<QString> ran;
    p.nav->currentState()->push(menuRoute(nestedItems(&ran), {60, 40, 60, 40}));
    t.pumpAndSettle();
    t.tap(byText("Mode"));
    t.pump();
    // 16 ms, about one frame, is far too short for the unfolding. A progress of 1 at this point
    // therefore means that the animation was skipped.
    t.pump(tk::ms(16));
    std::vector<tk::Element*> cards = t.elements(byType<PopupMenuCard>());
    ASSERT_EQ(cards.size(), 2u);
    const PopupMenuCardLook look = cardOf(cards[1])->look();
    if (c.reduced) {
      EXPECT_DOUBLE_EQ(look.progress, 1);
      // The covered card must jump too: its shrinking to 0.95 belongs to the same transition as
      // the submenu's unfolding.
      EXPECT_DOUBLE_EQ(cardOf(cards[0])->look().scale, 0.95);
    } else {
      EXPECT_LT(look.progress, 1);
    }
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    img.save(galleryDir() + "/menu-submenu-" + (c.glass ? "glass" : "reduced") + "-dark.png");
    // The cards are looked up anew, as this is the state after settling and not the copy of the
    // look taken during the unfolding.
    const PopupMenuCardLook open = cardOf(t.elements(byType<PopupMenuCard>())[1])->look();
    EXPECT_EQ(open.glass.has_value(), c.glass);
    EXPECT_EQ(open.rim.has_value(), c.glass);
    // Each level's card is a glass pane of its own.
    EXPECT_EQ(t.dumpLayerTree().count("LiquidGlassLayer"), c.glass ? 2 : 0);
    // The top card is drawn and its rows read on it.
    const ColorScheme& scheme = *pinnedTheme(Brightness::dark)->colorScheme();
    const tk::Rect rule = t.globalRect(byText("Rule"));
    EXPECT_GT(tk::test::fractionMatching(img, rule, scheme.onSurface, 0.25), 0.05);
    // Less than half of the row's area may match the page's colour, so the card really lies behind
    // the text instead of letting the page show through.
    EXPECT_LT(tk::test::fractionMatching(img, rule, Color(1, 0.85, 0.9, 0.95), 0.05), 0.5);
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Drives presses that begin on a menu that is already open. What counts is the row under the
// release, except after a long stay on a submenu row, which opens it without a release.
TEST(PopupMenuRowPress, PressSlideAndReleaseChooseTheRowUnderTheRelease) {
  struct Case {
    const char* name;
    int buttons;
    std::vector<const char*> path;  // press at the first, slide over the rest, release at the last
    int holdMs;                     // still on the last row before the release
    std::vector<QString> ran;
    bool submenu;  // the submenu is open afterwards
  };
  const Case cases[] = {
      {"slide from one row to another", tk::kPrimaryButton, {"Edit", "Copy", "Share"}, 0, {"Share"}, false},
      {"back where it started", tk::kPrimaryButton, {"Edit", "Copy", "Edit"}, 0, {"Edit"}, false},
      {"hold on a submenu row opens it; the release chooses nothing", tk::kPrimaryButton, {"Edit", "Mode"}, 420, {}, true},
      {"a short stay on a submenu row chooses it on release", tk::kPrimaryButton, {"Edit", "Mode"}, 200, {}, true},
      {"a secondary press is not a row press", tk::kSecondaryButton, {"Edit", "Copy"}, 0, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<QString> ran;
    p.nav->currentState()->push(menuRoute(nestedItems(&ran), {60, 40, 60, 40}));
    t.pumpAndSettle();
    auto g = t.startGesture(t.center(byText(c.path.front())), tk::PointerDeviceKind::mouse, c.buttons);
    t.pump();
    // Starts at 1 because the press itself was made on the first name of the path. A frame after
    // each move lets the menu follow the slide.
    for (size_t i = 1; i < c.path.size(); ++i) {
      g.moveTo(t.center(byText(c.path[i])));
      t.pump();
    }
    if (c.holdMs > 0) t.pump(tk::ms(c.holdMs));
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(ran, c.ran);
    // Two cards mean that the submenu is open, one that the menu stayed as it was, none that a
    // choice closed it. In the hold case the head row lies over its parent row under the pointer,
    // so two cards also show that the release did not choose the head row and fold the submenu
    // again.
    EXPECT_EQ(t.elements(byType<PopupMenuCard>()).size(), c.submenu ? 2u : (c.ran.empty() ? 1u : 0u));
  }
}

}  // namespace
}  // namespace tessel

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "tessel_ui/surfaces/press_region.h"

namespace tessel {
namespace {

// The same 88 px touch slide on two menus: on a short one it moves the press from row to row, on a
// long one the card scrolls and takes the press away from the rows.
TEST(PopupMenuRowPress, ATouchSlideStaysARowPressUnlessTheCardScrolls) {
  struct Case {
    const char* name;
    bool longMenu;
    std::vector<QString> ran;
  };
  const Case cases[] = {
      {"a short menu: the release chooses the row under it", false, {"Share"}},
      {"a long menu: the slide scrolls the card and chooses nothing", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    Tester t({640, 560});
    t.pumpView(appAround(p.view(), p.nav));
    std::vector<QString> ran;
    std::vector<PopupMenuItemPtr> items = sampleItems(&ran);
    if (!c.longMenu) {
      // Keeps Edit and Copy and adds Share, so three rows fit into the card and there is nothing
      // to scroll.
      items.resize(2);
      auto share = std::make_shared<PopupMenuItem>();
      share->label = "Share";
      share->onTap = [&ran] { ran.push_back("Share"); };
      items.push_back(share);
    }
    p.nav->currentState()->push(menuRoute(items, {60, 40, 60, 40}));
    t.pumpAndSettle();
    // The long menu opens scrolled to its checked row, so Global is sure to be visible at the
    // start, while Edit is out of view.
    const QString from = c.longMenu ? "Global" : "Edit";
    const tk::Offset start = t.center(byText(from));
    auto g = t.startGesture(start, tk::PointerDeviceKind::touch);
    t.pump();
    // Well past the touch slop, in steps, onto the last row of the short menu.
    for (int i = 1; i <= 8; ++i) {
      // 88 is two rows of 44, which leads from Edit to Share. In eight steps of 11 the slide
      // arrives as a drag rather than as one jump.
      g.moveTo(start + tk::Offset(0, 88.0 * i / 8));
      t.pump();
    }
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(routesOf(t), c.ran.empty() ? 1 : 0);
  }
}

// Looks at the drop in the middle of the opening, in all four combinations of glass and
// brightness, and then at the open menu, where the number of glass panes must not have grown.
TEST(AnchoredPopup, WithGlassOnTheOpeningDropIsAGlassPane) {
  for (bool glassOn : {false, true})
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(glassOn);
      SCOPED_TRACE(int(b));
      Page p;
      Tester t({640, 480});
      tk::ViewPtr app = appAround(p.view(), p.nav, b);
      if (glassOn) app = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, app);
      t.pumpView(app);
      std::vector<QString> ran;
      p.nav->currentState()->push(menuRoute(sampleItems(&ran), {300, 60, 340, 100}, PopupPlacement::overAnchorEnd));
      t.pump();
      // 90 ms after the first frame the drop is still growing into the menu, so this is the moment
      // to look at its layer.
      t.pump(tk::ms(90));
      const QString name = QString("menu-opening-%1-%2.png").arg(glassOn ? "glass" : "plain", b == Brightness::dark ? "dark" : "light");
      const QImage img = t.renderToImage();
      img.save(galleryDir() + "/" + name);
      EXPECT_EQ(t.dumpLayerTree().contains("LiquidGlassLayer"), glassOn);
      if (glassOn) {
        // The drop runs the glass program (in the standard quality too), holding the popup's reach.
        const auto layers = testing::glassLayersOf(t.renderBox(byType<PopupMenuCard>()));
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_NE(layers[0]->program, nullptr);
        // The hold has to be set and to contain the top left corner of the glass rectangle drawn
        // now, so the growing drop starts within the area it holds.
        ASSERT_TRUE(layers[0]->hold.has_value());
        EXPECT_TRUE(layers[0]->hold->contains(layers[0]->rect.topLeft()));
      }
      // Once open, the menu's own card carries the glass; the drop is gone.
      t.pumpAndSettle();
      // A single layer, not two: a drop left behind after the opening would be counted in addition
      // to the card's own glass.
      EXPECT_EQ(t.dumpLayerTree().count("LiquidGlassLayer"), glassOn ? 1 : 0);
    }
}

// The label of the row (or "anchor") whose area holds the keyboard focus, empty for none.
QString focusedOf(Tester& t, const std::vector<QString>& labels, tk::Rect anchor) {
  // Returns an empty text when nothing or just a focus scope has the focus, and "?" when the focus
  // is on something that is neither the anchor nor a listed row, so that a failing check shows
  // which of the two it was.
  tk::FocusNode* f = tk::FocusManager::instance().primaryFocus();
  if (!f || f->isScope()) return {};
  const tk::Rect r = f->rect();
  // The anchor is tried before the rows, so a focused area that covers the anchor's centre is
  // reported as "anchor" whatever else it covers.
  if (r.contains(anchor.center())) return "anchor";
  // The first label whose centre lies in the focused area wins. Where two rows overlap, as with an
  // open submenu, the order of `labels` decides, so the upper level's rows have to come first.
  for (const QString& l : labels)
    for (tk::Element* e : t.elements(byText(l)))
      if (auto* box = dynamic_cast<tk::RenderBox*>(e->findRenderObject()); box && box->attached() &&
          r.contains(box->localToGlobal(tk::Offset(box->size.width / 2, box->size.height / 2))))
        return l;
  return "?";
}

// One long run over the keyboard, where each step starts from the focus that the previous one
// left. It ends with the same anchor opening the menu a second time, which proves that the focus
// came back in a usable state.
TEST(PopupMenuKeyboard, ArrowsMoveEnterAndSpaceChooseEscapeFoldsAndTheFocusReturnsToTheAnchor) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(int(b));
    Page p;
    Tester t({640, 480});
    std::vector<QString> ran;
    auto item = [&ran](QString label) {
      auto i = std::make_shared<PopupMenuItem>();
      i->label = label;
      i->onTap = [&ran, label] { ran.push_back(label); };
      return i;
    };
    auto more = std::make_shared<PopupMenuItem>();
    more->label = "More";
    more->children = {item("Leaf one"), item("Leaf two")};
    auto disabled = std::make_shared<PopupMenuItem>();
    disabled->label = "Unavailable";
    auto keep = item("Show direct");
    keep->keepsOpen = true;
    keep->checked = false;
    const std::vector<PopupMenuItemPtr> items{item("Edit"), item("Copy"), more, disabled, keep};
    // The same area that the padding of 40 and the 120 by 40 box give the press region below;
    // focusedOf recognises the anchor by its centre.
    const tk::Rect anchor{40, 40, 160, 80};
    auto region = tk::mk<PressRegion>(tk::mk<tk::SizedBox>(120, 40));
    // The route is made anew on each activation, so the anchor can open the menu again later in
    // the test.
    region->onTap = [&] { p.nav->currentState()->push(menuRoute(items, anchor)); };
    region->overlay = StateOverlay::all();
    t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::only(40, 40, 0, 0), region)),
                         p.nav, b));
    // A submenu's rows first: they lie over the covered card's.
    const std::vector<QString> labels{"Leaf one", "Leaf two", "Edit", "Copy", "More", "Unavailable", "Show direct"};
    auto focused = [&] { return focusedOf(t, labels, anchor); };
    // Settles after each key, so that focus changes and the animations of folding and closing are
    // over before the next check.
    auto key = [&](int k) {
      t.sendKey(k);
      t.pumpAndSettle();
    };
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), "anchor");
    key(Qt::Key_Return);
    ASSERT_EQ(routesOf(t), 1);
    // Down from the popup's own scope reaches the first row; the ends go round; disabled rows are skipped.
    struct Step {
      int key;
      const char* focus;
    };
    // Up from Edit, the first row, goes round to Show direct, the last, and Down from there
    // returns to Edit.
    for (Step s : {Step{Qt::Key_Down, "Edit"}, Step{Qt::Key_Down, "Copy"}, Step{Qt::Key_Up, "Edit"}, Step{Qt::Key_Up, "Show direct"},
                   Step{Qt::Key_Down, "Edit"}}) {
      key(s.key);
      EXPECT_EQ(focused(), s.focus);
    }
    // Moves from Edit to Copy, so that the picture has a focused row with an unfocused one
    // directly above it for comparison.
    key(Qt::Key_Down);
    t.renderToImage().save(galleryDir() + "/menu-focused-row-" + QString(b == Brightness::dark ? "dark" : "light") + ".png");
    {
      // The focused row wears the focus colour over the card.
      QImage img = t.renderToImage();
      const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
      const Color fill = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
      // The focus overlay is white in dark and black in light, at 0x1F / 255, about 12 %, over the
      // card's fill.
      const Color focus = b == Brightness::dark ? Color::lerp(fill, Color(1, 1, 1, 1), 0x1F / 255.0) : Color::lerp(fill, Color(1, 0, 0, 0), 0x1F / 255.0);
      const tk::Rect copy = t.globalRect(byText("Copy"));
      // The strip from 4 to 40 right of the label is inside the row but free of text, so nearly
      // all of it must have the focus colour.
      const tk::Rect beside{copy.right + 4, copy.top, copy.right + 40, copy.bottom};
      EXPECT_GT(tk::test::fractionMatching(img, beside, focus, 0.02), 0.9);
      const tk::Rect edit = t.globalRect(byText("Edit"));
      // The unfocused row above, sampled in the same way, must show the plain fill, so the colour
      // belongs to the focused row and not to the whole card.
      EXPECT_GT(tk::test::fractionMatching(img, {edit.right + 4, edit.top, edit.right + 40, edit.bottom}, fill, 0.02), 0.9);
    }
    // Space flips a choice that keeps the menu open.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    ASSERT_EQ(focused(), "Show direct");
    key(Qt::Key_Space);
    EXPECT_EQ(ran, std::vector<QString>{"Show direct"});
    EXPECT_EQ(routesOf(t), 1);
    // Enter unfolds a submenu and the focus goes into it; Escape folds it, back onto its parent row.
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    ASSERT_TRUE(t.exists(byText("Leaf one")));
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), "Leaf one");
    key(Qt::Key_Escape);
    EXPECT_FALSE(t.exists(byText("Leaf one")));
    EXPECT_EQ(routesOf(t), 1);
    // The focus must be back on the row that opened the submenu, not at the start of the menu, so
    // that the arrows go on from where the user was.
    EXPECT_EQ(focused(), "More");
    // Escape on the root level closes the menu; the anchor has the focus again.
    key(Qt::Key_Escape);
    EXPECT_EQ(routesOf(t), 0);
    EXPECT_EQ(focused(), "anchor");
    // Enter on a plain row chooses it and closes the menu.
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(ran, (std::vector<QString>{"Show direct", "Edit"}));
    EXPECT_EQ(routesOf(t), 0);
    EXPECT_EQ(focused(), "anchor");
  }
}

}  // namespace
}  // namespace tessel
