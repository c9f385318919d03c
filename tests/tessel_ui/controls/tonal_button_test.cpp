// Tonal buttons: heights by size, the theme's looks, and the hover mark of a group (shown at
// once, gliding, fading in place, never for touch, and only repainting while it moves).
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/surfaces/surface.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// Checks the sizes and colours of tonal buttons and follows the hover mark that the buttons of a
// group share. The helpers build buttons around one ring glyph and fetch surfaces and the mark
// from the mounted tree, so a view has to be pumped before they are called. Hover tests point at a
// button's centre, step a few frames to catch the mark on its way, and settle to see where it
// rests. The last test presses a group on glass and reads the glow from its layer.
GlyphPtr ringGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 7)});
  return g;
}

// An empty press makes a disabled button; the theme table and groupOf both rely on it.
tk::ViewPtr iconButton(tk::Fn<void()> press, QString tip = "Find") {
  auto b = tk::mk<IconButton>(tk::mk<GlyphIcon>(ringGlyph()), std::move(press));
  b->tooltip = tip;
  return b;
}

tk::ViewPtr padded(tk::ViewPtr v) { return tk::mk<tk::Padding>(tk::EdgeInsets::all(12), std::move(v)); }

// Lists the surfaces in the order the finder yields them, which is how centreOf picks a button by
// its index.
std::vector<RenderCardSurface*> surfacesOf(Tester& t) {
  std::vector<RenderCardSurface*> out;
  for (auto* e : t.elements(tk::test::byType<CardSurface>()))
    out.push_back(dynamic_cast<RenderCardSurface*>(e->findRenderObject()));
  return out;
}

}  // namespace

TEST(TonalButton, ALabelledPillAtEachSize) {
  for (TonalButtonSize size : {TonalButtonSize::bar, TonalButtonSize::docked, TonalButtonSize::section, TonalButtonSize::compact}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      // Declared before the Tester, because the button's callback refers to it for as long as the
      // view is mounted.
      int presses = 0;
      Tester t({240, 90});
      t.pumpView(kitPage(padded(tk::mk<TonalButton>(size, "Update", [&] { ++presses; })), b));
      t.pumpAndSettle();
      // The picture's name holds the size's numeric value, so reordering the enum would give the
      // pictures other names.
      const QString name = QString("tonal_button_%1_%2").arg(int(size)).arg(b == Brightness::dark ? "dark" : "light");
      QImage img = t.renderToImage();
      saveToGallery(img, name);
      auto* r = surfacesOf(t).at(0);
      // Compares with extentOf rather than a number, so this holds for whatever height the size
      // has; the theme test below pins section to 36.
      EXPECT_DOUBLE_EQ(r->surfaceRect().height(), extentOf(size)) << name.toStdString();
      const tk::Rect label = t.globalRect(tk::test::byText("Update"));
      const tk::Rect box = t.globalRect(tk::test::byType<CardSurface>());
      EXPECT_NEAR(label.left - box.left, 14, 0.01);
      const ColorScheme& s = *pinnedTheme(b)->colorScheme();
      const Color raised = surfaceLevelColorOf(SurfaceLevel::card, s);
      // At 6 px from the left the sample is within the 14 px before the label, where only the fill
      // shows.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {box.left + 6, box.center().dy}), raised, 0.03)) << name.toStdString();
      EXPECT_GT(tk::test::fractionMatching(img, label, s.onSurface, 0.1), 0.05) << name.toStdString();
      t.tap(tk::test::byText("Update"));
      t.pumpAndSettle();
      EXPECT_EQ(presses, 1);
    }
  }
}

TEST(TonalButtonTheme, LooksByTable) {
  struct Case {
    const char* name;
    bool shared;
    bool filled;
    bool enabled;
    bool solidFill;  // the raised colour (icon) or primary (filled) behind the content
  };
  const Case cases[] = {
      {"tonal_theme_solid_icon", false, false, true, true},
      {"tonal_theme_shared_icon", true, false, true, false},
      {"tonal_theme_solid_filled", false, true, true, true},
      {"tonal_theme_shared_filled", true, true, true, false},
      {"tonal_theme_solid_icon_disabled", false, false, false, true},
  };
  for (const auto& c : cases) {
    Tester t({200, 80});
    // Stays empty for the disabled case, which is how the button learns that it cannot be pressed.
    tk::Fn<void()> press;
    if (c.enabled) press = [] {};
    // The explicit ViewPtr gives both arms of the conditional the same type.
    tk::ViewPtr button = c.filled ? tk::ViewPtr(tk::mk<FilledButton>(tk::mk<tk::Text>("Go"), press)) : iconButton(press);
    auto theme = tk::mk<TonalButtonTheme>(TonalButtonSize::section, button);
    theme->sharedBackground = c.shared;
    t.pumpView(kitPage(padded(theme)));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    auto* r = surfacesOf(t).at(0);
    EXPECT_DOUBLE_EQ(r->surfaceRect().height(), 36) << c.name;
    // Only the icon button is square; a filled one is as wide as its label needs.
    if (!c.filled) { EXPECT_DOUBLE_EQ(r->surfaceRect().width(), 36) << c.name; }
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    // Shared comes first: such a button has no fill of its own even if it is a filled one.
    // Otherwise filled means primary, and an icon button gets the raised card colour.
    const Color expected = !c.solidFill ? tk::colors::transparent : c.filled ? s.primary : surfaceLevelColorOf(SurfaceLevel::card, s);
    EXPECT_EQ(r->fill(), expected) << c.name;
    EXPECT_EQ(r->look(), PressLook::none) << c.name;
    if (!c.filled) {
      // The ring has radius 7 in a 24 unit glyph drawn 20 px wide, so its stroke passes 7 * 20 /
      // 24, about 5.8 px, above the centre.
      const Color ring = tk::test::pixelAt(img, t.center(tk::test::byType<GlyphIcon>()) + tk::Offset{0, -7 * 20.0 / 24});
      // Disabled content is 38 percent onSurface over the fill. The disabled case has a solid
      // fill, so there is a real colour to blend with.
      const Color content = c.enabled ? s.onSurface : Color::lerp(expected, s.onSurface.withOpacity(1), 0.38);
      EXPECT_TRUE(tk::test::colorsClose(ring, content, 0.12)) << c.name;
    }
  }
}

namespace {
// Only the button at index 1 can be disabled, so the flag changes nothing in a group of one.
tk::ViewPtr groupOf(int count, bool secondEnabled = true) {
  tk::Views buttons;
  for (int i = 0; i < count; ++i) buttons.push_back(iconButton(i == 1 && !secondEnabled ? tk::Fn<void()>{} : [] {}));
  return padded(tk::mk<TonalButtonGroup>(TonalButtonSize::bar, buttons));
}
// The mark belongs to the group's state, and the pointer is null for a single button. Don't keep
// it beyond the group's removal.
HoverMark* markOf(Tester& t) { return t.state<TonalButtonGroupState>(tk::test::byType<TonalButtonGroup>())->hoverMark(); }
tk::Offset centreOf(Tester& t, int i) {
  auto* box = dynamic_cast<tk::RenderBox*>(t.elements(tk::test::byType<CardSurface>()).at(size_t(i))->findRenderObject());
  return box->localToGlobal({box->size.width / 2, box->size.height / 2});
}
}  // namespace

TEST(HoverMark, ShowsAtOnceGlidesBetweenButtonsAndFadesInPlace) {
  Tester t({260, 80});
  t.pumpView(kitPage(groupOf(3)));
  t.pumpAndSettle();
  HoverMark* m = markOf(t);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->fade(), 0);

  t.hover(centreOf(t, 0));
  t.pump(tk::ms(16));
  EXPECT_EQ(m->slide(), 1);  // no glide from nowhere
  // Settles before taking the rectangle, since first is the reference for every later position in
  // this test.
  t.pumpAndSettle();
  EXPECT_NEAR(m->fade(), 1, 0.01);
  const tk::Rect first = *m->lastRect();
  // The mark is inset in its 44 px button, 4 less in width and 8 less in height, which makes it 40
  // x 36.
  EXPECT_NEAR(first.width(), 44 - 4, 0.01);
  EXPECT_NEAR(first.height(), 44 - 8, 0.01);
  saveToGallery(t.renderToImage(), "tonal_group_hover_first");

  t.hover(centreOf(t, 1));
  t.pump(tk::ms(16));
  t.pump(tk::ms(16));
  EXPECT_LT(m->slide(), 0.9);  // gliding from the first button
  const tk::Rect mid = *m->lastRect();
  EXPECT_GT(mid.left, first.left);
  // Neighbouring buttons are 44 apart, so a left edge strictly between the two places shows a
  // glide and not a jump.
  EXPECT_LT(mid.left, first.left + 44);
  t.pumpAndSettle();
  EXPECT_NEAR(m->lastRect()->left, first.left + 44, 0.01);
  saveToGallery(t.renderToImage(), "tonal_group_hover_second");

  t.hover({250, 75});  // off the group
  t.pump(tk::ms(60));
  // The next line dereferences the rectangle, and a mark that forgot its place on leaving would
  // have none.
  ASSERT_TRUE(m->lastRect());
  EXPECT_NEAR(m->lastRect()->left, first.left + 44, 0.01);  // fading where it was
  EXPECT_LT(m->fade(), 1);
  t.pumpAndSettle();
  EXPECT_LT(m->fade(), 0.01);
}

TEST(HoverMark, TouchAndDisabledButtonsNeverTakeIt) {
  {
    // Each block has a Tester of its own, so no pointer or mark is carried over from the one
    // before.
    Tester t({260, 80});
    t.pumpView(kitPage(groupOf(3)));
    auto g = t.startGesture(centreOf(t, 0), tk::PointerDeviceKind::touch);
    // The finger is still down here, so the zero shows that a held touch does not bring the mark
    // up either.
    t.pumpAndSettle();
    EXPECT_EQ(markOf(t)->fade(), 0);
    g.up();
  }
  {
    Tester t({260, 80});
    t.pumpView(kitPage(groupOf(3, false)));
    t.hover(centreOf(t, 1));
    t.pumpAndSettle();
    EXPECT_EQ(markOf(t)->fade(), 0);
  }
  {
    Tester t({260, 80});
    t.pumpView(kitPage(groupOf(1)));
    t.hover(centreOf(t, 0));
    t.pumpAndSettle();
    EXPECT_EQ(markOf(t), nullptr);  // a single button has no mark
  }
}

TEST(HoverMark, AButtonTurningDisabledGivesTheMarkUp) {
  Tester t({260, 80});
  t.pumpView(kitPage(groupOf(3)));
  t.hover(centreOf(t, 1));
  t.pumpAndSettle();
  EXPECT_NEAR(markOf(t)->fade(), 1, 0.01);
  // The pointer does not move: the mark has to be given up because of the new view alone, with no
  // leave event to help.
  t.pumpView(kitPage(groupOf(3, false)));
  t.pumpAndSettle();
  EXPECT_EQ(markOf(t)->slot(), nullptr);
  EXPECT_LT(markOf(t)->fade(), 0.01);
}

TEST(HoverMark, GlidingOnlyRepaints) {
  Tester t({260, 80});
  t.pumpView(kitPage(groupOf(3)));
  t.hover(centreOf(t, 0));
  t.pumpAndSettle();
  // Skips the middle button for a glide of 88 px, twice the step between neighbours.
  t.hover(centreOf(t, 2));
  t.pump(tk::ms(16));  // the hover change itself rebuilds the two buttons
  t.pump(tk::ms(16));
  int frames = 0;
  for (int i = 0; i < 8; ++i) {
    t.pump(tk::ms(16));
    const auto& st = t.binding().lastFrameStats();
    EXPECT_EQ(st.rebuilds, 0) << i;
    EXPECT_EQ(st.layouts, 0) << i;
    // Counts frames that repainted. The glide may end before the eighth, so more than three are
    // enough, while rebuilds and layouts must be zero in each of them.
    frames += st.repaints > 0;
  }
  EXPECT_GT(frames, 3);
}

TEST(HoverMark, AGroupRemovedWhileHoveredGoesQuietly) {
  Tester t({260, 80});
  t.pumpView(kitPage(groupOf(3)));
  t.hover(centreOf(t, 1));
  t.pumpAndSettle();
  // Takes the group away while its mark is fully shown under the pointer; the frames after it
  // would bring out anything that still reached for the removed state.
  t.pumpView(kitPage(tk::mk<tk::SizedBox>(10, 10)));
  t.pumpAndSettle();
  EXPECT_TRUE(t.takeErrors().empty());
}

// On glass a group is one pane that glows under the press and lets the glow go on release.
TEST(TonalButtonGroup, OnGlassThePressGlowsOnTheGroupsPane) {
  Tester t({260, 80});
  auto themed = tk::mk<TonalButtonTheme>(TonalButtonSize::bar, groupOf(3));
  themed->glass = true;
  t.pumpView(tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::ultra, tk::mk<LiquidGlassHost>(true, kitPage(themed))));
  auto glow = [&] {
    auto layers = glassLayersOf(t.renderBox(tk::test::byType<TonalButtonGroup>()));
    // Gives -1 unless there is exactly one glass layer, so a group with a pane for each button, or
    // with none, fails the check for 0 as well.
    return layers.size() == 1 ? layers[0]->glow.strength : -1.0;
  };
  EXPECT_EQ(glow(), 0);
  auto g = t.startGesture(centreOf(t, 1));
  t.pump(tk::ms(16));
  t.pumpAndSettle();
  // Read after settling with the pointer still down, so this is the full strength of the glow and
  // not a stage of its rise.
  EXPECT_NEAR(glow(), 0.16, 1e-6);
  saveToGallery(t.renderToImage(), "tonal_group_glass_pressed");
  g.up();
  t.pumpAndSettle();
  EXPECT_EQ(glow(), 0);
}
