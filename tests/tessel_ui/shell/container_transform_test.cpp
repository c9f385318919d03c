// The container transform: its frames and drag geometry, the card opening into its page and
// closing back into it, and what the page below keeps while it shows.
#include "tessel_ui/theme/kit_scopes.h"
#include "tests/tessel_ui/shell/route_harness.h"

namespace tessel {
namespace {
using namespace route_harness;

TEST(ContainerMotion, FramesAndDragGeometry) {
  ZoomEnds e{{50, 340, 350, 460}, {0, 0, 400, 800}, tk::BorderRadius::circular(16), {}};
  ZoomFrame first = openingFrame(e, 0);
  EXPECT_NEAR(first.rect.width(), 300, 1e-9);
  EXPECT_NEAR(first.rect.height(), 120, 1e-9);
  EXPECT_NEAR(first.rect.center().dx, 200, 1e-9);
  EXPECT_NEAR(first.rect.center().dy, 400, 1e-9);
  EXPECT_NEAR(first.radius.topLeft.x, 16, 1e-9);
  EXPECT_EQ(openingFrame(e, 1).rect, e.open);
  EXPECT_EQ(closingFrame(e, 0).rect, e.closed);
  // A reversed opening starts where the opening stood and blends into the plain closing path.
  ZoomFrame cutClosing = closingFrame(e, 0.4), cutOpening = openingFrame(e, 0.4);
  ZoomFrame atCut = closingFrame(e, 0.4).movedBy(cutClosing, cutOpening, 0.4 / 0.4);
  EXPECT_NEAR(atCut.rect.left, cutOpening.rect.left, 1e-9);
  EXPECT_NEAR(atCut.rect.bottom, cutOpening.rect.bottom, 1e-9);
  EXPECT_EQ(closingFrame(e, 0).movedBy(cutClosing, cutOpening, 0), closingFrame(e, 0));
  // 240 px down an 800 px page: half way to closing, at 80 % scale.
  EXPECT_DOUBLE_EQ(containerDragProgress(240, 800), 0.5);
  auto [scale, centre] = containerDraggedTransform({400, 800}, {0, 240}, {200, 400}, 0.5, false);
  EXPECT_DOUBLE_EQ(scale, 0.8);
  EXPECT_NEAR(centre.dy, 640, 1e-9);
  EXPECT_TRUE(containerDragPops(120, 400));
  EXPECT_FALSE(containerDragPops(120, 200));
  // Resistance beyond 60 % along the axis and from the first pixel across it.
  EXPECT_DOUBLE_EQ(containerDragTarget({0, 300}, true, {400, 800}).dy, 300);
  EXPECT_LT(containerDragTarget({0, 600}, true, {400, 800}).dy, 600);
  EXPECT_GT(containerDragTarget({0, 600}, true, {400, 800}).dy, 480);
  EXPECT_LT(containerDragTarget({40, 100}, true, {400, 800}).dx, 40);
  EXPECT_DOUBLE_EQ(openOpacityOf(0.325, false), 0.5);
  EXPECT_DOUBLE_EQ(closedOpacityOf(0.675, false), 0.5);
  struct Case {
    tk::SpringDescription spring;
    double stiffness, damping;
  } springs[] = {{containerOpenSpring(), 341.51, 36.96},      {containerCloseSpring(), 341.51, 34.00},
                 {containerMorphSpring(), 246.74, 31.42},     {containerReturnSpring(), 631.65, 50.27},
                 {containerFirstFollowSpring(), 986.96, 62.83}, {containerChasePlaceSpring(), 194.96, 22.90},
                 {containerChaseScaleSpring(), 223.80, 23.94}};
  for (const Case& c : springs) {
    EXPECT_NEAR(c.spring.stiffness, c.stiffness, 0.01);
    EXPECT_NEAR(c.spring.damping, c.damping, 0.01);
  }
  EXPECT_NEAR(containerOpenSpeed(), 5.464, 0.001);
}

TEST(ContainerMotion, ADragDismissChasesTheCard) {
  auto spring = std::make_shared<tk::SpringSimulation>(containerMorphSpring(), 1, 0, 0, kSettleTolerance, true);
  auto target = [](double x) { return std::pair<double, tk::Offset>{0.75 + 0.25 * x, {200, 400 * x + 100 * (1 - x)}}; };
  DragDismiss d({220, 500}, {0, 300}, spring, 0.8, target, -0.2);
  double t = 0;
  while (!d.isDone(t) && t < 5) t += 1.0 / 60;
  EXPECT_LT(t, 2);
  EXPECT_NEAR(d.scale(), 0.75, 0.001);
  EXPECT_NEAR(d.place().dx, 200, 0.05);
  EXPECT_NEAR(d.place().dy, 100, 0.05);
  EXPECT_DOUBLE_EQ(d.x(t), 0);
}

// A card that moved while its page was open (its list scrolled) takes the closing page at its new place.
TEST(OpenContainer, ClosesIntoTheCardWhereItHasMovedTo) {
  Stack s;
  tk::ValueNotifier<double> top{340};  // outlives the tester
  Tester t({400, 800});
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  container->transitionType = OpenContainerTransition::morph;
  auto placed = tk::mk<tk::ListenableBuilder>(&top, [&top, container](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    return tk::mk<tk::Padding>(tk::EdgeInsets::only(50, top.value(), 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container));
  });
  t.pumpView(appOf(s, placed, Brightness::light));
  open();
  auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
  ASSERT_TRUE(route);
  t.pumpAndSettle();
  top.setValue(200);
  t.pump();
  s.nav()->pop();
  EXPECT_EQ(*route->closedRect().value(), (tk::Rect{50, 340, 350, 460})) << "measured again only after the frame";
  t.pump(tk::ms(16));
  ASSERT_TRUE(route->closedRect().value());
  const tk::Rect moved = *route->closedRect().value();
  EXPECT_NEAR(moved.left, 50, 1e-6);
  EXPECT_NEAR(moved.top, 200, 1e-6);
  EXPECT_NEAR(moved.bottom, 320, 1e-6);
  t.pumpAndSettle();
  EXPECT_FALSE(s.nav()->isPresent(route));
  EXPECT_TRUE(t.takeErrors().empty());
}

// A morphing container opens from its card, shows the page once open and closes back into the
// card, whose state comes back with it.
TEST(OpenContainer, MorphOpensFromTheCardAndClosesIntoIt) {
  for (Brightness br : {Brightness::light, Brightness::dark}) {
    Stack s;
    Tester t({400, 800});
    const ColorScheme& scheme = *testing::pinnedTheme(br)->colorScheme();
    std::function<void()> open;
    std::any closedWith;
    auto container = tk::mk<OpenContainer>(
        [&open, &scheme](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
          open = o;
          tk::BoxDecoration d;
          d.color = scheme.tertiaryContainer;
          return tk::keyed(tk::valueKey(QString("card")), tk::mk<tk::SizedBox>(300, 120, tk::mk<tk::DecoratedBox>(d)));
        },
        [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
    container->transitionType = OpenContainerTransition::morph;
    container->closedShape = tk::BorderRadius::circular(16);
    container->onClosed = [&closedWith](std::any r) { closedWith = r; };
    t.pumpView(appOf(s, tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 340, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container)), br));
    ASSERT_TRUE(open);
    open();
    auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->closedCaptured());
    ASSERT_TRUE(route->closedRect().value());
    EXPECT_EQ(*route->closedRect().value(), (tk::Rect{50, 340, 350, 460}));
    EXPECT_TRUE(s.home()->recedes().value());
    t.pump();
    auto f0 = containerFrameOf(*route, {400, 800}, false, std::nullopt);
    ASSERT_TRUE(f0);
    EXPECT_NEAR(f0->rect.width(), 300, 1e-6);
    EXPECT_NEAR(f0->rect.height(), 120, 1e-6);
    pumpUntil(t, [&] { return route->animation()->value() >= 0.5; });
    QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("container_open_half_%1").arg(br == Brightness::dark ? "dark" : "light"));
    auto f = containerFrameOf(*route, {400, 800}, false, std::nullopt);
    ASSERT_TRUE(f);
    EXPECT_GT(f->rect.width(), 300);
    EXPECT_LT(f->rect.width(), 400);
    // The page below has receded: the closed end is narrower than the measured card, and its
    // radius shrinks with it (the ends a reversed opening is cut from too).
    const ZoomEnds ends = containerEndsOf(*route, {400, 800}, false);
    EXPECT_LT(ends.closed.width(), 300);
    EXPECT_NEAR(ends.closedRadius.topLeft.x, 16 * ends.closed.width() / 300, 1e-6);
    // Inside the container the page fill shows; outside it, the receded page below.
    const Color page = surfaceLevelColorOf(SurfaceLevel::page, scheme);
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {f->rect.center().dx, f->rect.bottom - 20}), scheme.tertiaryContainer, 0.01) &&
                 route->openOpacity() >= 1);
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {f->rect.center().dx, f->rect.bottom - 10}), page, 0.08));
    EXPECT_TRUE(s.home()->barItems().value().lifted);
    t.pumpAndSettle();
    EXPECT_TRUE(route->settled());
    EXPECT_FALSE(containerFrameOf(*route, {400, 800}, false, std::nullopt));
    EXPECT_TRUE(t.exists(byKey(tk::valueKey(QString("Open")))));
    s.nav()->pop(std::any(QString("picked")));
    t.pump(tk::ms(16));
    EXPECT_EQ(route->animation()->status(), tk::AnimationStatus::reverse);
    t.pumpAndSettle();
    EXPECT_FALSE(s.nav()->isPresent(route));
    ASSERT_TRUE(closedWith.has_value());
    EXPECT_EQ(std::any_cast<QString>(closedWith), "picked");
    // The card is back in its page, at its place.
    tk::Rect card = t.globalRect(byKey(tk::valueKey(QString("card"))));
    EXPECT_EQ(card, (tk::Rect{50, 340, 350, 460}));
    QImage back = t.renderToImage();
    EXPECT_GT(tk::test::fractionMatching(back, card.deflate(8), scheme.tertiaryContainer, 0.02), 0.9);
  }
}

// The flying copy of a morphing card is built above the card's page, so it gets the icon
// settings, selection colours and surface level of the card's place again: every build of the
// card while it flies sees what the card saw in its page.
TEST(OpenContainer, MorphCarriesTheCardsScopesIntoTheTransition) {
  Stack s;
  Tester t({400, 800});
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  IconThemeData icons;
  icons.color = scheme.tertiary;
  icons.size = 18;
  const SelectionStyle selection{scheme.error, scheme.primary};
  struct Seen {
    IconThemeData icons;
    SelectionStyle selection;
    SurfaceLevel level;
  };
  std::vector<Seen> seen;
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&](tk::BuildContext& c, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        seen.push_back({IconThemeScope::of(c), DefaultSelectionStyle::of(c), SurfaceScope::of(c)});
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  container->transitionType = OpenContainerTransition::morph;
  tk::ViewPtr home = tk::mk<tk::Align>(tk::Alignment::topLeft(), container);
  home = tk::mk<IconThemeScope>(icons, home);
  home = tk::mk<DefaultSelectionStyle>(selection, home);
  home = tk::mk<SurfaceLevelScope>(SurfaceLevel::block, home);
  t.pumpView(appOf(s, home));
  ASSERT_TRUE(open);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().icons, icons);
  seen.clear();
  open();
  pumpUntil(t, [&] { return s.nav()->current() && dynamic_cast<ContainerRoute*>(s.nav()->current())->animation()->value() >= 0.3; });
  ASSERT_FALSE(seen.empty());
  for (const Seen& v : seen) {
    EXPECT_EQ(v.icons, icons);
    EXPECT_EQ(v.selection, selection);
    EXPECT_EQ(v.level, SurfaceLevel::block);
  }
  t.pumpAndSettle();
  EXPECT_TRUE(t.takeErrors().empty());
}

// A receding page that holds a layer of its own (a repaint boundary, as every scrolling view
// is) is scaled with the page: the band across its top pulls in from the window's edges. The
// clip and transform layers the receding page was drawn through are let go once it is at rest
// again, and a page left open when the window goes keeps neither route alive.
TEST(OpenContainer, ARecedingPagesOwnLayersRecedeWithIt) {
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  auto homeWithBand = [&scheme](std::function<void()>& open) {
    auto container = tk::mk<OpenContainer>(
        [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
          open = o;
          return tk::mk<tk::SizedBox>(300, 120);
        },
        [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
    container->transitionType = OpenContainerTransition::morph;
    auto band = tk::keyed(tk::valueKey(QString("band")),
                          tk::mk<tk::RepaintBoundary>(tk::mk<tk::ColoredBox>(Color(1, 1, 0, 0), tk::mk<tk::SizedBox>(400, 100))));
    auto home = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SizedBox>(0, 60), band, tk::mk<tk::SizedBox>(0, 180),
                                             tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 0, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container))});
    home->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return home;
  };
  // Every clip and transform layer of the frame.
  auto wrappersIn = [](const tk::Layer& root) {
    std::vector<std::weak_ptr<tk::Layer>> out;
    std::function<void(const tk::Layer&)> walk = [&](const tk::Layer& l) {
      if (dynamic_cast<const tk::TransformLayer*>(&l) || dynamic_cast<const tk::ClipPathLayer*>(&l))
        out.push_back(const_cast<tk::Layer&>(l).weak_from_this());
      if (const auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
        for (const tk::LayerPtr& child : c->children()) walk(*child);
    };
    walk(root);
    return out;
  };
  auto inTreeOf = [](const tk::Layer& root, const tk::Layer* wanted) {
    std::function<bool(const tk::Layer&)> walk = [&](const tk::Layer& l) {
      if (&l == wanted) return true;
      if (const auto* c = dynamic_cast<const tk::ContainerLayer*>(&l))
        for (const tk::LayerPtr& child : c->children())
          if (walk(*child)) return true;
      return false;
    };
    return walk(root);
  };
  {
    Stack s;
    Tester t({400, 800});
    std::function<void()> open;
    t.pumpView(appOf(s, homeWithBand(open)));
    ASSERT_TRUE(open);
    open();
    auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
    ASSERT_TRUE(route);
    t.pump();
    pumpUntil(t, [&] { return route->animation()->value() >= 0.5; });
    ASSERT_TRUE(s.home()->recedes().value());
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, "container_recede_layer");
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {1, 110}), Color(1, 1, 0, 0), 0.2)) << "the band did not recede";
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {200, 110}), Color(1, 1, 0, 0), 0.25));
    ASSERT_TRUE(t.binding().rootLayer());
    const std::vector<std::weak_ptr<tk::Layer>> receding = wrappersIn(*t.binding().rootLayer());
    ASSERT_FALSE(receding.empty()) << "the receding page drew through no layer of its own";
    t.pumpAndSettle();
    // Closed again: at rest the page draws its band plainly, and no layer it receded through is
    // kept aside.
    s.nav()->pop();
    t.pumpAndSettle();
    t.pump();
    const tk::ContainerLayer* root = t.binding().rootLayer();
    ASSERT_TRUE(root);
    int kept = 0;
    for (const auto& w : receding)
      if (auto l = w.lock(); l && !inTreeOf(*root, l.get())) ++kept;
    EXPECT_EQ(kept, 0) << "a layer the page no longer draws through is still held";
  }
  // Left open when the window goes: nothing the pages drew through keeps a route.
  std::weak_ptr<const bool> homeLife, containerLife;
  {
    Stack s;
    Tester t({400, 800});
    std::function<void()> open;
    t.pumpView(appOf(s, homeWithBand(open)));
    ASSERT_TRUE(open);
    open();
    t.pumpAndSettle();
    ASSERT_TRUE(dynamic_cast<ContainerRoute*>(s.nav()->current()));
    homeLife = s.home()->lifeToken();
    containerLife = s.nav()->current()->lifeToken();
    ASSERT_FALSE(homeLife.expired());
  }
  EXPECT_TRUE(homeLife.expired()) << "the page below outlived its window";
  EXPECT_TRUE(containerLife.expired()) << "the open container outlived its window";
}

// An opening page that holds a layer of its own (a platform view's slot, which the page's
// snapshot cannot take) is scaled and clipped with the container: the surface goes where the
// page is drawn, and once the page has settled open it stands at its own place again.
TEST(OpenContainer, AnOpeningPagesOwnLayersFollowTheContainer) {
  Stack s;
  Tester t({400, 800});
  std::function<void()> open;
  std::optional<tk::PlatformViewPlacement> placed;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&placed](tk::BuildContext&, std::function<void(std::any)>) -> tk::ViewPtr {
        return tk::mk<tk::PlatformViewSlot>([&placed](std::optional<tk::PlatformViewPlacement> p) { placed = p; });
      });
  container->transitionType = OpenContainerTransition::morph;
  t.pumpView(appOf(s, tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 340, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container))));
  ASSERT_TRUE(open);
  open();
  auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
  ASSERT_TRUE(route);
  t.pump();
  for (double at : {0.3, 0.8}) {
    pumpUntil(t, [&] { return route->animation()->value() >= at; });
    const auto f = containerFrameOf(*route, {400, 800}, false, std::nullopt);
    ASSERT_TRUE(f) << at;
    ASSERT_TRUE(placed) << at;
    const double k = f->rect.width() / 400;
    EXPECT_NEAR(placed->rect.left, f->rect.left, 0.5) << at;
    EXPECT_NEAR(placed->rect.top, f->rect.top, 0.5) << at;
    EXPECT_NEAR(placed->rect.width(), 400 * k, 0.5) << at;
    EXPECT_NEAR(placed->rect.height(), 800 * k, 0.5) << at;
    // The container's frame cuts the page's foot off.
    EXPECT_LE(placed->visible.bottom, f->rect.bottom + 0.5) << at;
    EXPECT_GE(placed->visible.top, f->rect.top - 0.5) << at;
  }
  t.pumpAndSettle();
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->rect, (tk::Rect{0, 0, 400, 800}));
  s.nav()->pop();
  t.pumpAndSettle();
}

// A tap on a clear part of the card stays with the card: what lies behind it never sees it.
TEST(OpenContainer, TheCardKeepsItsTapsFromWhatLiesBehind) {
  for (OpenContainerTransition type : {OpenContainerTransition::push, OpenContainerTransition::morph}) {
    Stack s;
    Tester t({400, 800});
    int behind = 0;
    auto under = tk::mk<tk::Listener>(tk::mk<tk::SizedBox>(400, 800));
    under->behavior = tk::HitTestBehavior::opaque;
    under->onPointerDown = [&behind](const tk::PointerEvent&) { ++behind; };
    auto container = tk::mk<OpenContainer>(
        [](tk::BuildContext&, std::function<void()>) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(300, 120); },
        [](tk::BuildContext&, std::function<void(std::any)>) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(400, 800); });
    container->transitionType = type;
    container->closedShape = tk::BorderRadius::circular(16);
    auto layers = tk::mk<tk::Stack>(tk::Views{under, tk::mk<tk::Align>(tk::Alignment::topLeft(), container)});
    t.pumpView(appOf(s, layers, Brightness::light));
    t.tapAt({150, 60});
    EXPECT_EQ(behind, 0) << int(type);
    t.tapAt({150, 400});  // beside the card
    EXPECT_EQ(behind, 1) << int(type);
  }
}

// Assistive technology reads the open page only once it shows: not at the very start of the
// opening (its opacity still 0), then through the opening and once settled.
TEST(OpenContainer, ThePageIsReadOnlyWhileItShows) {
  Stack s;
  Tester t({400, 800});
  t.binding().enableSemantics(true);
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  container->transitionType = OpenContainerTransition::morph;
  t.pumpView(appOf(s, tk::mk<tk::Padding>(tk::EdgeInsets::only(50, 340, 0, 0), tk::mk<tk::Align>(tk::Alignment::topLeft(), container))));
  ASSERT_TRUE(open);
  open();
  auto* route = dynamic_cast<ContainerRoute*>(s.nav()->current());
  ASSERT_TRUE(route);
  auto readable = [&t] {
    t.dumpSemanticsTree();
    return t.binding().semantics() && t.binding().semantics()->findByLabel("Page Open");
  };
  t.pump();
  ASSERT_TRUE(t.exists(tk::test::byText("Page Open")));
  EXPECT_DOUBLE_EQ(route->openOpacity(), 0);
  EXPECT_FALSE(readable()) << "read before it shows";
  pumpUntil(t, [&] { return route->openOpacity() > 0.2; });
  EXPECT_TRUE(readable());
  t.pumpAndSettle();
  EXPECT_TRUE(readable());
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_FALSE(readable());
}

// A container page opened over a page with bar actions: the actions fade out with the page below
// and never stay on top of the open page.
TEST(OpenContainer, ThePageBelowsBarItemsLeaveWithIt) {
  Stack s;
  Tester t({400, 800});
  const ColorScheme& scheme = *testing::pinnedTheme(Brightness::light)->colorScheme();
  std::function<void()> open;
  auto container = tk::mk<OpenContainer>(
      [&open](tk::BuildContext&, std::function<void()> o) -> tk::ViewPtr {
        open = o;
        return tk::mk<tk::SizedBox>(300, 120);
      },
      [&scheme](tk::BuildContext&, std::function<void(std::any)>) { return picturePage("Open", scheme); });
  auto action = BarItemPresence::item(tk::mk<tk::ColoredBox>(tk::colors::red, tk::mk<tk::SizedBox>(40, 40)));
  auto page = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Align>(tk::Alignment::topRight(), action), tk::mk<tk::SizedBox>(0, 200), container});
  t.pumpView(appOf(s, page, Brightness::light));
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {380, 20}), tk::colors::red));
  ASSERT_TRUE(open);
  open();
  t.pumpAndSettle();
  const QImage img = t.renderToImage();
  testing::saveToGallery(img, "container_open_over_bar_items");
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {380, 20}), tk::colors::red, 0.2)) << "the action of the page below shows on the open page";
  s.nav()->pop();
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {380, 20}), tk::colors::red));
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace tessel
