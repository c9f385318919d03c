// The appearance page: every section writes its one setting at once, the colour list edits, the
// custom colour sheet, the font page, text scaling, the live preview and pictures of the page.
#include "platform/base/logger.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/controls/slider.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/text_field.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/font_family.h"
#include "verdane/views/tools/mini_screen.h"
#include "tessel_ui/theme/scheme_cache.h"
#include "verdane/views/tools/theme_colors.h"
#include "verdane/views/tools/theme_view.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"

#include "../../ui/app_harness.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

using tk::test::byText;
using tk::test::bySemanticsLabel;

// The cast yields null for views of another type, so those elements never match. The message must
// be equal as a whole.
tk::test::Finder byTooltip(const QString& message) {
  return tk::test::byPredicate(
      [message](tk::Element* e) {
        const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
        return v && v->message == message;
      },
      "tooltip " + message);
}

// Opaque colours as 0xAARRGGBB. With the alpha byte at FF the value exceeds a signed 32-bit
// integer, which is why the type is int64_t.
constexpr int64_t kBlue = 0xFF007AFF, kPink = 0xFFFF2D55, kRed = 0xFFFF383C, kGrey = 0xFF8E8E93;

// The page on the kit root over its own container; the dialogs service answers on the root.
struct ThemeRig {
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  // Uses the same navigator key that show() gives to the kit root, so dialogs open over the page
  // under test.
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  // Declared after the dialogs it points to and before the subscriptions taken on it, so
  // destruction runs subscriptions, container, dialogs.
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;
  QStringList warnings;
  // The settings cells are disposed when nothing watches them; the app's root always does.
  std::vector<sc::Subscription> kept;

  explicit ThemeRig(tk::Size size = {800, 600}, std::vector<sc::Override> extra = {}) : t(size) {
    std::vector<sc::Override> o{sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))};
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    // Tells the providers the same size the tester lays out with; otherwise code that picks a
    // layout by view size would disagree with the actual surface.
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    kept.push_back(container->listen(themeSettingProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(appSettingProvider, [](const auto&, const auto&) {}));
    container->notifier(themeSettingProvider)->setValue(ThemeProps{});  // as start-up seeds it
    // The sink belongs to the process and captures this rig, so the destructor has to clear it
    // before the rig goes away.
    commonPrint().setSink([this](LogLevel level, const QString& line) {
      if (level == LogLevel::warning) warnings << line;
    });
  }
  ~ThemeRig() { commonPrint().setSink({}); }
  void show(tk::ViewPtr page = tk::mk<ThemeView>(), tessel::Brightness b = tessel::Brightness::light) {
    t.pumpView(tk::mk<tk::ProviderScope>(
        testing::kitRoot(page, nav, b, {}, [](tk::ViewPtr child) { return testing::viewScoped(std::move(child)); }),
        container.get()));
    settle();
  }
  // Alternates the loop's queued work with frames, because a completed future may rebuild the page
  // and a rebuild may queue new work. Three rounds cover such short chains.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      t.loop().checkpoint();
      t.pumpAndSettle();
    }
  }
  ThemeProps theme() { return container->read(themeSettingProvider); }
  AppSettingProps app() { return container->read(appSettingProvider); }
  // Null stands for two cases: semantics has no owner, or no node carries the label.
  tk::SemanticsNode* node(const QString& label) {
    t.dumpSemanticsTree();
    tk::SemanticsOwner* owner = t.binding().semantics();
    return owner ? owner->findByLabel(label) : nullptr;
  }
  // The label may sit on a child while the selected flag is on the item around it, so the search
  // climbs to the root. A label that is not on the page also reads as not selected.
  bool selected(const QString& label) {
    for (tk::SemanticsNode* n = node(label); n; n = n->parent)
      if (n->config.isSelected) return true;
    return false;
  }
  // Several elements may match, so the first is picked by address and tapped at its centre. It
  // settles afterwards, so a test that needs to look at a running animation must tap through the
  // tester instead.
  void tapFirst(const tk::test::Finder& f) {
    auto found = t.elements(f);
    ASSERT_FALSE(found.empty()) << "nothing to tap";
    tk::Element* e = found.front();
    t.tapAt(t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    settle();
  }
  QImage save(const QString& name) {
    QImage img = t.renderToImage();
    // QImage::save does not create folders, so the folder is made first.
    QDir().mkpath(testing::galleryDir() + QStringLiteral("/theme"));
    img.save(testing::galleryDir() + QStringLiteral("/theme/") + name + QStringLiteral(".png"));
    return img;
  }
};

TEST(ThemeColorEdits, ListAndSelection) {
  ThemeProps base;
  // Each case starts from a copy of this list with pink, its middle colour, selected, so edits of
  // the selected colour and of another one can be told apart.
  base.primaryColors = {kBlue, kPink, kRed};
  base.primaryColor = kPink;
  struct Case {
    const char* name;
    // Takes the settings by value, so a case can chain edits, and base stays unchanged for the
    // next case.
    std::function<std::optional<ThemeProps>(ThemeProps)> edit;
    // The list never gains a duplicate: changing pink into red, which is already offered, leaves
    // {blue, red} instead of {blue, red, red}.
    QList<int64_t> colors;
    // Deleting the selected colour falls back to the factory blue if it is still offered, and
    // otherwise to no colour. Deleting or editing another colour leaves the selection alone.
    std::optional<int64_t> selected;
  } cases[] = {
      {"add new", [](ThemeProps t) { return withColorAdded(t, kGrey); }, {kBlue, kPink, kRed, kGrey}, kGrey},
      {"add offered", [](ThemeProps t) { return withColorAdded(t, kRed); }, {kBlue, kPink, kRed}, kRed},
      {"edit selected", [](ThemeProps t) { return withColorEdited(t, kPink, kGrey); }, {kBlue, kGrey, kRed}, kGrey},
      {"edit other", [](ThemeProps t) { return withColorEdited(t, kRed, kGrey); }, {kBlue, kPink, kGrey}, kPink},
      {"edit into offered", [](ThemeProps t) { return withColorEdited(t, kPink, kRed); }, {kBlue, kRed}, kRed},
      {"delete selected", [](ThemeProps t) { return withColorDeleted(t, kPink); }, {kBlue, kRed}, kBlue},
      {"delete other", [](ThemeProps t) { return withColorDeleted(t, kRed); }, {kBlue, kPink}, kPink},
      {"delete selected without the factory colour",
       [](ThemeProps t) { return withColorDeleted(withColorDeleted(t, kBlue), kPink); }, {kRed}, std::nullopt},
      {"reset", [](ThemeProps t) { t.colorStyle = ColorStyle::soft; return withColorsReset(t); },
       defaultPrimaryColors(), kBlue},
  };
  for (const Case& c : cases) {
    const std::optional<ThemeProps> out = c.edit(base);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->primaryColors, c.colors) << c.name;
    EXPECT_EQ(out->primaryColor, c.selected) << c.name;
    // The edits touch colours only, so another field has to come through unchanged.
    EXPECT_EQ(out->themeMode, base.themeMode) << c.name;
  }
  // An empty result means there is nothing to store: either the colour did not change, or the
  // colour to edit is no longer in the list, as grey never was here.
  EXPECT_FALSE(withColorEdited(base, kPink, kPink)) << "same colour";
  EXPECT_FALSE(withColorEdited(base, kGrey, kPink)) << "no longer offered";
  EXPECT_EQ(withColorsReset(base).colorStyle, ColorStyle::vivid);
}

TEST(ThemeColorEdits, SwatchGridAndTextScale) {
  // At 94 wide two columns are left with a gap of 6; at 90 only one fits, and a single column has
  // no gap.
  struct Grid {
    double width;
    int columns;
    double gap;
  } grids[] = {{360, 7, 8}, {94, 2, 6}, {90, 1, 0}};
  for (const Grid& g : grids) {
    EXPECT_EQ(SwatchGrid::of(g.width).columns, g.columns) << g.width;
    EXPECT_EQ(SwatchGrid::of(g.width).gap, g.gap) << g.width;
  }
  // With the custom scale off, the system's scale is shown, held between 0.8 and 1.4: 2.0 becomes
  // 140% and 0.5 becomes 80%. With it on, the stored 1.25 is shown whatever the system says.
  EXPECT_EQ(textScalePercent(shownTextScale(false, 1.25, 2.0)), "140%");
  EXPECT_EQ(textScalePercent(shownTextScale(false, 1.25, 0.5)), "80%");
  EXPECT_EQ(textScalePercent(shownTextScale(true, 1.25, 2.0)), "125%");
}

TEST(ThemeView, DefaultsAreMarked) {
  // The view is tall enough to lay out the whole page, so every section can be checked without
  // scrolling.
  ThemeRig rig({800, 3200});
  rig.show();
  rig.save("theme-whole-page");
  for (const char* label : {"Auto", "Floating", "Fade", "None"}) EXPECT_TRUE(rig.selected(label)) << label;
  for (const char* label : {"Light", "Dark", "Pure black", "Docked", "Slide", "Ultra"}) EXPECT_FALSE(rig.selected(label)) << label;
  ASSERT_NE(rig.node("Background blur"), nullptr);
  EXPECT_FALSE(static_cast<const tessel::Switch&>(rig.t.element(tk::test::byType<tessel::Switch>())->view()).value);
  EXPECT_FALSE(rig.selected("Custom"));
  EXPECT_TRUE(rig.t.exists(byText("100%")));
  // The header offers the reset only once something differs from the defaults.
  EXPECT_FALSE(rig.t.exists(bySemanticsLabel("Reset")));
  EXPECT_TRUE(rig.selected("#007AFF"));
  EXPECT_TRUE(rig.t.exists(byText("Default")));
}

TEST(ThemeView, EachItemWritesItsSetting) {
  struct Case {
    const char* tap;
    // Applies the one change the tap should make to a copy of the settings read before it.
    std::function<void(ThemeProps&, AppSettingProps&)> expect;
  } cases[] = {
      {"Dark", [](ThemeProps& t, AppSettingProps&) { t.themeMode = ThemeMode::dark; }},
      {"Light", [](ThemeProps& t, AppSettingProps&) { t.themeMode = ThemeMode::light; }},
      {"Pure black", [](ThemeProps& t, AppSettingProps&) { t.pureBlack = true; }},
      {"Docked", [](ThemeProps&, AppSettingProps& a) { a.floatingNavigationBar = false; }},
      {"Slide", [](ThemeProps&, AppSettingProps& a) { a.tabAnimation = TabAnimation::slide; }},
      {"Ultra", [](ThemeProps& t, AppSettingProps&) { t.liquidGlass = LiquidGlassMode::ultra; }},
      {"Background blur", [](ThemeProps& t, AppSettingProps&) { t.sidebarBlur = true; }},
      {"Custom", [](ThemeProps& t, AppSettingProps&) { t.textScale.enable = true; }},
      {"#FF2D55", [](ThemeProps& t, AppSettingProps&) { t.primaryColor = 0xFFFF2D55; }},
      {"Follow system", [](ThemeProps& t, AppSettingProps&) { t.primaryColor = std::nullopt; }},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so that each tap starts from the defaults.
    ThemeRig rig({800, 3200});
    rig.show();
    // Both settings are read before the tap, and the expected change is made on these copies.
    // Comparing them whole afterwards also catches a tap that writes a second setting besides its
    // own.
    ThemeProps theme = rig.theme();
    AppSettingProps app = rig.app();
    c.expect(theme, app);
    // Swatches are found by their announced names ("Follow system" is also the segment's text).
    if (QString(c.tap).startsWith('#') || QString(c.tap) == "Follow system") rig.tapFirst(bySemanticsLabel(c.tap));
    else rig.tapFirst(byText(c.tap));
    EXPECT_TRUE(valueEquals(rig.theme(), theme)) << c.tap;
    EXPECT_TRUE(valueEquals(rig.app(), app)) << c.tap;
    // Background blur is a switch and announces no selection, so it is left out of this check.
    EXPECT_TRUE(rig.selected(c.tap) || QString(c.tap) == "Background blur") << c.tap;
  }
}

TEST(ThemeView, ColorStyleAndResetButton) {
  ThemeRig rig({800, 3200});
  rig.show();
  // The first tap is on the style in force and brings up the choice; the second picks another
  // style.
  rig.tapFirst(byText("Vivid"));
  rig.tapFirst(byText("Tinted"));
  EXPECT_EQ(rig.theme().colorStyle, ColorStyle::tinted);
  // Not the default any more: the header offers the reset, which asks first.
  rig.tapFirst(bySemanticsLabel("Reset"));
  EXPECT_TRUE(rig.t.exists(byText("Are you sure you want to reset?")));
  // The header's button is a glyph with only a semantics label, so looking for the text finds the
  // dialog's button instead.
  rig.tapFirst(byText("Reset"));
  EXPECT_EQ(rig.theme().colorStyle, ColorStyle::vivid);
  EXPECT_FALSE(rig.t.exists(bySemanticsLabel("Reset")));
}

// The header's reset button is the kit's tonal section button: a 36 circle of the raised
// surface colour, not a secondary-container disc.
TEST(ThemeView, TheResetButtonIsATonalSectionButton) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    SCOPED_TRACE(b == tessel::Brightness::dark ? "dark" : "light");
    ThemeRig rig({800, 3200});
    ThemeProps t;
    t.themeMode = b == tessel::Brightness::dark ? ThemeMode::dark : ThemeMode::light;
    // A style other than the default, since the button is not shown without a change to undo.
    t.colorStyle = ColorStyle::tinted;
    rig.container->notifier(themeSettingProvider)->setValue(t);
    rig.show(tk::mk<ThemeView>(), b);
    ASSERT_TRUE(rig.t.exists(bySemanticsLabel("Reset")));
    tk::Element* button = rig.t.elements(bySemanticsLabel("Reset")).front();
    const tessel::ColorScheme& scheme = *tessel::Theme::of(*button)->colorScheme();
    // The raised colour depends on the surface the button lies on, so it is worked out from the
    // button's own place in the tree and not from a fixed level.
    const tk::Color raised = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(*button), scheme);
    const tk::Rect r = rig.t.globalRect(bySemanticsLabel("Reset"));
    EXPECT_NEAR(r.width(), 36, 0.5);
    EXPECT_NEAR(r.height(), 36, 0.5);
    const QImage img = rig.t.renderToImage();
    // The header with the button, for a person to look at.
    img.copy(QRect(0, int(r.top) - 40, int(img.width()), 116))
        .save(testing::galleryDir() + QStringLiteral("/theme/reset-button-%1.png").arg(b == tessel::Brightness::dark ? "dark" : "light"));
    // A ring inside the circle, clear of the glyph.
    const tk::Rect ring{r.left + 6, r.top + 16, r.left + 9, r.top + 20};
    // The patch is 3 wide and 4 high. Most of it must have the raised colour, with some room for
    // smoothing, and not one pixel may come near the secondary container colour.
    EXPECT_GT(tk::test::fractionMatching(img, ring, raised, 0.04), 0.8);
    EXPECT_EQ(tk::test::fractionMatching(img, ring, scheme.secondaryContainer, 0.02), 0);
  }
}

TEST(ThemeView, CustomColorSheetAddsAndSelects) {
  ThemeRig rig({1280, 3200});
  rig.show();
  rig.tapFirst(bySemanticsLabel("Add"));
  ASSERT_TRUE(rig.t.exists(byText("Custom color")));
  // Six digits without a leading sign or alpha; the sheet makes them opaque, so 12AB34 is stored
  // as 0xFF12AB34.
  rig.t.enterText(tk::test::byType<tessel::TextField>(), "12AB34");
  rig.settle();
  rig.save("custom-color-sheet");
  const ThemeProps before = rig.theme();
  // Tapped through the tester and not with tapFirst(), which would settle and run the closing
  // animation to its end.
  rig.t.tapAt(rig.t.globalRect(byTooltip("Confirm")).center());
  // Two short frames bring the test into the closing animation, the only time at which storing too
  // early could be noticed.
  rig.t.pump(tk::ms(16));
  rig.t.pump(tk::ms(16));
  // The app takes the colour once the sheet has left, not under the closing sheet.
  EXPECT_TRUE(rig.t.exists(byText("Custom color"))) << "the sheet is still closing";
  EXPECT_EQ(rig.theme().primaryColor, before.primaryColor);
  EXPECT_EQ(rig.theme().primaryColors, before.primaryColors);
  rig.settle();
  EXPECT_FALSE(rig.t.exists(byText("Custom color")));
  EXPECT_EQ(rig.theme().primaryColor, std::optional<int64_t>(0xFF12AB34));
  // A new colour goes to the end of the list and is selected as well.
  EXPECT_EQ(rig.theme().primaryColors.last(), 0xFF12AB34);
  EXPECT_TRUE(rig.selected("#12AB34"));
}

// Leaving the sheet without confirming stores nothing, also once the sheet has gone.
TEST(ThemeView, CustomColorSheetDismissedStoresNothing) {
  ThemeRig rig({1280, 3200});
  rig.show();
  const ThemeProps before = rig.theme();
  rig.tapFirst(bySemanticsLabel("Add"));
  ASSERT_TRUE(rig.t.exists(byText("Custom color")));
  rig.t.enterText(tk::test::byType<tessel::TextField>(), "12AB34");
  rig.settle();
  // Looks up the navigator from an element inside the sheet, so the pop removes that sheet, and
  // hands back no colour although a valid one has been typed.
  tk::Navigator::maybeOf(*rig.t.elements(byText("Custom color")).front())->pop();
  rig.settle();
  EXPECT_FALSE(rig.t.exists(byText("Custom color")));
  EXPECT_EQ(rig.theme().primaryColor, before.primaryColor);
  EXPECT_EQ(rig.theme().primaryColors, before.primaryColors);
}

TEST(ThemeView, TextScaleStoresOnRelease) {
  ThemeRig rig({800, 3200});
  ThemeProps custom;
  // Set before the page is shown, so that it opens with the custom scale on and its slider usable.
  custom.textScale.enable = true;
  rig.container->notifier(themeSettingProvider)->setValue(custom);
  rig.show();
  const tk::Rect track = rig.t.globalRect(tk::test::byType<tessel::Slider>());
  // 1.0 sits at a third of the range; 1.25 at three quarters.
  tk::test::TestGesture g = rig.t.startGesture({track.left + track.width() / 3, track.center().dy});
  rig.t.pump(tk::ms(16));
  // The range that fits both marks is 0.8 to 1.4, so this stop stands for 0.8 + 0.45 * 0.6 = 1.07
  // and the next for 0.8 + 0.75 * 0.6 = 1.25.
  g.moveTo({track.left + track.width() * 0.45, track.center().dy});
  rig.t.pump(tk::ms(16));
  g.moveTo({track.left + track.width() * 0.75, track.center().dy});
  rig.t.pump(tk::ms(16));
  // While the finger is down the slider keeps its value to itself: the label already reads 125%
  // but the setting is still 1.0. Only the release writes it, so a drag costs one store.
  EXPECT_EQ(rig.theme().textScale.scale, 1.0) << "nothing stored while dragging";
  EXPECT_TRUE(rig.t.exists(byText("125%")));
  g.up();
  rig.settle();
  // The value is computed from a pixel position, so it is compared with a tolerance.
  EXPECT_NEAR(rig.theme().textScale.scale, 1.25, 1e-9);
  EXPECT_TRUE(rig.theme().textScale.enable);
  // Unlike the colour style's reset, this one takes effect at once without asking.
  rig.tapFirst(bySemanticsLabel("Reset"));
  EXPECT_EQ(rig.theme().textScale.scale, 1.0);
  EXPECT_FALSE(rig.t.exists(bySemanticsLabel("Reset")));
}

TEST(ThemeView, PreviewFollowsTheThemeMode) {
  ThemeRig rig({800, 600});
  // Fixes the mode to light, because the default follows the system.
  rig.container->notifier(themeSettingProvider)->update([](ThemeProps t) {
    t.themeMode = ThemeMode::light;
    return t;
  });
  rig.show();
  // The miniature's page in the middle of the preview.
  const tk::Rect preview = rig.t.globalRect(tk::test::byType<ThemeLivePreview>());
  // One point for both pictures, 40 pixels below the top of the preview, so that the mode is the
  // only thing that differs between the two samples.
  const QPoint probe(int(preview.center().dx), int(preview.top + 40));
  const QColor light = rig.t.renderToImage().pixelColor(probe);
  // Only the setting changes; the root around the page was pumped as light and stays so. A dark
  // pixel can therefore only come from the preview reading the setting itself.
  rig.container->notifier(themeSettingProvider)->update([](ThemeProps t) {
    t.themeMode = ThemeMode::dark;
    return t;
  });
  rig.settle();
  const QColor dark = rig.t.renderToImage().pixelColor(probe);
  EXPECT_GT(light.lightness(), 180);
  EXPECT_LT(dark.lightness(), 80);
}

// A preview's scheme is the very object the app theme gets from the process's one cache.
TEST(ThemeView, PreviewSchemesComeFromTheProcessCache) {
  // All four fields have to reach the toolkit's key. One lost or wrongly translated would look up
  // another cache entry, and the comparison below would fail even for equal colours.
  ColorSchemeKey key;
  key.seed = 0xFF2E7D32;
  key.brightness = Brightness::dark;
  key.style = ColorStyle::soft;
  key.pureBlack = true;
  const auto scheme = schemeForKey(key);
  EXPECT_EQ(scheme, tessel::cachedColorScheme({0xFF2E7D32, tessel::Brightness::dark, tessel::ColorStyle::soft, true}));
  EXPECT_TRUE(scheme->isDark());
  EXPECT_EQ(tessel::argbOf(scheme->surface), 0xFF000000u) << "pure black applied";
}

// The live preview's destinations switch its page; the one shown already changes nothing.
TEST(ThemeView, PreviewDestinationsSwitchPages) {
  ThemeRig rig({800, 600});
  // The end of this test goes straight to the semantics owner without a null check, so semantics
  // must be on.
  rig.t.binding().enableSemantics(true);
  rig.show();
  const auto live = tk::test::byPredicate(
      [](tk::Element* e) {
        // A miniature without onSelect takes no taps; having the callback is what marks the live
        // one.
        const auto* v = dynamic_cast<const MiniScreen*>(&e->view());
        return v && v->onSelect;
      },
      "the preview's miniature");
  const tk::Rect box = rig.t.globalRect(live);
  // The geometry is relative to the miniature, so the box's offset is added wherever its numbers
  // become screen positions.
  const MiniGeometry g = MiniGeometry::of(box.size(), true);
  auto destination = [&](int i) {
    // The bar is split into four equal parts and the tap goes to the middle of one: for i = 1 that
    // is 1.5 / 4, or 37.5% of the bar's width.
    return tk::Offset{box.left + g.bar.left + (i + 0.5) * g.bar.width() / 4, box.top + g.bar.center().dy};
  };
  auto page = [&] {
    const QImage img = rig.t.renderToImage();
    // Cut off 2 pixels above the bar, so that a changed highlight on the bar does not count as a
    // changed page.
    return img.copy(QRect(int(box.left), int(box.top), int(box.width()), int(g.bar.top - 2)));
  };
  const QImage dashboard = page();
  rig.t.tapAt(destination(0));
  rig.t.pump(tk::ms(16));
  EXPECT_EQ(page(), dashboard) << "the page shown already";
  rig.t.tapAt(destination(1));
  // Stops partway through the switch; this picture must differ from the settled one, which proves
  // that the change is animated.
  rig.t.pump(tk::ms(100));
  const QImage midway = page();
  rig.settle();
  const QImage proxies = page();
  EXPECT_NE(midway, proxies);
  EXPECT_NE(proxies, dashboard);
  EXPECT_EQ(static_cast<const MiniScreen&>(rig.t.element(live)->view()).look.page, 1);
  // The page being left is held only for as long as the switch runs.
  EXPECT_FALSE(static_cast<const MiniScreen&>(rig.t.element(live)->view()).look.fromPage);
  // A new tab animation plays once: the preview moves on to the next page.
  rig.container->notifier(appSettingProvider)->update([](AppSettingProps a) {
    a.tabAnimation = TabAnimation::slide;
    return a;
  });
  rig.settle();
  EXPECT_EQ(static_cast<const MiniScreen&>(rig.t.element(live)->view()).look.page, 2);
  // The destinations are buttons named by their pages; the page shown is the selected one.
  for (const char* name : {"Home", "Proxies", "Profiles", "Tools"}) {
    tk::SemanticsNode* n = rig.t.binding().semantics()->findByLabel(name);
    ASSERT_TRUE(n) << name;
    EXPECT_TRUE(n->config.isButton) << name;
    // The animation just played moved the preview from page 1 to page 2, which is Profiles when
    // counted from Home as 0.
    EXPECT_EQ(n->config.isSelected, QString(name) == "Profiles") << name;
  }
}

// Makes a loader whose future is complete when it is returned. The families are held by value and
// each call gets its own completer, so it may be called again.
FontFamilyLoader fixedFonts(QStringList families) {
  return [families] {
    rt::Completer<QStringList> c;
    c.complete(families);
    return c.future();
  };
}

TEST(FontFamilyView, ChoosesAFamilyAndTheDefault) {
  ThemeRig rig({1280, 3200}, {sc::overrideWithValue(fontFamilyLoaderProvider, fixedFonts({"DejaVu Serif", "DejaVu Sans Mono"}))});
  rig.show();
  // The label carries the current family after the colon, so finding it also shows that the
  // default is in force.
  rig.tapFirst(bySemanticsLabel("Font family: Default"));
  rig.save("font-page-opened");
  ASSERT_TRUE(rig.t.exists(byText("Installed fonts")));
  EXPECT_TRUE(rig.selected("Default"));
  rig.tapFirst(byText("DejaVu Serif"));
  EXPECT_EQ(rig.theme().fontFamily, std::optional<QString>("DejaVu Serif"));
  EXPECT_TRUE(rig.selected("DejaVu Serif"));
  EXPECT_FALSE(rig.selected("Default"));
  EXPECT_TRUE(fontFamilyRevealed("DejaVu Serif"));
  rig.save("font-page");
  rig.tapFirst(byText("Default"));
  // Choosing the default clears the setting; the word "Default" is never stored as a family name.
  EXPECT_EQ(rig.theme().fontFamily, std::nullopt);
}

TEST(FontFamilyView, AFailedLoadLeavesTheDefaultAndWarns) {
  FontFamilyLoader failing = [] {
    rt::Completer<QStringList> c;
    // The error arrives through the future, as from a load that fails later, and is not thrown by
    // the call itself.
    c.completeError(std::make_exception_ptr(std::runtime_error("no fonts")));
    return c.future();
  };
  ThemeRig rig({1280, 1400}, {sc::overrideWithValue(fontFamilyLoaderProvider, failing)});
  rig.show(tk::mk<FontFamilyView>());
  EXPECT_TRUE(rig.t.exists(byText("Default")));
  EXPECT_FALSE(rig.t.exists(byText("Installed fonts")));
  // Exactly one warning, so a failure must not be reported again on each rebuild. The assertion
  // also guards front() below.
  ASSERT_EQ(rig.warnings.size(), 1);
  EXPECT_TRUE(rig.warnings.front().contains("loadSystemFontFamilies: no fonts"));
}

// Until the families arrive the page shows the fonts picture; then only the rows on screen are
// built, and a long list can be searched.
TEST(FontFamilyView, TheFontsPictureWhileLoadingThenRowsAsTheyScrollIn) {
  for (tessel::Brightness b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const std::string look = b == tessel::Brightness::light ? "light" : "dark";
    // Shared between the loader and the test, so the page can wait on the future until the test
    // completes it further down.
    auto pending = std::make_shared<rt::Completer<QStringList>>();
    FontFamilyLoader waiting = [pending] { return pending->future(); };
    ThemeRig rig({800, 900}, {sc::overrideWithValue(fontFamilyLoaderProvider, waiting)});
    rig.show(tk::mk<FontFamilyView>(), b);
    auto statuses = rig.t.elements(tk::test::byType<tessel::NullStatus>());
    ASSERT_EQ(statuses.size(), 1u) << look;
    EXPECT_EQ(static_cast<const tessel::NullStatus&>(statuses[0]->view()).illustration,
              widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::fonts));
    EXPECT_FALSE(rig.t.exists(byText("Installed fonts")));
    const QImage loading = rig.save(QString::fromStdString("font-page-loading-" + look));
    // The picture stands in the middle of the page: something other than the page colour there.
    const tk::Color page = tk::test::pixelAt(loading, {4, 880});
    int inked = 0;
    // Samples every fourth pixel of a 200 by 300 area around the middle, 3750 points in all; more
    // than 40 of them must stand out from the page colour.
    for (int y = 300; y < 600; y += 4)
      for (int x = 300; x < 500; x += 4)
        if (!tk::test::colorsClose(tk::test::pixelAt(loading, {double(x), double(y)}), page, 0.08)) ++inked;
    EXPECT_GT(inked, 40) << look;
    QStringList families;
    // Padded to three digits, so sorting by name gives the same order as by number: 000 is first
    // and 299 last.
    for (int i = 0; i < 300; ++i) families << QStringLiteral("Family %1").arg(i, 3, 10, QLatin1Char('0'));
    pending->complete(families);
    rig.settle();
    EXPECT_TRUE(rig.t.exists(byText("Installed fonts")));
    EXPECT_TRUE(rig.t.exists(byText("Family 000")));
    EXPECT_FALSE(rig.t.exists(byText("Family 299")));
    int built = 0;
    // Counts the rows that exist in the tree, not only those on screen. Fewer than 60 of the 300
    // means that they are built on demand, with some room for rows kept ready beyond the edge.
    for (tk::Element* e : rig.t.elements(tk::test::byType<tk::Text>()))
      if (static_cast<const tk::Text&>(e->view()).data.startsWith("Family ")) ++built;
    EXPECT_LT(built, 60) << look;
    // The page's bar offers the search once the sheet holds more than nine items.
    auto scaffolds = rig.t.elements(tk::test::byType<ui::Scaffold>());
    ASSERT_FALSE(scaffolds.empty()) << look;
    EXPECT_NE(static_cast<const ui::Scaffold&>(scaffolds.front()->view()).searchState, nullptr) << look;
    rig.save(QString::fromStdString("font-page-many-" + look));
  }
}

// Under a floating glass bar the pages show through frosted only: a card edge there melts into a
// gentle ramp, with no sharp step left over from the copy painted before the bar.
TEST(ThemeView, UnderTheGlassBarThePagesShowOnlyFrosted) {
  for (const Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    ColorSchemeKey key;
    key.seed = uint32_t(kBlue);
    key.brightness = b;
    MiniScreenLook look;
    look.scheme = schemeForKey(key);
    look.floating = true;
    look.glass = true;
    // Nine to seventeen, so a width of 400 gives a height of about 755.6; the image is rounded up
    // to 756 to hold the last partial row.
    const tk::Size size{400, 400 / (9.0 / 17.0)};
    QImage img(int(size.width), int(std::ceil(size.height)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is cleared before the painter blends onto it.
    img.fill(Qt::transparent);
    {
      // The painter lives in a block of its own, so painting has ended before any pixel is read.
      QPainter p(&img);
      tk::PainterCanvas c(p);
      paintMiniScreen(c, size, look);
      c.finish();
    }
    const MiniGeometry g = MiniGeometry::of(size, true);
    const double u = g.unit;
    // Between the first two destinations, where the bar draws nothing of its own; the edge of a
    // dashboard card lies under the bar there.
    const int x = int(g.bar.left + g.bar.width() / 4);
    // Walks down one column and returns the largest change in any single channel between two
    // neighbouring pixels. A hard edge gives its full height here, a blurred one only a small part
    // of it.
    auto steepest = [&](double from, double to) {
      int most = 0;
      for (int y = int(from); y + 1 < int(to); ++y) {
        const QRgb a = img.pixel(x, y), z = img.pixel(x, y + 1);
        most = std::max({most, std::abs(qRed(a) - qRed(z)), std::abs(qGreen(a) - qGreen(z)), std::abs(qBlue(a) - qBlue(z))});
      }
      return most;
    };
    // A card edge on the page: the step a sharp copy leaves. Blurred by 0.4 u it spreads over
    // many pixels, each step a small part of it.
    auto channels = [](tk::Color c) { const QColor q = c.qt(); return std::array<int, 3>{q.red(), q.green(), q.blue()}; };
    const auto page = channels(tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *look.scheme));
    const auto card = channels(tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, *look.scheme));
    int sharp = 0;
    // The strongest channel difference between page and card, which is what one pixel step would
    // show if the edge were not blurred.
    for (int i = 0; i < 3; ++i) sharp = std::max(sharp, std::abs(page[size_t(i)] - card[size_t(i)]));
    // Starts and ends 0.3 units inside the bar, so that the bar's own rims are not taken for a
    // card edge.
    const int frosted = steepest(g.bar.top + 0.3 * u, g.bar.bottom - 0.3 * u);
    // Keeps the next check meaningful: above 8 the limit still allows a step of 1, which rounding
    // alone can cause.
    EXPECT_GT(sharp, 8) << "the cards stand out from the page";
    // Written as a product to avoid integer division: the steepest step may be at most an eighth
    // of the sharp one, so a sharp step of 16 allows 2.
    EXPECT_LE(frosted * 8, sharp) << "a sharp card edge shows through the glass";
  }
}

TEST(ThemeView, Pictures) {
  struct Shot {
    const char* name;
    tk::Size size;
    tessel::Brightness brightness;
  } shots[] = {{"theme-800-light", {800, 600}, tessel::Brightness::light},
               {"theme-800-dark", {800, 600}, tessel::Brightness::dark},
               {"theme-1280-light", {1280, 720}, tessel::Brightness::light},
               {"theme-1280-dark", {1280, 720}, tessel::Brightness::dark}};
  for (const Shot& s : shots) {
    ThemeRig rig(s.size);
    ThemeProps t;
    // The stored mode and the brightness given to show() are set alike, so the page and the kit
    // root around it agree.
    t.themeMode = s.brightness == tessel::Brightness::dark ? ThemeMode::dark : ThemeMode::light;
    rig.container->notifier(themeSettingProvider)->setValue(t);
    rig.show(tk::mk<ThemeView>(), s.brightness);
    const QImage img = rig.save(s.name);
    // The page colour at the left edge under the bar: light or dark as asked.
    const QColor page = img.pixelColor(4, int(s.size.height) - 40);
    if (s.brightness == tessel::Brightness::dark) EXPECT_LT(page.lightness(), 60) << s.name;
    else EXPECT_GT(page.lightness(), 200) << s.name;
    EXPECT_TRUE(rig.t.exists(byText("Theme"))) << s.name;
  }
}

}  // namespace
}  // namespace ks::views
