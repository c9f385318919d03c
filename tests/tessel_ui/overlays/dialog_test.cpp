// Alert dialogs: the alert spring, the floating route's motion and barrier, the action and title
// layouts, the card's size and look, on the headless tester.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/modal_barrier.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/physical_model.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using testing::galleryDir;
using testing::pinnedTheme;
using tk::test::byKey;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Checks alert dialogs from the spring curve up to the finished card. Most route tests pump a
// page, open the dialog through the page's keyed context and step the clock by hand to look at a
// moment of the motion, or settle it to look at the end state. Layout and style tests leave the
// route out and pump the widget alone in a box of known width, so its rectangles can be worked out
// on paper. Helpers find the card through its title text, and the look is judged from rendered
// pixels.
TEST(AlertSpring, StartsAtZeroEndsAtOneAndIsCriticallyDamped) {
  const SpringCurve& c = alertSpringCurve();
  EXPECT_DOUBLE_EQ(c.at(0), 0);
  EXPECT_DOUBLE_EQ(c.at(1), 1);
  EXPECT_NEAR(c.duration(), 0.404, 1e-12);
  double last = 0;
  for (double t = 0.05; t <= 1.0; t += 0.05) {
    EXPECT_GE(c.at(t), last) << t;  // no overshoot, no bounce
    last = c.at(t);
  }
  EXPECT_GT(c.at(0.25), 0.5);  // fast at first
}

// A page with a button-less opener: the test calls showFloatingDialog with the page's context.
struct Opened {
  // Gives access to the navigator's state, to count routes and to pop the dialog from outside.
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  // Marks the page's element, whose context lies below the navigator, so the dialog can find the
  // navigator to open on.
  std::shared_ptr<tk::GlobalKeyBase> page = tk::globalKey<tk::StateBase>("page");
};

tk::ViewPtr pageView(const Opened& o) {
  // The colour is fixed because the card test compares a corner pixel with it to see that the veil
  // has darkened the page.
  return tk::keyed(o.page, tk::mk<tk::ColoredBox>(Color(1, 0.3, 0.6, 0.9), tk::SizedBox::expand()));
}

// The scale and card helpers search for the default title, so a test that uses them has to keep
// it.
tk::ViewPtr simpleDialog(const char* title = "Delete profile?", tk::Views actions = {}) {
  auto d = tk::mk<AlertDialog>(title, tk::mk<tk::Text>("The profile and its rules are removed."));
  d->actions = std::move(actions);
  return d;
}

// Stands for a text button: paints the background and text colour its action scope gives it.
class ActionStandIn : public tk::StatelessView {
 public:
  ActionStandIn(QString label, double width) : label(std::move(label)), width(width) {}
  QString label;
  double width;
  tk::ViewPtr build(tk::BuildContext& ctx) const override {
    const AlertActionStyle* s = AlertActionScope::maybeOf(ctx);
    tk::TextStyle style;
    if (s) style.color = s->foreground;
    auto box = tk::mk<tk::SizedBox>(width, 48, tk::mk<tk::Center>(tk::mk<tk::Text>(label, style)));
    return s ? tk::ViewPtr(tk::mk<tk::ColoredBox>(s->background, box)) : tk::ViewPtr(box);
  }
};

tk::ViewPtr action(const char* label, double width = -1) {
  return tk::keyed(tk::valueKey(QString(label)), tk::mk<ActionStandIn>(label, width));
}

// Reads the scale the route applies, from the last Transform the finder lists above the title. The
// cast is unchecked and relies on the finder having matched that exact type.
double scaleOf(Tester& t) {
  auto* e = t.elements(tk::test::ancestor(byText("Delete profile?"), byType<tk::Transform>())).back();
  const auto& view = static_cast<const tk::Transform&>(e->view());
  // The first diagonal entry of the matrix is the horizontal scale.
  return view.transform.at(0, 0);
}

TEST(AlertRoute, OpensOnTheSpringAndAClosingCardKeepsItsScaleWhileFading) {
  Opened o;
  Tester t;
  t.pumpView(appAround(pageView(o), o.nav));
  auto result = showFloatingDialog(simpleDialog(), *o.page->currentContext());
  // Builds the route's first frame without moving the clock on, so the card is still at its
  // starting scale of 1.2.
  t.pump();
  EXPECT_EQ(o.nav->currentState()->history().size(), 2u);
  EXPECT_NEAR(scaleOf(t), 1.2, 1e-6);
  // Long enough for the scale to move and, with a spring of about 404 ms, too short for it to
  // reach 1.
  t.pump(tk::ms(48));
  const double mid = scaleOf(t);
  EXPECT_LT(mid, 1.2);
  EXPECT_GT(mid, 1.0);
  // Closed before it finished opening: the scale stays where it was while the card fades.
  o.nav->currentState()->pop(QString("done"));
  t.pump();
  const double frozen = scaleOf(t);
  // The pop takes effect around a frame, so a small drift from the earlier reading is allowed
  // here; after this frame the scale has to match exactly.
  EXPECT_NEAR(frozen, mid, 0.03);
  t.pump(tk::ms(30));
  EXPECT_DOUBLE_EQ(scaleOf(t), frozen);
  t.pumpAndSettle();
  // The result completes with the value given to pop; reading it is only meaningful once it is
  // done.
  ASSERT_TRUE(result.isDone());
  EXPECT_EQ(std::any_cast<QString>(result.get()), "done");
  EXPECT_EQ(o.nav->currentState()->history().size(), 1u);
  EXPECT_FALSE(t.exists(byType<AlertDialog>()));
}

TEST(AlertRoute, BarrierDismissesOnlyWhenAskedAndCarriesTheCloseLabel) {
  for (bool dismissible : {true, false}) {
    SCOPED_TRACE(dismissible);
    Opened o;
    Tester t;
    t.pumpView(appAround(pageView(o), o.nav));
    auto result = showFloatingDialog(simpleDialog(), *o.page->currentContext(), dismissible);
    t.pumpAndSettle();
    QString sem = t.dumpSemanticsTree();
    // No text of the dialog contains this word, so finding it in the tree means the barrier
    // announces it.
    EXPECT_EQ(sem.contains("Close"), dismissible) << sem.toStdString();
    t.tapAt({10, 10});
    t.pumpAndSettle();
    EXPECT_EQ(result.isDone(), dismissible);
    // A tap on the barrier closes without a value, so the result is done but empty, unlike a pop
    // that passes one.
    if (dismissible) { EXPECT_FALSE(result.get().has_value()); }
    EXPECT_EQ(t.exists(byType<AlertDialog>()), !dismissible);
  }
}

TEST(AlertRoute, AnOffstageRouteBuildsTheBareBarrier) {
  Opened o;
  Tester t;
  t.pumpView(appAround(pageView(o), o.nav));
  showFloatingDialog(simpleDialog(), *o.page->currentContext());
  t.pumpAndSettle();
  auto* route = dynamic_cast<AlertRoute*>(o.nav->currentState()->current());
  ASSERT_TRUE(route);
  // Comparing the dynamic types exactly tells the veil from the plain barrier; a cast would also
  // accept a derived class.
  EXPECT_EQ(typeid(*route->buildModalBarrier()), typeid(LiquidGlassVeil));  // veiled
  route->setOffstage(true);
  EXPECT_EQ(typeid(*route->buildModalBarrier()), typeid(tk::ModalBarrier));
  // Puts the route back on stage, so the tester is torn down with it in its ordinary state.
  route->setOffstage(false);
}

TEST(AlertActionsLayout, SideBySideOrStackedWithTheFirstAtTheBottom) {
  struct Case {
    const char* name;
    std::vector<double> widths;  // of the actions, -1: their text's width
    tk::TextDirection dir;
    std::vector<tk::Rect> rects;  // in the 300-wide bar
  };
  // Two actions share the bar with a gap of 8 between them: (300 - 8) / 2 = 146 each. An action
  // wider than that, such as the one of 200, makes the bar stack.
  const double half = (300 - 8) / 2.0;
  // The rectangles are listed in the order of the actions, not from top to bottom. Stacked rows
  // are 48 high with a gap of 8, so they start at 0, 56 and 112; with three actions the first is
  // at 112, the second at 0 and the third at 56.
  const Case cases[] = {
      {"two short side by side", {60, 60}, tk::TextDirection::ltr, {{0, 0, half, 48}, {300 - half, 0, 300, 48}}},
      {"two short right to left", {60, 60}, tk::TextDirection::rtl, {{300 - half, 0, 300, 48}, {0, 0, half, 48}}},
      {"one too wide stacks", {60, 200}, tk::TextDirection::ltr, {{0, 56, 300, 104}, {0, 0, 300, 48}}},
      {"three stack, second on top", {40, 40, 40}, tk::TextDirection::ltr,
       {{0, 112, 300, 160}, {0, 0, 300, 48}, {0, 56, 300, 104}}},
      {"one alone takes the width", {40}, tk::TextDirection::ltr, {{0, 0, 300, 48}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t;
    tk::Views actions;
    for (size_t i = 0; i < c.widths.size(); ++i) {
      auto box = tk::mk<tk::SizedBox>(c.widths[i], 48);
      // The key is on the Align, which takes the width the bar hands out, so the measured
      // rectangle is the action's slot and not the narrower box inside.
      actions.push_back(tk::keyed(tk::valueKey(int(i)), tk::mk<tk::Align>(tk::Alignment::center(), box)));
    }
    auto bar = tk::mk<AlertActions>(actions);
    tk::ViewPtr root = tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, -1, bar));
    if (c.dir == tk::TextDirection::rtl) {
      // A locale that reads right to left.
      root = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, root);
    }
    t.pumpView(tk::mk<Theme>(pinnedTheme(Brightness::light), root));
    for (size_t i = 0; i < c.rects.size(); ++i) {
      tk::Rect r = t.globalRect(byKey(tk::valueKey(int(i))));
      EXPECT_NEAR(r.left, c.rects[i].left, 0.01) << i;
      EXPECT_NEAR(r.top, c.rects[i].top, 0.01) << i;
      EXPECT_NEAR(r.right, c.rects[i].right, 0.01) << i;
      EXPECT_NEAR(r.bottom, c.rects[i].bottom, 0.01) << i;
    }
  }
}

TEST(AlertActionsStyle, TheLastActionIsPrimaryUnlessItDestroys) {
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  const ColorScheme& d = *pinnedTheme(Brightness::dark)->colorScheme();
  // An arbitrary light grey passed in as the fill, so a background equal to it can only have come
  // from the argument.
  const Color fill(1, 0.9, 0.9, 0.9);
  struct Case {
    bool primary, destructive;
    const ColorScheme* scheme;
    Color fg, bg;
    // The pressed background's alpha as a share of the resting one. An opaque fill with 0.4 ends
    // at alpha 0.4, and 1.0 leaves it unchanged, as for the plain action in the dark scheme.
    double pressedFactor;
  };
  const Case cases[] = {
      {true, false, &s, s.onPrimary, s.primary, 0.4},
      {true, false, &d, d.onPrimary, d.primary, 0.5},
      {false, true, &s, ColorSchemeExtension::destructive(s), fill, 0.4},
      {false, false, &s, s.onSurface, fill, 0.4},
      {false, false, &d, d.onSurface, fill, 1.0},
  };
  for (const Case& c : cases) {
    AlertActionStyle st = alertActionStyleFor(c.primary, c.destructive, fill, *c.scheme);
    EXPECT_EQ(st.foreground, c.fg);
    EXPECT_EQ(st.background, c.bg);
    EXPECT_NEAR(st.pressedBackground.a, c.bg.a * c.pressedFactor, 1e-9);
    EXPECT_EQ(st.ringStandsOff, c.primary);
    EXPECT_EQ(st.disabledForeground, c.scheme->onSurface.withOpacity(0.38));
  }
  // Wrapped in a dialog's actions: which one reads which style.
  for (bool destructive : {false, true}) {
    Tester t;
    auto bar = tk::mk<AlertActions>(tk::Views{action("Cancel"), action("Go")});
    bar->destructive = destructive;
    t.pumpView(tk::mk<Theme>(pinnedTheme(Brightness::light), tk::mk<tk::Center>(tk::mk<tk::SizedBox>(300, -1, bar))));
    auto styleOf = [&](const char* label) {
      // The lookup starts at the label's element and climbs to the nearest scope, which is the one
      // wrapped around that action. The style is returned as a copy.
      return *AlertActionScope::maybeOf(*t.element(byText(label)));
    };
    EXPECT_EQ(styleOf("Cancel").foreground, s.onSurface);
    EXPECT_EQ(styleOf("Go").foreground, destructive ? ColorSchemeExtension::destructive(s) : s.onPrimary);
    // Compares two truths at once: the last action has the primary fill when it is harmless and
    // must not have it when it destroys.
    EXPECT_EQ(styleOf("Go").background == s.primary, !destructive);
  }
}

TEST(CenteredTitleLayout, TitleCentredOnTheLineIconAtTheEnd) {
  for (tk::TextDirection dir : {tk::TextDirection::ltr, tk::TextDirection::rtl}) {
    Tester t;
    // The title has no width of its own, so the width measured below is what the layout gives it.
    auto title = tk::keyed(tk::valueKey("title"), tk::mk<tk::SizedBox>(-1, 20));
    auto icon = tk::keyed(tk::valueKey("icon"), tk::mk<tk::SizedBox>(24, 30));
    tk::ViewPtr root = tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, -1, tk::mk<CenteredTitle>(title, icon)));
    if (dir == tk::TextDirection::rtl)
      root = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, root);
    t.pumpView(root);
    tk::Rect tr = t.globalRect(byKey(tk::valueKey("title"))), ir = t.globalRect(byKey(tk::valueKey("icon")));
    EXPECT_DOUBLE_EQ(tr.left, 24);
    // The icon's 24 is kept free on both sides, 300 - 2 * 24 = 252, so the title is centred on the
    // whole line and not on what the icon leaves over. The title therefore sits at 24 in either
    // reading direction.
    EXPECT_DOUBLE_EQ(tr.width(), 252);
    EXPECT_DOUBLE_EQ(tr.top, 5);  // centred in the taller icon's 30
    // The end of the line is the right edge when reading left to right, 300 - 24 = 276, and 0 when
    // reading right to left.
    EXPECT_DOUBLE_EQ(ir.left, dir == tk::TextDirection::rtl ? 0 : 276);
  }
}

// The card is the shape that encloses the title, so a dialog made with another title is not found.
tk::Rect cardOf(Tester& t) { return t.globalRect(tk::test::ancestor(byText("Delete profile?"), byType<tk::PhysicalShape>())); }

TEST(AlertDialogCard, WidthLevelColourAndKeyboardCentring) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    Opened o;
    Tester t({800, 600});
    t.pumpView(appAround(pageView(o), o.nav, b));
    showFloatingDialog(simpleDialog("Delete profile?", {action("Cancel", 100), action("Delete", 100)}), *o.page->currentContext());
    t.pumpAndSettle();
    const QString name = b == Brightness::dark ? "dark" : "light";
    QImage img = t.renderToImage();
    img.save(galleryDir() + "/dialog-" + name + ".png");
    const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
    tk::Rect card = cardOf(t);
    EXPECT_NEAR(card.width(), 348, 0.5);  // 288 of content and 30 on each side
    EXPECT_NEAR(card.center().dx, 400, 0.5);
    EXPECT_NEAR(card.center().dy, 300, 0.5);
    // The expected level depends on the brightness: a dark dialog uses the block level, a light
    // one the card level.
    const Color surface = surfaceLevelColorOf(b == Brightness::dark ? SurfaceLevel::block : SurfaceLevel::card, scheme);
    // The patch runs from 10 to 30 inside the left edge. That is within the 30 of side padding, so
    // no letters fall into it and nearly all of it must be the surface colour.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(card.left + 10, card.top + 40, 20, 20), surface, 0.02), 0.95);
    // The veil darkens what lies around the card.
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {20, 20}), Color(1, 0.3, 0.6, 0.9), 0.05));
  }
  // Under a keyboard the card is centred in the space above it.
  Tester t({800, 600});
  // The dialog is pumped without a route here, which shows that the card itself makes room for the
  // keyboard. Of 600 in height the inset takes 200, and the middle of the remaining 400 is 200.
  tk::MediaQueryData data;
  data.size = {800, 600};
  data.viewInsets = tk::EdgeInsets::only(0, 0, 0, 200);
  t.pumpView(tk::mk<Theme>(pinnedTheme(Brightness::light), tk::mk<tk::MediaQuery>(data, simpleDialog())));
  EXPECT_NEAR(cardOf(t).center().dy, 200, 0.5);
}

// With glass on the card is a glass pane with its rim: the text sits on it, not over the bare scrim;
// the actions take the glass fill, and the whole card swells a little under a press.
TEST(AlertDialogCard, WithGlassTheCardIsAGlassPaneWithItsRim) {
  for (LiquidGlassQuality q : {LiquidGlassQuality::standard, LiquidGlassQuality::ultra}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const QString name = QString("dialog-glass-%1-%2").arg(q == LiquidGlassQuality::ultra ? "ultra" : "standard",
                                                                b == Brightness::dark ? "dark" : "light");
      SCOPED_TRACE(name.toStdString());
      Opened o;
      Tester t({800, 600});
      t.pumpView(tk::mk<LiquidGlassScope>(true, q, tk::mk<LiquidGlassHost>(true, appAround(pageView(o), o.nav, b))));
      showFloatingDialog(simpleDialog("Delete profile?", {action("Cancel", 100), action("Delete", 100)}), *o.page->currentContext());
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      img.save(galleryDir() + "/" + name + ".png");
      const tk::Rect card = cardOf(t);
      EXPECT_NEAR(card.width(), 348, 0.5);
      // The card is 348 wide in a window of 800 and starts near 226, so this corner shows only the
      // scrim over the page.
      const Color scrim = tk::test::pixelAt(img, {20, 20});
      // The card's glass, a little inside its edge and beside the text, and its rim line.
      EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {card.left + 14, card.center().dy}), scrim, 0.04));
      // Half a pixel below the top edge lies on the rim line. It is thin and may differ little
      // from the scrim, hence the tighter tolerance than for the pane.
      EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {card.center().dx, card.top + 0.5}), scrim, 0.02));
      const tk::Rect text = t.globalRect(byText("The profile and its rules are removed."));
      EXPECT_TRUE(card.contains(text.topLeft()) && card.contains({text.right, text.bottom}));
      // Non-primary actions are filled with the glass fill; the primary keeps the primary colour.
      const ColorScheme& scheme = *pinnedTheme(b)->colorScheme();
      auto styleOf = [&](const char* label) {
        return AlertActionScope::maybeOf(*t.elements(byText(label)).front());
      };
      // The lookup can give null, and the checks after this dereference both styles.
      ASSERT_TRUE(styleOf("Cancel") && styleOf("Delete"));
      EXPECT_EQ(styleOf("Cancel")->background, glassFillOf(scheme));
      EXPECT_EQ(styleOf("Delete")->background, scheme.primary);
    }
  }
  // A press swells the card a little; it settles back on release.
  Opened o;
  Tester t({800, 600});
  t.pumpView(tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, appAround(pageView(o), o.nav))));
  showFloatingDialog(simpleDialog(), *o.page->currentContext());
  t.pumpAndSettle();
  tk::RenderBox* surface = t.renderBox(tk::test::ancestor(byText("Delete profile?"), byType<tk::PhysicalShape>()));
  // Measured before the press, because the paint bounds take in the swelling while the laid out
  // size does not show it. The render object stays valid since the dialog remains open to the end.
  const double rest = ElasticPress::paintBoundsOf(*surface).width();
  auto g = t.startGesture(cardOf(t).center(), tk::PointerDeviceKind::touch);
  // Steps 20 frames of 16 ms, 320 ms in all, with the finger still down, so the spring has time to
  // swell the card.
  for (int i = 0; i < 20; ++i) t.pump(tk::ms(16));
  EXPECT_GT(ElasticPress::paintBoundsOf(*surface).width(), rest + 2);
  // Four pixels of growth with the overshoot allowed for give at most 4 * 1.11 = 4.44 over the
  // resting width.
  EXPECT_LE(ElasticPress::paintBoundsOf(*surface).width(), rest + 4 * 1.11);  // the press spring overshoots by a tenth
  g.up();
  t.pumpAndSettle();
  EXPECT_NEAR(ElasticPress::paintBoundsOf(*surface).width(), rest, 0.05);
}

// The route fades the card through a glass fade, so a glass card keeps its backdrop while fading.
TEST(AlertRoute, TheCardFadesThroughAGlassFade) {
  Opened o;
  Tester t;
  t.pumpView(appAround(pageView(o), o.nav));
  showFloatingDialog(simpleDialog(), *o.page->currentContext());
  t.pump();
  // The fade is looked for while the card is still opening, before anything settles.
  t.pump(tk::ms(48));
  EXPECT_TRUE(t.exists(tk::test::ancestor(byText("Delete profile?"), byType<LiquidGlassFade>())));
  t.pumpAndSettle();
}

TEST(AlertDialogCard, WithoutActionsTheContentKeepsItsBottomInset) {
  Tester t({800, 600});
  t.pumpView(tk::mk<Theme>(pinnedTheme(Brightness::light), simpleDialog()));
  tk::Rect card = cardOf(t);
  tk::Rect text = t.globalRect(byText("The profile and its rules are removed."));
  // With no action bar below it the text itself has to keep 20 from the card's bottom edge.
  EXPECT_NEAR(card.bottom - text.bottom, 20, 0.5);
  EXPECT_NEAR(text.left - card.left, 30, 0.5);
}

TEST(SurfaceRect, FindsTheFirstShapedSurfaceOrTheBoxItself) {
  Tester t;
  auto shape = tk::mk<tk::PhysicalShape>(std::make_shared<tk::RoundedRectangleBorder>(), Color(1, 1, 0, 0), tk::mk<tk::SizedBox>(50, 40));
  auto outer = tk::keyed(tk::valueKey("outer"), tk::mk<tk::Padding>(tk::EdgeInsets::only(10, 5, 0, 0), shape));
  auto plain = tk::keyed(tk::valueKey("plain"), tk::mk<tk::SizedBox>(30, 20));
  t.pumpView(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Row>(tk::Views{outer, plain})));
  tk::Rect r = surfaceRectIn(*t.renderBox(byKey(tk::valueKey("outer"))));
  // The padding moves the 50 by 40 shape to 10,5, so it ends at 60,45; the padding itself is not
  // part of the result.
  EXPECT_EQ(r, (tk::Rect{10, 5, 60, 45}));
  // The plain box stands to the right of the outer one in the row, yet its rectangle starts at
  // 0,0: results are in the coordinates of the box passed in, not of the window.
  EXPECT_EQ(surfaceRectIn(*t.renderBox(byKey(tk::valueKey("plain")))), (tk::Rect{0, 0, 30, 20}));
}

}  // namespace
}  // namespace tessel
