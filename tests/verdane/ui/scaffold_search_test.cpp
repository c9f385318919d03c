// The page scaffold's search: where the bar field grows from and how it returns, the bar search
// layout, opening and closing by the button, Cancel, focus loss, Ctrl+F and back, the docked
// field at a page's foot, the keyword chips, and pictures of each state.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/card_route.h"
#include "verdane/ui/scaffold.h"

#include "app_harness.h"

#include <gtest/gtest.h>

namespace ks::ui {
namespace {
using tessel::IconButtonData;
using testing::Framed;
using tk::test::byText;
using tk::test::byType;

// --- Geometry ---------------------------------------------------------------------------------

TEST(SearchOrigin, AGroupedSegmentFoldsTowardTheSwellAndASingleButtonIsItsOwnOrigin) {
  const tk::Rect swell{100, 10, 196, 54};
  struct Case {
    const char* name;
    std::optional<tk::Rect> lead;
    tk::Rect from, to;
    bool single;
  } cases[] = {
      {"single", std::nullopt, swell, swell, true},
      {"segment on the right", tk::Rect{152, 10, 196, 54}, {100, 10, 196, 54}, {100, 10, 152, 54}, false},
      {"segment on the left", tk::Rect{100, 10, 144, 54}, {100, 10, 196, 54}, {144, 10, 196, 54}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchOrigin o = SearchOrigin::of(swell, c.lead, std::nullopt);
    EXPECT_EQ(o.from, c.from);
    EXPECT_EQ(o.to, c.to);
    EXPECT_EQ(o.single, c.single);
    EXPECT_FALSE(o.home);
  }
  const SearchOrigin homed = SearchOrigin::of(swell, std::nullopt, tk::Rect{0, 0, 84, 60});
  EXPECT_EQ(homed.home, (tk::Rect{20, 8, 64, 52}));
  EXPECT_DOUBLE_EQ(homed.withField({300, 10, 500, 54}).toField(), 400 - 148);
  EXPECT_DOUBLE_EQ(homed.toField(), 0);
}

TEST(SearchOrigin, TheReturnFollowsTheButtonAndTheBar) {
  const tk::Rect r{0, 0, 44, 44};
  const SearchOrigin single = SearchOrigin::of(r, std::nullopt, std::nullopt);
  const SearchOrigin homed = SearchOrigin::of(r, std::nullopt, r);
  const SearchOrigin grouped = SearchOrigin::of({0, 0, 88, 44}, tk::Rect{0, 0, 44, 44}, std::nullopt);
  struct Case {
    const char* name;
    std::optional<SearchOrigin> origin;
    bool compact;
    SearchReturn kind;
  } cases[] = {
      {"unmeasured", std::nullopt, false, SearchReturn::group}, {"grouped", grouped, true, SearchReturn::group},
      {"wide", single, false, SearchReturn::morph},             {"compact", single, true, SearchReturn::droplet},
      {"compact with leading", homed, true, SearchReturn::pinch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(searchReturnFor(c.origin, c.compact), c.kind);
  }
}

TEST(BarSearchLayout, TheFieldFillsTheBarBesideItsViewsAndIsCappedWithoutCancel) {
  const tk::Size bar{800, 72};
  struct Case {
    const char* name;
    double side;
    bool cancel, rtl;
    tk::Rect field;
    std::optional<tk::Rect> sideRect, cancelRect;
    tk::Rect origin;
  } cases[] = {
      // Wide bar: at most 280 wide, at the end.
      {"wide", 0, false, false, {500, 14, 780, 58}, std::nullopt, std::nullopt, {736, 14, 780, 58}},
      // Side views move with the capped field.
      {"wide with side views", 96, false, false, {500, 14, 780, 58}, tk::Rect{392, 14, 488, 58}, std::nullopt,
       {736, 14, 780, 58}},
      // Compact: the field spans to the cancel square.
      {"compact", 0, true, false, {20, 14, 724, 58}, std::nullopt, tk::Rect{736, 14, 780, 58}, {680, 14, 724, 58}},
      {"compact right to left", 44, true, true, {76, 14, 724, 58}, tk::Rect{736, 14, 780, 58}, tk::Rect{20, 14, 64, 58},
       {76, 14, 120, 58}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarSearchLayout l = barSearchLayout(bar, 0, 0, 20, c.side, c.cancel, c.rtl);
    EXPECT_EQ(l.field, c.field);
    EXPECT_EQ(l.side, c.sideRect);
    EXPECT_EQ(l.cancel, c.cancelRect);
    EXPECT_EQ(l.defaultOrigin, c.origin);
  }
}

TEST(BarSearchLayout, TheFieldGrowsFromItsOriginAndTheSideViewsSitOutsideIt) {
  const BarSearchLayout l = barSearchLayout({800, 72}, 0, 0, 20, 44, true, false);
  SearchFrame f = SearchFrame::closedRest();
  EXPECT_EQ(barFieldRect(f, l, std::nullopt, true), l.defaultOrigin);
  f.growth = 1;
  EXPECT_EQ(barFieldRect(f, l, std::nullopt, true), l.field);
  // At full growth a leading view ends 12 before the field, the cancel button starts 12 after it.
  const tk::Rect side = besideFieldRect(f, *l.side, l.field, true, false, std::nullopt);
  EXPECT_DOUBLE_EQ(side.right, l.field.left - 12);
  EXPECT_EQ(side.size(), l.side->size());
  const tk::Rect cancel = besideFieldRect(f, *l.cancel, l.field, false, false, std::nullopt);
  EXPECT_DOUBLE_EQ(cancel.left, l.field.right + 12);
  // Half grown: half the size, still tucked inside the field's edge.
  f.growth = 0.5;
  const tk::Rect half = besideFieldRect(f, *l.side, l.field, true, false, std::nullopt);
  EXPECT_DOUBLE_EQ(half.width(), 22);
  EXPECT_GT(half.right, l.field.left);
  // Lifting grows a rectangle about its centre by at most a quarter.
  EXPECT_EQ(liftedRect({0, 0, 44, 44}, 1), (tk::Rect{-5.5, -5.5, 49.5, 49.5}));
  EXPECT_EQ(liftedRect({0, 0, 400, 40}, 1).width(), 416);
}

// --- The scaffold ------------------------------------------------------------------------------

struct Heard {
  std::vector<QString> texts;
};

std::shared_ptr<Scaffold> searchablePage(const QString& title, std::shared_ptr<Heard> heard, int actions = 1) {
  auto page = baseScaffold(title, tk::mk<tk::Center>(tk::mk<tk::Text>("Body of " + title)));
  auto state = std::make_shared<AppBarSearchState>();
  state->onSearch = [heard](const QString& q) { heard->texts.push_back(q); };
  page->searchState = state;
  for (int i = 0; i < actions; ++i) {
    IconButtonData d;
    d.glyph = moreGlyph();
    d.tooltip = QString("Action %1").arg(i + 1);
    d.onPressed = [] {};
    page->actions.push_back(d);
  }
  return page;
}

tk::SemanticsNode* findNode(tk::test::Tester& t, const std::function<bool(const tk::SemanticsNode&)>& match) {
  tk::SemanticsNode* found = nullptr;
  std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* n) {
    if (!found && match(*n)) found = n;
    for (auto& c : n->children) walk(c.get());
  };
  t.dumpSemanticsTree();
  walk(t.binding().semantics()->root());
  return found;
}

tk::SemanticsNode* button(tk::test::Tester& t, const QString& tooltip) {
  return findNode(t, [&](const tk::SemanticsNode& n) { return n.config.isButton && n.config.tooltip == tooltip; });
}

tk::SemanticsNode* searchField(tk::test::Tester& t) {
  return findNode(t, [](const tk::SemanticsNode& n) { return n.config.isTextField; });
}

void tapButton(tk::test::Tester& t, const QString& tooltip) {
  tk::SemanticsNode* b = button(t, tooltip);
  ASSERT_TRUE(b) << tooltip.toStdString();
  t.tapAt(b->rect.center());
}

bool fieldFocused(tk::test::Tester& t) {
  tk::SemanticsNode* f = searchField(t);
  return f && f->config.isFocused;
}

QString gallery(const char* name, tessel::Brightness b) {
  return QString("scaffold_search_%1_%2").arg(name, b == tessel::Brightness::dark ? "dark" : "light");
}

// The bar's strip holds the field's fill (the raised surface) across most of its width.
double fieldFillShare(const QImage& img, const tk::Rect& field, QColor pageColour) {
  int differing = 0, total = 0;
  const int y = int(field.center().dy);
  for (int x = int(field.left) + 30; x < int(field.right) - 30; x += 4) {
    ++total;
    const QColor c = img.pixelColor(x, y);
    if (std::abs(c.red() - pageColour.red()) + std::abs(c.green() - pageColour.green()) +
            std::abs(c.blue() - pageColour.blue()) > 6)
      ++differing;
  }
  return total ? double(differing) / total : 0;
}

TEST(ScaffoldSearch, OnACompactBarTheFieldGrowsOverTheBarAndCancelReturns) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    auto heard = std::make_shared<Heard>();
    Framed f({400, 700}, searchablePage("Profiles", heard), b);
    const QColor page = f.t.renderToImage().pixelColor(200, 600);
    ASSERT_TRUE(button(f.t, "Search"));
    ASSERT_TRUE(button(f.t, "Action 1"));
    EXPECT_FALSE(searchField(f.t));
    tapButton(f.t, "Search");
    f.t.pump(tk::ms(16));
    f.t.pump(tk::ms(60));
    testing::saveToGallery(f.t.renderToImage(), gallery("compact_opening", b));
    f.t.pumpAndSettle();
    // Settled: the title and actions leave the bar; the field holds the focus.
    EXPECT_FALSE(f.t.exists(byText("Profiles")));
    EXPECT_FALSE(button(f.t, "Action 1"));
    EXPECT_TRUE(fieldFocused(f.t));
    tk::SemanticsNode* cancel = button(f.t, "Cancel");
    ASSERT_TRUE(cancel);
    tk::SemanticsNode* field = searchField(f.t);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->config.hint.isEmpty() ? field->config.label : field->config.hint, "Search");
    EXPECT_GT(field->rect.width(), 250);
    EXPECT_LT(field->rect.right, cancel->rect.left);
    const QImage open = f.t.renderToImage();
    EXPECT_GT(fieldFillShare(open, field->rect, page), 0.5);
    testing::saveToGallery(open, gallery("compact_open", b));
    f.t.enterText(byType<tessel::SearchField>(), "abc");
    EXPECT_EQ(heard->texts.back(), "abc");
    testing::saveToGallery(f.t.renderToImage(), gallery("compact_typed", b));
    tapButton(f.t, "Cancel");
    f.t.pump(tk::ms(16));
    f.t.pump(tk::ms(200));
    testing::saveToGallery(f.t.renderToImage(), gallery("compact_closing", b));
    f.t.pumpAndSettle();
    EXPECT_EQ(heard->texts.back(), "");
    EXPECT_TRUE(f.t.exists(byText("Profiles")));
    EXPECT_TRUE(button(f.t, "Action 1"));
    EXPECT_TRUE(button(f.t, "Search"));
    EXPECT_FALSE(searchField(f.t));
    EXPECT_TRUE(f.t.takeErrors().empty());
  }
}

TEST(ScaffoldSearch, OnAWideBarAnEmptyFieldClosesWhenFocusLeaves) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    auto heard = std::make_shared<Heard>();
    Framed f({1280, 720}, searchablePage("Rules", heard, 2), b);
    tapButton(f.t, "Search");
    f.t.pumpAndSettle();
    // The title stays on a wide bar; the field takes at most 280 at the end.
    EXPECT_TRUE(f.t.exists(byText("Rules")));
    tk::SemanticsNode* field = searchField(f.t);
    ASSERT_TRUE(field);
    // At most 280 wide at the bar's end (the pointer over it swells it a little).
    EXPECT_NEAR(field->rect.width(), 280, 12);
    EXPECT_NEAR(field->rect.center().dx, 1260 - 140, 4);
    EXPECT_FALSE(button(f.t, "Cancel"));
    testing::saveToGallery(f.t.renderToImage(), gallery("wide_open", b));
    // With text the search stays when focus leaves; emptied, it closes.
    f.t.enterText(byType<tessel::SearchField>(), "geo");
    tk::FocusManager::instance().setPrimaryFocus(nullptr);
    f.t.pumpAndSettle();
    EXPECT_TRUE(searchField(f.t));
    f.t.enterText(byType<tessel::SearchField>(), "");
    tk::FocusManager::instance().setPrimaryFocus(nullptr);
    f.t.pumpAndSettle();
    EXPECT_FALSE(searchField(f.t));
    EXPECT_TRUE(button(f.t, "Action 2"));
  }
}

// The bar search layer fades as a whole, its glass too: closing, the field's glass is gone with
// the layer's opacity (by 0.29 s for a grouped search button), while the motion still runs.
TEST(ScaffoldSearch, WithGlassTheClosingFieldFadesWithItsLayer) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    auto heard = std::make_shared<Heard>();
    Framed f({1280, 720}, searchablePage("Rules", heard), b, true);
    auto panes = [&] { return int(f.t.dumpLayerTree().count(QStringLiteral("LiquidGlassLayer rect"))); };
    const int closed = panes();
    tapButton(f.t, "Search");
    f.t.pumpAndSettle();
    // Open, the field's glass stands where the bar's actions were.
    EXPECT_EQ(panes(), closed);
    // An empty field closes on a wide bar when the focus leaves.
    tk::FocusManager::instance().setPrimaryFocus(nullptr);
    f.t.pump(tk::ms(16));
    f.t.pump(tk::ms(384));
    EXPECT_GT(tk::Scheduler::instance().transientCallbackCount(), 0) << "the closing motion runs on";
    EXPECT_EQ(panes(), closed);
    testing::saveToGallery(f.t.renderToImage(), gallery("wide_glass_closing", b));
    f.t.pumpAndSettle();
    EXPECT_EQ(panes(), closed);
    EXPECT_TRUE(f.t.takeErrors().empty());
  }
}

TEST(ScaffoldSearch, CtrlFOpensTheSearchOrSelectsItsText) {
  auto heard = std::make_shared<Heard>();
  Framed f({1280, 720}, searchablePage("Logs", heard));
  // Nothing has focus yet: the key still opens the search.
  f.t.sendKeyDown(Qt::Key_F, Qt::ControlModifier);
  f.t.sendKeyUp(Qt::Key_F, Qt::ControlModifier);
  f.t.pumpAndSettle();
  ASSERT_TRUE(fieldFocused(f.t));
  f.t.enterText(byType<tessel::SearchField>(), "abc");
  // A repeat is not handled; a new press selects the whole text without moving the bar.
  EXPECT_FALSE(f.t.sendKeyDown(Qt::Key_F, Qt::ControlModifier, {}, true));
  // The field lets the focus go, as after a press elsewhere (back to the page's route); the text
  // keeps the search open.
  auto* route = dynamic_cast<tk::ModalRoute*>(f.nav->currentState()->current());
  ASSERT_TRUE(route);
  ASSERT_TRUE(tk::FocusManager::instance().primaryFocus());
  tk::FocusManager::instance().primaryFocus()->unfocus();
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), &route->focusScope);
  f.t.pumpAndSettle();
  ASSERT_TRUE(searchField(f.t));
  EXPECT_FALSE(fieldFocused(f.t));
  EXPECT_TRUE(f.t.sendKeyDown(Qt::Key_F, Qt::ControlModifier));
  f.t.pump();
  EXPECT_TRUE(fieldFocused(f.t));
  auto* ed = dynamic_cast<tessel::SearchField*>(const_cast<tk::View*>(&f.t.element(byType<tessel::SearchField>())->view()));
  ASSERT_TRUE(ed);
  EXPECT_EQ(ed->controller->selection().start(), 0);
  EXPECT_EQ(ed->controller->selection().end(), 3);
  EXPECT_TRUE(f.t.takeErrors().empty());
}

TEST(ScaffoldSearch, CtrlFIsLeftToOthersWhereTheSearchCannotOpen) {
  struct Case {
    const char* name;
    bool searchable, covered, sorting;
  } cases[] = {{"page without search", false, false, false},
               {"page under another route", true, true, false},
               {"page in sort mode", true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto heard = std::make_shared<Heard>();
    auto page = searchablePage("Home", heard);
    if (!c.searchable) page->searchState = nullptr;
    page->sortable = c.sorting;
    Framed f({1280, 720}, page);
    if (c.sorting) {
      tapButton(f.t, "Sort");
      f.t.pumpAndSettle();
    }
    if (c.covered) {
      f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(
          [](tk::BuildContext&) -> tk::ViewPtr { return baseScaffold("Details", tk::SizedBox::expand()); }));
      f.t.pumpAndSettle();
    }
    EXPECT_FALSE(f.t.sendKeyDown(Qt::Key_F, Qt::ControlModifier));
    f.t.pumpAndSettle();
    EXPECT_FALSE(searchField(f.t));
  }
}

TEST(ScaffoldSearch, WithAnimationsOffTheBarSettlesAtOnce) {
  auto heard = std::make_shared<Heard>();
  Framed f({400, 700}, searchablePage("Profiles", heard));
  f.t.setDisableAnimations(true);
  f.t.pump();
  tapButton(f.t, "Search");
  f.t.pump();
  f.t.pump();
  EXPECT_FALSE(f.t.exists(byText("Profiles")));
  EXPECT_TRUE(button(f.t, "Cancel"));
  tapButton(f.t, "Cancel");
  f.t.pump();
  f.t.pump();
  EXPECT_TRUE(f.t.exists(byText("Profiles")));
  EXPECT_FALSE(searchField(f.t));
}

TEST(ScaffoldSearch, BackClosesTheSearchBeforeThePage) {
  auto heard = std::make_shared<Heard>();
  Framed f({1280, 720}, baseScaffold("Home", tk::SizedBox::expand()));
  f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(
      [heard](tk::BuildContext&) -> tk::ViewPtr { return searchablePage("Details", heard); }));
  f.t.pumpAndSettle();
  tapButton(f.t, "Search");
  f.t.pumpAndSettle();
  f.t.enterText(byType<tessel::SearchField>(), "x");
  f.nav->currentState()->maybePop();
  f.t.pumpAndSettle();
  EXPECT_EQ(f.nav->currentState()->history().size(), 2u);
  EXPECT_FALSE(searchField(f.t));
  EXPECT_EQ(heard->texts.back(), "");
  f.nav->currentState()->maybePop();
  f.t.pumpAndSettle();
  EXPECT_EQ(f.nav->currentState()->history().size(), 1u);
}

// A single search button in the same slot on the page below and on a pushed page: the pushed one
// takes the slot over, so the one below goes at once (out of semantics from the first frames)
// instead of fading out next to it on its own spring; the same glyph is not swapped for itself.
// Popped, the page below has its own button back.
TEST(ScaffoldSearch, ASearchButtonTakesOverTheSlotOfTheOneBelow) {
  auto searchButtons = [](tk::test::Tester& t) {
    int n = 0;
    std::function<void(tk::SemanticsNode*)> walk = [&](tk::SemanticsNode* node) {
      if (node->config.isButton && node->config.tooltip == "Search") ++n;
      for (auto& c : node->children) walk(c.get());
    };
    t.dumpSemanticsTree();
    walk(t.binding().semantics()->root());
    return n;
  };
  auto heard = std::make_shared<Heard>();
  Framed f({1280, 720}, searchablePage("Home", heard, 0));
  ASSERT_EQ(searchButtons(f.t), 1);
  f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(
      [heard](tk::BuildContext&) -> tk::ViewPtr { return searchablePage("Details", heard, 0); }));
  f.t.pump();
  f.t.pump(tk::ms(16));
  f.t.pump(tk::ms(16));
  EXPECT_EQ(searchButtons(f.t), 1) << "the pushed page's search button took the slot over";
  EXPECT_FALSE(f.t.exists(tk::test::descendant(byType<tessel::BarItemGlyph>(), byType<tk::Stack>())));
  f.t.pumpAndSettle();
  EXPECT_EQ(searchButtons(f.t), 1);
  f.nav->currentState()->maybePop();
  f.t.pumpAndSettle();
  EXPECT_EQ(f.nav->currentState()->history().size(), 1u);
  EXPECT_EQ(searchButtons(f.t), 1);
  EXPECT_TRUE(f.t.takeErrors().empty());
}

TEST(ScaffoldSearch, AMobilePushedPageDocksTheFieldWithCancelOnlyWhileInUse) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    auto heard = std::make_shared<Heard>();
    Framed f({400, 700}, baseScaffold("Home", tk::SizedBox::expand()), b);
    f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(
        [heard](tk::BuildContext&) -> tk::ViewPtr { return searchablePage("Connections", heard); }));
    f.t.pumpAndSettle();
    // No search button in the bar; the field waits at the foot without its cancel button.
    EXPECT_FALSE(button(f.t, "Search"));
    tk::SemanticsNode* field = searchField(f.t);
    ASSERT_TRUE(field);
    EXPECT_GT(field->rect.top, 600);
    EXPECT_FALSE(button(f.t, "Cancel"));
    testing::saveToGallery(f.t.renderToImage(), gallery("docked_idle", b));
    f.t.enterText(byType<tessel::SearchField>(), "tcp");
    f.t.pumpAndSettle();
    EXPECT_EQ(heard->texts.back(), "tcp");
    ASSERT_TRUE(button(f.t, "Cancel"));
    EXPECT_LT(searchField(f.t)->rect.right, button(f.t, "Cancel")->rect.left);
    testing::saveToGallery(f.t.renderToImage(), gallery("docked_in_use", b));
    tapButton(f.t, "Cancel");
    f.t.pumpAndSettle();
    EXPECT_EQ(heard->texts.back(), "");
    EXPECT_FALSE(fieldFocused(f.t));
    EXPECT_FALSE(button(f.t, "Cancel"));
  }
}

// The docked field starts at the reading direction's start and its cancel button sits at the end,
// so a right-to-left page has the button on the left.
TEST(ScaffoldSearch, TheDockedCancelSitsAtTheEndOfTheReadingDirection) {
  for (bool rtl : {false, true}) for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const char* name = rtl ? "right to left" : "left to right";
    auto heard = std::make_shared<Heard>();
    Framed f({400, 700}, baseScaffold("Home", tk::SizedBox::expand()), b);
    f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>([heard, rtl](tk::BuildContext&) -> tk::ViewPtr {
      tk::ViewPtr page = searchablePage("Connections", heard);
      // Arabic reads right to left.
      if (rtl)
        page = tk::mk<tk::Localizations>(
            QLocale(QLocale::Arabic),
            std::vector<tk::DelegatePtr>{
                tessel::uiLocalizationsDelegate([](const QLocale&) { return kitLabelsFor(QLocale(QLocale::English)); }),
                tk::widgetsLocalizationsDelegate()},
            page);
      return page;
    }));
    f.t.pumpAndSettle();
    f.t.enterText(byType<tessel::SearchField>(), "tcp");
    f.t.pumpAndSettle();
    const tk::Rect field = f.t.globalRect(byType<tessel::SearchField>());
    tk::SemanticsNode* cancel = button(f.t, "Cancel");
    ASSERT_TRUE(cancel) << name;
    const tk::Rect button = cancel->rect;
    if (rtl) {
      EXPECT_LT(button.right, field.left) << name;
      EXPECT_NEAR(button.left, 16, 1) << name;
      EXPECT_NEAR(field.right, 400 - 16, 1) << name;
    } else {
      EXPECT_GT(button.left, field.right) << name;
      EXPECT_NEAR(button.right, 400 - 16, 1) << name;
      EXPECT_NEAR(field.left, 16, 1) << name;
    }
    testing::saveToGallery(f.t.renderToImage(), gallery(rtl ? "docked_rtl" : "docked_ltr", b));
  }
}

// The docked cancel button takes input exactly while the field is in use: at once when text comes
// in (before it has faded half way in), and not at all once the field is empty and unfocused
// (while it still fades out).
TEST(ScaffoldSearch, TheDockedCancelTakesInputExactlyWhileTheFieldIsInUse) {
  auto heard = std::make_shared<Heard>();
  Framed f({400, 700}, baseScaffold("Home", tk::SizedBox::expand()));
  f.nav->currentState()->push(std::make_shared<tessel::CardPageRoute>(
      [heard](tk::BuildContext&) -> tk::ViewPtr { return searchablePage("Connections", heard); }));
  f.t.pumpAndSettle();
  f.t.enterText(byType<tessel::SearchField>(), "tcp");
  f.t.pump();
  f.t.pump(tk::ms(16));
  ASSERT_TRUE(button(f.t, "Cancel")) << "a shown cancel button is out of reach while it fades in";
  tapButton(f.t, "Cancel");
  f.t.pump();
  EXPECT_EQ(heard->texts.back(), "");
  f.t.pump(tk::ms(16));
  EXPECT_FALSE(button(f.t, "Cancel")) << "the hidden cancel button still takes input while it fades out";
  f.t.pumpAndSettle();
  EXPECT_FALSE(button(f.t, "Cancel"));
}

// The chips stand in from the sides by the lists' start inset: 16 up to 402 wide (also at 400..402,
// where the page inset is already 20), 20 beyond.
TEST(ScaffoldSearch, KeywordChipsStandInByTheListsStartInset) {
  struct Case {
    double width, inset;
  } cases[] = {{380, 16}, {401, 16}, {403, 20}, {800, 20}};
  for (const Case& c : cases) {
    tk::ValueNotifier<std::vector<ScaffoldKeyword>> keywords{{{"tcp", [] {}, "net"}}};
    auto page = baseScaffold("Requests", tk::SizedBox::expand());
    page->keywords = &keywords;
    Framed f({c.width, 600}, page);
    ASSERT_TRUE(f.t.exists(byText("tcp"))) << c.width;
    EXPECT_NEAR(f.t.globalRect(tk::test::ancestor(byText("tcp"), byType<tessel::Chip>())).left, c.inset, 0.5) << c.width;
  }
}

TEST(ScaffoldSearch, KeywordChipsShowUnderTheBarUntilTheListEmpties) {
  tk::ValueNotifier<std::vector<ScaffoldKeyword>> keywords{{}};
  std::vector<QString> removed;
  auto page = baseScaffold("Requests", tk::SizedBox::expand());
  page->keywords = &keywords;
  Framed f({800, 600}, page);
  EXPECT_FALSE(f.t.exists(byText("tcp")));
  auto remove = [&](QString filter) {
    removed.push_back(filter);
    std::vector<ScaffoldKeyword> rest;
    for (const auto& k : keywords.value())
      if (k.filter != filter) rest.push_back(k);
    keywords.setValue(rest);
  };
  keywords.setValue({{"tcp", [&] { remove("net"); }, "net"}, {"Direct", [&] { remove("rule"); }, "rule"}});
  f.t.pumpAndSettle();
  ASSERT_TRUE(f.t.exists(byText("tcp")));
  ASSERT_TRUE(f.t.exists(byText("Direct")));
  EXPECT_GT(f.t.globalRect(byText("tcp")).top, 72);
  EXPECT_LT(f.t.globalRect(byText("tcp")).right, f.t.globalRect(byText("Direct")).left);
  testing::saveToGallery(f.t.renderToImage(), gallery("keywords", tessel::Brightness::light));
  f.t.tap(byText("tcp"));
  f.t.pumpAndSettle();
  EXPECT_EQ(removed, std::vector<QString>{"net"});
  EXPECT_FALSE(f.t.exists(byText("tcp")));
  keywords.setValue({});
  f.t.pumpAndSettle();
  EXPECT_FALSE(f.t.exists(byText("Direct")));
}

}  // namespace
}  // namespace ks::ui
