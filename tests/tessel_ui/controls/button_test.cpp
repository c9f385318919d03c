// The kit's buttons: sizes by density and tap target, the three style layers, each state's
// picture in both brightnesses and directions, and what screen readers hear.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// One glyph shared by every button, built on the first call. Its dot covers the middle of the
// icon, so the pixel at the icon's centre shows the content colour.
GlyphPtr dotGlyph() {
  static const GlyphPtr g = std::make_shared<Glyph>(
      std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 7, GlyphRole::body, true)});
  return g;
}

enum class Kind { icon, filledIcon, filled, outlined, text };
// These names become part of the gallery picture names. The switch has no default, which lets a
// compiler warn when a new kind is left out, and the empty string is reached only by a value
// outside the enum.
const char* nameOf(Kind k) {
  switch (k) {
    case Kind::icon: return "icon";
    case Kind::filledIcon: return "filled_icon";
    case Kind::filled: return "filled";
    case Kind::outlined: return "outlined";
    case Kind::text: return "text";
  }
  return "";
}

// Kept outside the view because the press callback refers to it. It must outlive the Tester that
// shows the button.
struct Made {
  int presses = 0;
};

// Builds any of the five kinds from one set of arguments so that the tests can loop over them. The
// selected flag reaches only the two icon kinds and is ignored for label buttons.
tk::ViewPtr buttonOf(Kind k, Made& m, bool enabled = true, bool selected = false, std::optional<ButtonStyle> style = {}) {
  // A disabled button is expressed by an empty callback. There is no separate flag on either
  // button class.
  tk::Fn<void()> press;
  if (enabled) press = [&m] { ++m.presses; };
  tk::ViewPtr b;
  if (k == Kind::icon || k == Kind::filledIcon) {
    auto i = tk::mk<IconButton>(tk::mk<GlyphIcon>(dotGlyph()), press);
    i->filled = k == Kind::filledIcon;
    i->selected = selected;
    // An icon button has no text of its own, so the tooltip is what the semantics test looks for.
    i->tooltip = QString("Add");
    i->style = style;
    b = i;
  } else {
    auto label = tk::mk<tk::Text>("Save");
    LabelButtonKind kind = k == Kind::filled ? LabelButtonKind::filled : k == Kind::outlined ? LabelButtonKind::outlined
                                                                                             : LabelButtonKind::text;
    auto l = tk::mk<LabelButton>(kind, label, press);
    l->icon = tk::mk<GlyphIcon>(dotGlyph());
    l->style = style;
    b = l;
  }
  // The margin keeps the button off the edges of the test window, so positions have to be read
  // through global coordinates.
  return tk::mk<tk::Padding>(tk::EdgeInsets::all(12), b);
}

// Gives the render object behind the button's card. Its size includes any padding for the tap
// target, while surfaceRect covers only the visible part. The cast yields null for another type of
// box and callers use the result directly, so a button must be on screen.
RenderCardSurface* surfaceOf(Tester& t) { return dynamic_cast<RenderCardSurface*>(t.renderBox(tk::test::byType<CardSurface>())); }

}  // namespace

TEST(ButtonGeometry, SizesFollowDensityTapTargetAndFixedSize) {
  struct Case {
    const char* name;
    Kind kind;
    std::optional<TargetPlatform> platform;
    std::optional<ButtonStyle> style;
    tk::Size box;        // the laid-out render box; 0 width: only the height is checked
    tk::Size surface;    // the visible surface
  };
  ButtonStyle fixed;
  // An infinite side means that side is left free: the button becomes 56 wide but keeps its usual
  // height of 40.
  fixed.fixedSize = tk::Size{56, tk::kInfinity};
  ButtonStyle tiny;
  tiny.fixedSize = tk::Size{10, 10};  // below the minimum: the minimum wins
  // Box and surface differ only in the touch cases. There the icon button is drawn 40 by 40 inside
  // a 48 by 48 box, so the extra 4 on each side takes taps without being painted. Filled buttons
  // give no width, since it depends on the label.
  const Case cases[] = {
      {"desktop icon button keeps standard density", Kind::icon, {}, {}, {40, 40}, {40, 40}},
      {"desktop filled button is compact", Kind::filled, {}, {}, {0, 32}, {0, 32}},
      {"touch icon button gets a padded tap target", Kind::icon, TargetPlatform::android, {}, {48, 48}, {40, 40}},
      {"touch filled button: 40 high in a 48 target", Kind::filled, TargetPlatform::android, {}, {0, 48}, {0, 40}},
      {"fixed width, free height", Kind::icon, {}, fixed, {56, 40}, {56, 40}},
      {"fixed size inside the minimum", Kind::icon, {}, tiny, {40, 40}, {40, 40}},
  };
  for (const auto& c : cases) {
    Made m;
    Tester t({300, 120});
    ThemeDataOptions o;
    // Left empty for the desktop cases, so they use whatever the harness takes as its default
    // platform.
    o.platform = c.platform;
    t.pumpView(kitPage(buttonOf(c.kind, m, true, false, c.style), Brightness::light, false, o));
    auto* r = surfaceOf(t);
    if (c.box.width > 0) { EXPECT_DOUBLE_EQ(r->size.width, c.box.width) << c.name; }
    EXPECT_DOUBLE_EQ(r->size.height, c.box.height) << c.name;
    if (c.surface.width > 0) { EXPECT_DOUBLE_EQ(r->surfaceRect().width(), c.surface.width) << c.name; }
    EXPECT_DOUBLE_EQ(r->surfaceRect().height(), c.surface.height) << c.name;
  }
}

TEST(ButtonGeometry, FilledButtonMeasuresLabelPaddingAndGap) {
  Made m;
  Tester t({400, 120});
  t.pumpView(kitPage(buttonOf(Kind::filled, m)));
  // The label is measured from the layout instead of being written down, so the check does not
  // depend on the font.
  const double label = t.globalRect(tk::test::byText("Save")).width();
  // Just past 1, so the paddings have begun to shrink: the start comes to about 15.43 and the end
  // to about 23.14. With the icon of 18 and the gap of 8, the pill is about 64.57 wide plus the
  // label.
  const double t1 = 15.0 / 14.0;
  // Start 16 and end 24 at t <= 1, towards 8 and 12 at t = 2; the icon is 18 with a gap of 8.
  const double start = 16 + (8 - 16) * (t1 - 1), end = 24 + (12 - 24) * (t1 - 1);
  EXPECT_NEAR(surfaceOf(t)->surfaceRect().width(), start + 18 + 8 + label + end, 0.01);
  EXPECT_NEAR(t.globalRect(tk::test::byText("Save")).left - t.globalRect(tk::test::byType<GlyphIcon>()).right, 8, 0.01);
}

TEST(ButtonGeometry, ScaledPaddingAndIconGapByTable) {
  using E = tk::EdgeInsets;
  struct Case {
    double t, expectLeft;
  };
  // The padding holds at 24 up to 1, runs linearly to 12 at 2 and to 6 at 3, then stays there. So
  // 1.5 gives 18, halfway from 24 to 12, and 2.5 gives 9. A NaN scale must also end at the
  // smallest padding.
  for (const Case& c : {Case{0.5, 24}, Case{1, 24}, Case{1.5, 18}, Case{2, 12}, Case{2.5, 9}, Case{3, 6}, Case{7, 6},
                        Case{std::nan(""), 6}}) {
    EXPECT_DOUBLE_EQ(LabelButton::scaledPadding(E::symmetric(24, 0), E::symmetric(12, 0), E::symmetric(6, 0), c.t).left,
                     c.expectLeft)
        << c.t;
  }
  struct Gap {
    double size, gap;
  };
  // The gap falls linearly from 8 at size 14 to 4 at size 28, so 21 gives 6. Sizes outside that
  // range are held at the nearer end, as 10 and 56 show.
  for (const Gap& g : {Gap{14, 8}, Gap{21, 6}, Gap{28, 4}, Gap{56, 4}, Gap{10, 8}})
    EXPECT_DOUBLE_EQ(LabelButton::iconGapFor(g.size), g.gap) << g.size;
  // The vertical 3 less 8 would be negative and is held at 0, while the horizontal 8 ignores the
  // reduction.
  const tk::EdgeInsets p = StyledButton::densityPadding(E{8, 3, 8, 3}, {-8, -8});
  EXPECT_EQ(p, (E{8, 0, 8, 0}));  // horizontal never shrinks, vertical not below 0
  // A positive adjustment is added on all four sides: 8 + 4 and 3 + 4. The extra parentheses keep
  // the macro from splitting the braces at their commas.
  EXPECT_EQ(StyledButton::densityPadding(E{8, 3, 8, 3}, {4, 4}), (E{12, 7, 12, 7}));
}

// The style sets a foreground colour with no word on the disabled state. Enabled, the button shows
// that colour; disabled, it must fall through to the default look and not keep its own colour.
TEST(ButtonLayers, AStyleWithoutADisabledColourHandsTheDisabledLookDown) {
  const auto theme = pinnedTheme(Brightness::light);
  const ColorScheme& s = *theme->colorScheme();
  const Color own = Color::fromARGB32(0xFFE53935);
  ButtonStyleValues v;
  v.foregroundColor = own;
  for (bool enabled : {true, false}) {
    Made m;
    Tester t({200, 100});
    t.pumpView(kitPage(buttonOf(Kind::icon, m, enabled, false, ButtonStyle::from(v))));
    QImage img = t.renderToImage();
    const Color dot = tk::test::pixelAt(img, t.center(tk::test::byType<GlyphIcon>()));
    const Color page = pageSurfaceColorOf(s);
    // A pixel read from the picture is already opaque, so the disabled colour is worked out as it
    // lands on the page: onSurface at 38 percent over the page colour.
    const Color expected = enabled ? own : Color::lerp(page, s.onSurface.withOpacity(1), 0.38);
    EXPECT_TRUE(tk::test::colorsClose(dot, expected, 0.05)) << enabled;
  }
}

// A transparent overlay still counts as a choice. It must leave the hovered button without any
// tint, not bring the built-in one back.
TEST(ButtonLayers, AnOwnHoverOverlaySwitchesTheBuiltInTintOff) {
  const auto theme = pinnedTheme(Brightness::light);
  const Color mark = Color::fromARGB32(0x80FF0000);
  struct Case {
    const char* name;
    Color overlay;
    bool ownTint;
  };
  for (const Case& c : {Case{"visible overlay", mark, true}, Case{"transparent overlay", tk::colors::transparent, false}}) {
    ButtonStyle st;
    // Only the hovered state has an entry, so the overlay says nothing about the other states.
    st.overlayColor = tk::WidgetStateProperty<Color>::table(
        {{tk::WidgetStateProperty<Color>::when(tk::WidgetState::hovered), c.overlay}});
    Made m;
    Tester t({200, 100});
    t.pumpView(kitPage(buttonOf(Kind::icon, m, true, false, st)));
    t.hover(t.center(tk::test::byType<CardSurface>()));
    t.pumpAndSettle();
    auto* r = surfaceOf(t);
    EXPECT_EQ(r->fill().a > 0, c.ownTint) << c.name;  // the overlay over a transparent fill
    QImage img = t.renderToImage();
    // Samples 6 pixels in from the left at mid height of the 40 high button, clear of the glyph.
    // The mark is half transparent and mixes with the page, so red is compared with green instead
    // of with an exact colour.
    const Color edge = tk::test::pixelAt(img, {r->localToGlobal({4, 20}).dx + 2, r->localToGlobal({4, 20}).dy});
    if (c.ownTint) { EXPECT_GT(edge.r, edge.g + 0.2) << c.name; }
  }
}

// Runs every kind through every state it supports, in light and dark. Each round saves a picture,
// samples a few pixels of it and then checks how many presses arrived.
TEST(ButtonPictures, EachKindInEachStateBothBrightnesses) {
  enum class St { enabled, disabled, hovered, pressed, focused, selected };
  const char* stNames[] = {"enabled", "disabled", "hovered", "pressed", "focused", "selected"};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const auto theme = pinnedTheme(b);
    const ColorScheme& s = *theme->colorScheme();
    const Color page = pageSurfaceColorOf(s);
    for (Kind k : {Kind::icon, Kind::filledIcon, Kind::filled, Kind::outlined, Kind::text}) {
      for (St st : {St::enabled, St::disabled, St::hovered, St::pressed, St::focused, St::selected}) {
        // Label buttons have no selected state in buttonOf, so the round would only repeat the
        // enabled one.
        if (st == St::selected && k != Kind::icon && k != Kind::filledIcon) continue;
        Made m;
        Tester t({160, 70});
        t.pumpView(kitPage(buttonOf(k, m, st != St::disabled, st == St::selected), b));
        // Lives outside the branch that starts it because the pointer must stay down while the
        // picture is taken and is lifted only near the end of the round.
        std::optional<tk::test::TestGesture> g;
        const tk::Offset at = t.center(tk::test::byType<CardSurface>());
        if (st == St::hovered) t.hover(at);
        if (st == St::focused) t.sendKey(Qt::Key_Tab);
        // Hover and focus changes finish before the picture. The press starts after this and gets
        // only 60 ms, so it is captured while held.
        t.pumpAndSettle();
        if (st == St::pressed) {
          g.emplace(t.startGesture(at));
          t.pump(tk::ms(60));
        }
        QImage img = t.renderToImage();
        const QString name = QString("button_%1_%2_%3").arg(nameOf(k), stNames[int(st)], b == Brightness::dark ? "dark" : "light");
        saveToGallery(img, name);
        const std::string n = name.toStdString();
        auto* r = surfaceOf(t);
        const tk::Rect sr = r->surfaceRect();
        const tk::Offset o = r->localToGlobal({0, 0});
        // A point inside the pill, clear of content and of the outline.
        const tk::Offset inside{o.dx + sr.left + sr.width() / 2, o.dy + sr.top + 3};
        const Color fill = tk::test::pixelAt(img, inside);
        // Solid kinds paint a container of their own; for the others the page shows through, which
        // decides the expected fill below.
        const bool solid = k == Kind::filled || k == Kind::filledIcon;
        if (st == St::enabled || st == St::selected) {
          EXPECT_TRUE(tk::test::colorsClose(fill, solid ? s.primary : page, 0.03)) << n;
        }
        // A disabled container is onSurface at 12 percent over the page.
        if (st == St::disabled && solid) {
          EXPECT_TRUE(tk::test::colorsClose(fill, Color::lerp(page, s.onSurface.withOpacity(1), 0.12), 0.03)) << n;
        }
        if (st == St::hovered) { EXPECT_TRUE(r->hovered()) << n; }
        // The press tint always shows; the built-in hover tint is faint on dark primary fills.
        if (st == St::pressed || (st == St::hovered && !(solid && b == Brightness::dark))) {
          EXPECT_FALSE(tk::test::colorsClose(fill, solid ? s.primary : page, 0.01)) << n;
        }
        // Content colour: the dot of the icon.
        const Color dot = tk::test::pixelAt(img, t.center(tk::test::byType<GlyphIcon>()));
        // Checked only for the enabled, disabled and selected states. Selection moves a plain icon
        // from onSurfaceVariant to primary, while solid kinds draw their content in onPrimary.
        Color content = k == Kind::icon ? (st == St::selected ? s.primary : s.onSurfaceVariant)
                        : solid          ? s.onPrimary
                                         : s.primary;
        // On solid kinds two layers add up: first the 12 percent container over the page, then the
        // content at 38 percent over that result. On the others the content lies directly on the
        // page.
        if (st == St::disabled) content = Color::lerp(solid ? Color::lerp(page, s.onSurface.withOpacity(1), 0.12) : page,
                                                      s.onSurface.withOpacity(1), 0.38);
        if (st == St::enabled || st == St::disabled || st == St::selected) {
          EXPECT_TRUE(tk::test::colorsClose(dot, content, 0.05)) << n;
        }
        // The second argument is true for the filled label button alone, so a filled icon button
        // gets the same ring as the unfilled kinds.
        if (st == St::focused) { EXPECT_EQ(r->side(), focusRingSide(s, solid && k == Kind::filled)) << n; }
        if (g) g->up();
        t.pumpAndSettle();
        // The release and the frames after it come first, since a press counts when the pointer is
        // lifted. Hovering, focusing or being disabled must leave the count at 0.
        EXPECT_EQ(m.presses, st == St::pressed ? 1 : 0) << n;
      }
    }
  }
}

TEST(ButtonPictures, RightToLeftPutsTheIconAtTheStart) {
  for (bool rtl : {false, true}) {
    Made m;
    Tester t({200, 70});
    t.pumpView(kitPage(buttonOf(Kind::outlined, m), Brightness::light, rtl));
    saveToGallery(t.renderToImage(), rtl ? "button_outlined_rtl" : "button_outlined_ltr");
    const tk::Rect icon = t.globalRect(tk::test::byType<GlyphIcon>());
    const tk::Rect label = t.globalRect(tk::test::byText("Save"));
    const tk::Rect surface = t.globalRect(tk::test::byType<CardSurface>());
    // One check covers both directions: the icon lies left of the label exactly when the layout is
    // left to right.
    EXPECT_EQ(icon.left < label.left, !rtl);
    // The start padding (16 at text scale 1, nearly) sits on the icon's side.
    const double startGap = rtl ? surface.right - icon.right : icon.left - surface.left;
    // The same interpolation as for the filled button's start padding: 16 less 8/14, about 15.43.
    // In right-to-left layout the gap is measured from the right edge.
    EXPECT_NEAR(startGap, 16 - 8.0 / 14, 0.01) << rtl;
  }
}

TEST(ButtonSemantics, ButtonsAnnounceLabelTooltipAndState) {
  struct Case {
    const char* name;
    Kind kind;
    bool enabled, selected;
    QString label, tooltip;
  };
  // A label button is announced by its text with an empty tooltip, and an icon button by its
  // tooltip with an empty label.
  const Case cases[] = {
      {"label button", Kind::filled, true, false, "Save", ""},
      {"disabled label button", Kind::text, false, false, "Save", ""},
      {"icon button by its tooltip", Kind::icon, true, false, "", "Add"},
      {"selected icon button", Kind::icon, true, true, "", "Add"},
  };
  for (const auto& c : cases) {
    Made m;
    Tester t({200, 80});
    // Turned on before the view is shown, so that there is a semantics tree to search.
    t.binding().enableSemantics(true);
    t.pumpView(kitPage(buttonOf(c.kind, m, c.enabled, c.selected)));
    t.pump();
    auto* node = findNode(t.binding().semantics()->root(), [](const tk::SemanticsConfiguration& s) { return s.isButton; });
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->config.label, c.label) << c.name;
    EXPECT_EQ(node->config.tooltip, c.tooltip) << c.name;
    EXPECT_EQ(node->config.isEnabled, c.enabled) << c.name;
    EXPECT_EQ(node->config.isSelected, c.selected) << c.name;
    if (c.enabled) {
      // Sends the tap through the semantics tree, as a screen reader does, and expects the same
      // single press a pointer would give.
      EXPECT_TRUE(t.binding().semantics()->performAction(node->id, tk::SemanticsAction::tap)) << c.name;
      t.pumpAndSettle();
      EXPECT_EQ(m.presses, 1) << c.name;
    }
  }
}
