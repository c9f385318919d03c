// Bar item presence: items paint fully outside routes, follow their card route's bar items, stay
// at their place at rest while their page moves, pair with a leaving item in the same slot, and
// publish the filled flag to what they wrap.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/navigation_dock.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "platform/toolkit/widgets/flex.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/search_field.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/shell/route_queries.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/stack.h"

#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::Tester;

tk::ViewPtr redItem(std::shared_ptr<tk::ValueNotifier<bool>>* filled) {
  return BarItemPresence::item(tk::mk<tk::Builder>([filled](tk::BuildContext& ctx) -> tk::ViewPtr {
    if (filled) *filled = BarItemPresence::filledOf(ctx);
    return tk::mk<tk::ColoredBox>(tk::colors::red, tk::mk<tk::SizedBox>(40, 40));
  }));
}

TEST(BarItemPresenceOutsideRoutes, PaintsFullyAndPublishesTheFilledFlag) {
  std::shared_ptr<tk::ValueNotifier<bool>> filled;
  bool outsideNone = false;
  Tester t({200, 200});
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    outsideNone = BarItemPresence::filledOf(ctx) == nullptr;
    return redItem(&filled);
  })));
  EXPECT_TRUE(outsideNone);
  ASSERT_NE(filled, nullptr);
  EXPECT_TRUE(filled->value());
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {20, 20}), tk::colors::red));
}

// Every bar item's glass is one group, so items never refract each other; the held dock is in none.
TEST(BarItemPresenceOutsideRoutes, ItemsShareOneGlassGroupAndTheHeldDockIsInNone) {
  Tester t({300, 200});
  const void* groups[4] = {nullptr, nullptr, nullptr, reinterpret_cast<const void*>(1)};
  auto probe = [&groups](int i) {
    return tk::mk<tk::Builder>([&groups, i](tk::BuildContext& ctx) -> tk::ViewPtr {
      groups[i] = LiquidGlassGroup::of(ctx);
      return tk::mk<tk::SizedBox>(40, 40);
    });
  };
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Row>(tk::Views{
      BarItemPresence::item(probe(0)), BarItemPresence::title(probe(1)), BarItemPresence::foot(probe(2)),
      BarItemPresence::held(probe(3))})));
  EXPECT_NE(groups[0], nullptr);
  EXPECT_EQ(groups[0], groups[1]);
  EXPECT_EQ(groups[0], groups[2]);
  EXPECT_EQ(groups[3], nullptr) << "the held dock is in no glass group";
}

TEST(BarItemPresenceOnCards, ReturnsWhenTheRouteAboveLeaves) {
  Tester t({300, 300});
  auto key = tk::globalKey<tk::NavigatorState>();
  auto nav = tk::keyed(key, tk::mk<tk::Navigator>());
  nav->onGenerateRoute = [](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<CardPageRoute>([](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Align>(tk::Alignment::topLeft(), redItem(nullptr)));
    }, s);
  };
  t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light), nav));
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {20, 20}), tk::colors::red));
  key->currentState()->push(std::make_shared<CardPageRoute>(
      [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(tk::colors::blue, tk::SizedBox::expand()); }));
  t.pumpAndSettle();
  key->currentState()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {20, 20}), tk::colors::red));
  EXPECT_TRUE(t.takeErrors().empty());
}

// A navigator of card pages, each a white page with one item at `inset` from the top left.
struct Pages {
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key = tk::globalKey<tk::NavigatorState>();
  static tk::RoutePtr page(tk::ViewPtr item, double inset) {
    return std::make_shared<CardPageRoute>([item, inset](tk::BuildContext&) -> tk::ViewPtr {
      auto placed = tk::mk<tk::Padding>(tk::EdgeInsets::only(inset, inset, 0, 0), item);
      return tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Align>(tk::Alignment::topLeft(), placed));
    });
  }
  tk::ViewPtr view(tk::ViewPtr first) {
    auto nav = tk::keyed(key, tk::mk<tk::Navigator>());
    nav->onGenerateRoute = [first](const tk::RouteSettings&) -> tk::RoutePtr { return page(first, 10); };
    return tk::mk<Theme>(testing::pinnedTheme(Brightness::light), nav);
  }
};

// A square of `color` holding a glyph marked for pairing.
tk::ViewPtr square(tk::KeyPtr key, Color color, GlyphPtr glyph) {
  auto icon = tk::mk<GlyphIcon>(std::move(glyph));
  icon->size = 16;
  auto box = tk::mk<tk::ColoredBox>(color, tk::mk<tk::SizedBox>(40, 40, tk::mk<tk::Center>(tk::mk<BarItemGlyph>(icon))));
  box->key = std::move(key);
  return BarItemPresence::item(box);
}

// In its slot the item sits under its portal; lifted, it lives in the overlay instead.
bool inSlot(Tester& t, const tk::KeyPtr& k) { return t.exists(tk::test::ancestor(tk::test::byKey(k), tk::test::byType<tk::OverlayPortal>())); }

TEST(BarItemPresenceOnCards, APushedPageBringsItsItemInAtItsRestPlaceAndPutsItBack) {
  Tester t({300, 300});
  Pages p;
  t.pumpView(p.view(tk::mk<tk::SizedBox>(0, 0)));
  t.pumpAndSettle();
  auto k = tk::valueKey<QString>("item");
  p.key->currentState()->push(Pages::page(square(k, tk::colors::red, menuCheckGlyph()), 10));
  t.pump();
  t.pump(tk::ms(120));
  ASSERT_TRUE(t.exists(tk::test::byKey(k)));
  EXPECT_FALSE(inSlot(t, k)) << "lifted while the page slides in";
  const tk::Offset moving = t.center(tk::test::byKey(k));
  EXPECT_NEAR(moving.dx, 30, 0.5) << "at its place at rest, not with the sliding page";
  EXPECT_NEAR(moving.dy, 30, 0.5);
  t.pump(tk::ms(160));
  EXPECT_FALSE(inSlot(t, k));
  const Color mid = tk::test::pixelAt(t.renderToImage(), {30, 30});
  EXPECT_GT(mid.r, mid.g + 0.2) << "fading in at its place";
  t.pumpAndSettle();
  EXPECT_TRUE(inSlot(t, k)) << "back in its slot once the route rests";
  EXPECT_NEAR(t.globalRect(tk::test::byKey(k)).left, 10, 0.5);
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {14, 14}), tk::colors::red));
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(BarItemPresenceOnCards, AnArrivingItemTakesOverTheSlotOfALeavingOne) {
  struct Case {
    const char* name;
    double inset;      // of the arriving item; the leaving one sits at 10
    bool otherGlyph;
    bool pairs;
    bool swaps;
  };
  const Case cases[] = {
      {"same place, same glyph", 10, false, true, false},
      {"same place, another glyph", 10, true, true, true},
      {"half a pixel apart", 10.5, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({300, 300});
    Pages p;
    auto leavingKey = tk::valueKey<QString>("leaving"), arrivingKey = tk::valueKey<QString>("arriving");
    t.pumpView(p.view(square(leavingKey, tk::colors::blue, menuCheckGlyph())));
    t.pumpAndSettle();
    p.key->currentState()->push(
        Pages::page(square(arrivingKey, tk::colors::red, c.otherGlyph ? clearSearchGlyph() : menuCheckGlyph()), c.inset));
    t.pump();
    t.pump(tk::ms(16));
    t.pump(tk::ms(16));
    const Color at = tk::test::pixelAt(t.renderToImage(), {13, 13});
    if (c.pairs) EXPECT_TRUE(tk::test::colorsClose(at, tk::colors::red, 0.02)) << "the arriving item shows at once";
    else EXPECT_LT(at.r, 0.5) << "an unpaired item fades in on its spring";
    const auto swapping = tk::test::descendant(tk::test::byType<BarItemGlyph>(), tk::test::byType<tk::Stack>());
    EXPECT_EQ(t.exists(swapping), c.swaps);
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(swapping)) << "the swap ends";
    EXPECT_TRUE(inSlot(t, arrivingKey));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {13, 13}), tk::colors::red));
    EXPECT_TRUE(t.takeErrors().empty());
  }
}


// The lifted copy follows the carrying routes from the root overlay; an item that leaves its route
// while lifted (taken out of the page, or its page moved under a navigator of its own, as the
// home shell does when the window widens) must not leave the copy listening to what it followed.
TEST(BarItemPresenceOnCards, AnItemThatLeavesItsRouteWhileLiftedLeavesNothingBehind) {
  enum class Change { removed, movedUnderANavigator };
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {{"taken out of the page", Change::removed}, {"moved under a navigator of its own", Change::movedUnderANavigator}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Outlives the tester, whose teardown unmounts the builder listening to it.
    tk::ValueNotifier<bool> changed{false};
    Tester t({300, 300});
    auto itemKey = tk::valueKey<QString>("item");
    auto content = tk::globalKey<>("content");
    auto nestedKey = tk::globalKey<tk::NavigatorState>();
    const Change change = c.change;
    auto item = square(itemKey, tk::colors::red, menuCheckGlyph());
    auto navKey = tk::globalKey<tk::NavigatorState>();
    auto nav = tk::keyed(navKey, tk::mk<tk::Navigator>());
    nav->onGenerateRoute = [&, item](const tk::RouteSettings& s) -> tk::RoutePtr {
      return std::make_shared<CardPageRoute>([&, item](tk::BuildContext&) -> tk::ViewPtr {
        return tk::mk<tk::ListenableBuilder>(&changed, [&, item](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
          const bool now = changed.value();
          if (change == Change::removed) {
            tk::ViewPtr inner = now ? tk::ViewPtr(tk::mk<tk::SizedBox>(40, 40)) : item;
            return tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Align>(tk::Alignment::topLeft(), inner));
          }
          tk::ViewPtr page = tk::keyed(content, tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Align>(tk::Alignment::topLeft(), item)));
          if (!now) return page;
          auto nested = tk::keyed(nestedKey, tk::mk<tk::Navigator>());
          nested->onGenerateRoute = [page](const tk::RouteSettings& rs) -> tk::RoutePtr {
            return std::make_shared<RootPageRoute>(page, rs);
          };
          return nested;
        });
      }, s);
    };
    t.pumpView(tk::mk<Theme>(testing::pinnedTheme(Brightness::light), nav));
    t.pumpAndSettle();
    navKey->currentState()->push(std::make_shared<CardPageRoute>(
        [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(tk::colors::blue, tk::SizedBox::expand()); }));
    t.pump();
    t.pump(tk::ms(60));
    ASSERT_TRUE(t.exists(tk::test::byKey(itemKey)));
    ASSERT_FALSE(inSlot(t, itemKey)) << "lifted while the page above arrives";
    changed.setValue(true);
    t.pump(tk::ms(16));
    t.pump(tk::ms(16));
    t.pumpAndSettle();
    navKey->currentState()->pop();
    t.pumpAndSettle();
    if (change == Change::removed) {
      EXPECT_FALSE(t.exists(tk::test::byKey(itemKey))) << "no copy left in the overlay";
    } else {
      ASSERT_TRUE(t.exists(tk::test::byKey(itemKey)));
      EXPECT_TRUE(inSlot(t, itemKey)) << "back in its slot under the new navigator";
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {13, 13}), tk::colors::red));
    }
    EXPECT_TRUE(t.takeErrors().empty());
    changed.dispose();
  }
}


// Lifted into the root overlay (its page covered by the page above), the copy stands in an overlay
// of its own, so a popup opened from it has one; lifted within its own navigator it uses that one.
TEST(BarItemPresenceOnCards, TheCopyInTheRootOverlayHasAnOverlayOfItsOwn) {
  Tester t({300, 300});
  tk::OverlayState* nearest = nullptr;
  tk::OverlayState* root = nullptr;
  auto item = BarItemPresence::item(tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    nearest = tk::Overlay::of(ctx);
    root = tk::Overlay::of(ctx, true);
    return tk::mk<tk::ColoredBox>(tk::colors::red, tk::mk<tk::SizedBox>(40, 40));
  }));
  Pages p;
  t.pumpView(p.view(item));
  t.pumpAndSettle();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(nearest, root) << "in its slot the page's overlay is the navigator's";
  p.key->currentState()->push(std::make_shared<CardPageRoute>(
      [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(tk::colors::blue, tk::SizedBox::expand()); }));
  t.pump();
  t.pump(tk::ms(60));
  ASSERT_NE(nearest, nullptr);
  EXPECT_NE(nearest, root) << "the lifted copy has no overlay of its own";
  t.pumpAndSettle();
  p.key->currentState()->pop();
  t.pumpAndSettle();
  EXPECT_EQ(nearest, root) << "back in its slot";
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {30, 30}), tk::colors::red));
  EXPECT_TRUE(t.takeErrors().empty());
}


// A page whose animations are paused (a hidden or covered page) still lets its items go when a
// page is pushed above it: they jump to their end instead of waiting, lifted over the new page,
// for a tick that never comes.
TEST(BarItemPresenceOnCards, AnItemWithoutTickingJumpsToItsEnd) {
  tk::ValueNotifier<bool> ticking{true};
  Tester t({300, 300});
  auto k = tk::valueKey<QString>("item");
  auto item = square(k, tk::colors::red, menuCheckGlyph());
  auto paused = tk::mk<tk::ListenableBuilder>(&ticking, [&ticking, item](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::TickerMode>(ticking.value(), item);
  });
  Pages p;
  t.pumpView(p.view(paused));
  t.pumpAndSettle();
  ticking.setValue(false);
  t.pump();
  p.key->currentState()->push(std::make_shared<CardPageRoute>(
      [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(tk::colors::blue, tk::SizedBox::expand()); }));
  t.pumpAndSettle();
  EXPECT_TRUE(inSlot(t, k)) << "still lifted over the page above";
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {14, 14}), tk::colors::blue)) << "the item shows over the page above";
  p.key->currentState()->pop();
  t.pumpAndSettle();
  ticking.setValue(true);
  t.pumpAndSettle();
  EXPECT_TRUE(inSlot(t, k));
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {14, 14}), tk::colors::red)) << "back once the page above left";
  EXPECT_TRUE(t.takeErrors().empty());
  ticking.dispose();
}

// The narrow home shell as a user meets it on the theme page: a card page with a bar item and the
// held dock at its foot, a page pushed over it. A change of the theme (its mode or its accent) that
// also hands the dock new destinations (their labels in another language, at another text scale,
// one fewer as the operator's configuration turns an entry off) rebuilds the dock's destinations,
// which follow the theme, before the bar lays out its content anew; and a page that drops its item
// and dock as the theme changes leaves their copies to go after their states. With the page above
// arriving or at rest, the item and the dock lifted or in place, nothing reads what the bar's old
// view or a gone state held, and the dock shows the new labels.
TEST(BarItemPresenceRebuilds, TheHeldDockFollowsEveryThemeChangeUnderThePageAbove) {
  struct Step {
    Brightness brightness;
    std::optional<Color> accent;
    QString label;
    double textScale;
    int destinations;  // none: the page drops its item and its dock, their states go
  };
  const Step steps[] = {
      {Brightness::light, std::nullopt, "Home", 1, 3},
      {Brightness::dark, std::nullopt, "Home", 1, 3},
      {Brightness::dark, Color{1, 0.8, 0.2, 0.2}, "Home", 1, 3},
      {Brightness::dark, Color{1, 0.8, 0.2, 0.2}, "Startseite", 1, 2},
      {Brightness::light, std::nullopt, "Accueil", 1.3, 3},
      {Brightness::dark, std::nullopt, "Accueil", 1, 0},
      {Brightness::light, std::nullopt, "Home", 1, 3},
  };
  enum class Above { none, arriving, atRest };
  struct Case {
    const char* name;
    Above above;
  };
  const Case cases[] = {{"no page above", Above::none}, {"the page above arriving", Above::arriving}, {"the page above at rest", Above::atRest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Outlives the tester, whose teardown unmounts the builders listening to it.
    tk::ValueNotifier<int> step{0};
    Tester t({560, 480});
    auto itemKey = tk::valueKey<QString>("item");
    auto navKey = tk::globalKey<tk::NavigatorState>();
    auto page = [&](tk::BuildContext&) -> tk::ViewPtr {
      return tk::mk<tk::ListenableBuilder>(&step, [&](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        const Step& s = steps[step.value()];
        if (s.destinations == 0) return tk::mk<tk::ColoredBox>(tk::colors::white, tk::SizedBox::expand());
        std::vector<NavigationDockDestination> destinations{{menuCheckGlyph(), s.label}};
        for (int i = 1; i < s.destinations; ++i) destinations.push_back({clearSearchGlyph(), s.label + QString::number(i)});
        auto dock = BarItemPresence::held(tk::mk<NavigationDock>(destinations, 0, tk::Fn<void(int)>([](int) {})));
        return tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Stack>(tk::Views{
            tk::mk<tk::Align>(tk::Alignment::topLeft(), square(itemKey, tk::colors::red, menuCheckGlyph())),
            tk::mk<tk::Align>(tk::Alignment::bottomCenter(), dock)}));
      });
    };
    auto root = tk::mk<tk::ListenableBuilder>(&step, [&](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
      const Step& s = steps[step.value()];
      ThemeDataOptions o;
      if (s.accent) o.colorScheme = seededColorScheme(s.brightness, *s.accent);
      tk::MediaQueryData mq;
      mq.size = {560, 480};
      mq.textScaler = tk::TextScaler{s.textScale};
      auto nav = tk::keyed(navKey, tk::mk<tk::Navigator>());
      nav->onGenerateRoute = [page](const tk::RouteSettings& rs) -> tk::RoutePtr { return std::make_shared<CardPageRoute>(page, rs); };
      return tk::mk<tk::MediaQuery>(mq, tk::mk<Theme>(testing::pinnedTheme(s.brightness, o), nav));
    });
    t.pumpView(root);
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(tk::test::byText("Home")));
    if (c.above != Above::none) {
      navKey->currentState()->push(std::make_shared<CardPageRoute>(
          [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::ColoredBox>(tk::colors::blue, tk::SizedBox::expand()); }));
      t.pump();
      t.pump(tk::ms(60));
      if (c.above == Above::atRest) t.pumpAndSettle();
    }
    for (int i = 1; i < int(std::size(steps)); ++i) {
      SCOPED_TRACE(i);
      step.setValue(i);
      t.pump(tk::ms(16));
      t.pump(tk::ms(16));
      EXPECT_EQ(t.exists(tk::test::byText(steps[i].label)), steps[i].destinations > 0) << "the dock keeps the old labels";
      EXPECT_TRUE(t.takeErrors().empty());
    }
    if (c.above != Above::none) navKey->currentState()->pop();
    t.pumpAndSettle();
    EXPECT_TRUE(inSlot(t, itemKey)) << "the item is back in its slot";
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {14, 14}), tk::colors::red));
    EXPECT_TRUE(t.takeErrors().empty());
    step.dispose();
  }
}

}  // namespace
}  // namespace tessel
