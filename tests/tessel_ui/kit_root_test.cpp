/*
 * Shows the app root under chosen platform settings and checks what a page inside it receives: the
 * scopes and their order, the theme, the clamped text scale, the fallback text style, the
 * cross-fade and the navigator's routes. Several tests use a probe as the home page, which copies
 * the scopes' values into a Reads while it is built, so nothing can be read before a frame is
 * pumped. The fixture supplies the app settings, which a test may change before it hands them to
 * the root. A second show on the same harness with other platform values plays a system change.
 * The order of the scopes is taken from the element tree itself.
 */
#include "tests/tessel_ui/support/frame_harness.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/tap_region.h"

#include "platform/toolkit/widgets/scroll_configuration.h"
#include "tessel_ui/app.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme_cross_fade.h"

#include <gtest/gtest.h>

#include <typeindex>

#include "tessel_ui/shell/card_route.h"

namespace tessel {
namespace {



using testing::channelDistance;
using testing::FrameHarness;

// Text drawn in the default text style of its context, as an unstyled text element is.
class RenderPlainText : public tk::RenderBox {
 public:
  tk::TextPainter painter;
  void performLayout() override {
    // The layout has to come before the size is read. The text is not given the box's constraints;
    // only the reported size is fitted to them.
    painter.layout();
    size = constraints().constrain(painter.size());
  }
  // Relies on the layout done in performLayout.
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override { painter.paint(ctx.canvas(), offset); }
};
class PlainTextView : public tk::LeafRenderObjectView {
 public:
  PlainTextView(QString text, tk::TextStyle style) : text(std::move(text)), style(std::move(style)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderPlainText>();
    // The style is put on the span in full, so what is drawn is exactly the style that was read
    // from the context.
    r->painter.setText(tk::TextSpan(text, style));
    return r;
  }
  QString text;
  tk::TextStyle style;
};
// The style is looked up inside a builder, because only a context below the root sees the root's
// default style. `seen`, if given, is written on each build and has to outlive the tree.
tk::ViewPtr plainText(QString text, tk::TextStyle* seen = nullptr) {
  return tk::mk<tk::Builder>([text, seen](tk::BuildContext& c) {
    tk::TextStyle s = tk::DefaultTextStyle::of(c).style;
    if (seen) *seen = s;
    return tk::mk<PlainTextView>(text, s);
  });
}

// What a probe found at its last build. Some defaults are the opposite of what the tests expect,
// such as ultra quality and remote focus on, so a probe that never ran cannot pass for a right
// answer.
struct Reads {
  ThemeDataPtr theme;
  double textScale = 0;
  bool glass = true;
  LiquidGlassQuality quality = LiquidGlassQuality::ultra;
  bool remoteFocus = true;
  // Points into what the scope holds, as `measure` does, so it may be followed only while that
  // tree is shown.
  const EmojiFont* emoji = nullptr;
  SelectionStyle selection;
  const Measure* measure = nullptr;
  std::optional<BaseScrollBehavior> scroll;
  tk::ScrollBehavior scrolling;  // what the scroll views below are given
};

// Fills `r` anew on each build, so after an update it holds the latest values. `r` must outlive
// the tree, which is why the tests declare it before the harness.
tk::ViewPtr probe(Reads* r, tk::ViewPtr child = nullptr) {
  return tk::mk<tk::Builder>([r, child](tk::BuildContext& c) {
    r->theme = Theme::of(c);
    r->textScale = PlatformSettingsScope::of(c).textScaleFactor;
    r->glass = LiquidGlassScope::of(c);
    r->quality = LiquidGlassScope::qualityOf(c);
    r->remoteFocus = RemoteFocusAdapter::isEnabledOf(c);
    r->emoji = EmojiFont::of(c);
    r->selection = DefaultSelectionStyle::of(c);
    r->measure = &MeasureScope::of(c);
    r->scroll = ScrollConfiguration::of(c);
    // The toolkit's own configuration, as opposed to the kit's one read just before; the kit has
    // to install both.
    r->scrolling = tk::ScrollConfiguration::of(c);
    return child;
  });
}

class KitRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ThemeDataOptions d;
    d.brightness = Brightness::dark;
    light = ThemeData::create();
    dark = ThemeData::create(d);
    // The scheduler is shared by the whole process, so an earlier test may have left animations
    // off; the cross-fade test needs them on.
    tk::Scheduler::instance().animationsDisabled = false;
  }
  // The application's settings as the app passes them.
  TesselAppSettings appSettings(tk::ViewPtr home) {
    TesselAppSettings s;
    s.home = std::move(home);
    s.title = "Kestrova";
    s.theme = light;
    s.darkTheme = dark;
    s.themeMode = ThemeMode::system;
    s.minTextScaleFactor = 0.8;
    s.maxTextScaleFactor = 1.4;
    s.glassQuality = LiquidGlassQuality::standard;
    // Given by default, so a test that wants no emoji scope has to reset it.
    s.emojiFont = EmojiFontSetting{"Twemoji", std::make_shared<const QRegularExpression>("\\p{So}")};
    s.stackBanners = true;
    return s;
  }
  // Puts the platform's values above the app, where the root reads its size, text scale and
  // brightness from.
  tk::ViewPtr withPlatform(PlatformSettings p, tk::ViewPtr app) { return tk::mk<PlatformSettingsScope>(p, app); }

  // The settings carry these same pointers, so the tests can tell which theme was chosen by
  // comparing pointers.
  ThemeDataPtr light, dark;
};

// The overlay layer above the routes, and what follows it down to the page.
const std::vector<std::type_index> kBelowFocus{typeid(tk::Overlay), typeid(tk::Navigator), typeid(tk::Overlay)};

// Lets the expected chains be written as a list followed by kBelowFocus.
std::vector<std::type_index> operator+(std::vector<std::type_index> a, const std::vector<std::type_index>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The scopes between the root and the page, outermost first.
std::vector<std::type_index> scopeChain(tk::Element* root, const std::set<std::type_index>& wanted) {
  // Filled on a walk from parent to child, so the outermost scope comes first. Types not in
  // `wanted` are passed over, and a type met twice is listed twice, as the overlay is.
  std::vector<std::type_index> out;
  bool inNavigator = false;
  // A std::function, because the walk has to hand itself on to visitChildren.
  std::function<void(tk::Element*)> walk = [&](tk::Element* e) {
    std::type_index t = typeid(e->view());
    // Recorded before the check that stops the walk, so the navigator's own overlay is still
    // listed as the last entry while its pages are left out.
    if (wanted.count(t)) out.push_back(t);
    // The navigator's overlay holds the pages: their own scopes are not the root's.
    if (t == typeid(tk::Navigator)) inNavigator = true;
    else if (inNavigator && t == typeid(tk::Overlay)) return;
    e->visitChildren(walk);
  };
  walk(root);
  return out;
}

TEST_F(KitRootTest, InstallsItsScopesInOrder) {
  Reads r;
  TesselAppSettings s = appSettings(probe(&r));
  bool builderRan = false;
  // Wraps whatever the root passes in. The added scope must turn up between the banner host and
  // the focus adapter in the chain below, which fixes where the builder is applied.
  s.builder = [&](tk::BuildContext&, tk::ViewPtr child) {
    builderRan = true;
    return tk::mk<BottomInsetScope>(0.0, child);  // stands for the app's manager stack
  };
  // Declared after the probe's target and the settings, so the tree is gone before the things it
  // refers to.
  FrameHarness h;
  h.show(withPlatform({}, tk::mk<TesselApp>(s)));
  h.pump();
  EXPECT_TRUE(builderRan);
  using T = std::type_index;
  const std::vector<T> expected = std::vector<T>{
      typeid(ScrollConfiguration), typeid(HeroControllerScope), typeid(tk::Localizations), typeid(AppTitle),
      typeid(tk::DefaultTextStyle), typeid(Theme),
      typeid(DefaultSelectionStyle), typeid(ThemeCrossFade), typeid(MeasureScope), typeid(LiquidGlassScope),
      typeid(LiquidGlassHost), typeid(EmojiFont), typeid(tk::TapRegionSurface), typeid(BannerHost), typeid(BottomInsetScope),
      typeid(RemoteFocusAdapter)} + kBelowFocus;
  // Only the listed types are compared, so other elements in between do no harm, but a missing,
  // swapped or doubled scope makes the chains differ.
  std::set<T> wanted(expected.begin(), expected.end());
  EXPECT_EQ(scopeChain(h.root(), wanted), expected);

  // The mode is system, so this also shows that default platform settings count as light.
  EXPECT_EQ(r.theme, light);
  EXPECT_FALSE(r.remoteFocus);
  EXPECT_TRUE(r.glass);
  EXPECT_EQ(r.quality, LiquidGlassQuality::standard);
  // An assert, since the next line follows the pointer.
  ASSERT_TRUE(r.emoji);
  EXPECT_EQ(r.emoji->family, "Twemoji");
  EXPECT_EQ(r.selection.cursorColor, light->colorScheme()->primary);
  // The selection is the cursor's colour at 20 % opacity, so the text under it stays readable.
  EXPECT_EQ(r.selection.selectionColor, light->colorScheme()->primary.withOpacity(0.2));
  ASSERT_TRUE(r.scroll);
  EXPECT_EQ(r.scroll->padding, tk::EdgeInsets{});
  EXPECT_FALSE(r.scroll->showBarOnTouch);
  // The scroll views below get the kit's behaviour: the mouse drags them and they get its bar.
  EXPECT_TRUE(r.scrolling.dragDevices.contains(tk::PointerDeviceKind::mouse));
  EXPECT_TRUE(r.scrolling.dragDevices.contains(tk::PointerDeviceKind::touch));
  EXPECT_TRUE(bool(r.scrolling.buildScrollbar));
  // The style is the opposite of the theme: a light theme asks for the dark system style. The
  // cross-fade test checks the reverse after a switch to dark.
  EXPECT_EQ(SystemChrome::lastStyle(), SystemOverlayStyle::dark);
}

TEST_F(KitRootTest, WithoutBuilderOrEmojiTheBannerHostWrapsTheFocusAdapter) {
  Reads r;
  TesselAppSettings s = appSettings(probe(&r));
  s.emojiFont.reset();
  s.glassQuality.reset();
  FrameHarness h;
  h.show(withPlatform({}, tk::mk<TesselApp>(s)));
  h.pump();
  using T = std::type_index;
  const std::vector<T> expected = std::vector<T>{typeid(LiquidGlassScope), typeid(LiquidGlassHost), typeid(BannerHost),
                                                 typeid(RemoteFocusAdapter)} + kBelowFocus;
  std::set<T> wanted(expected.begin(), expected.end());
  // Wanted but not expected: if the emoji scope were installed without a font, it would appear in
  // the chain and break the equality.
  wanted.insert(typeid(EmojiFont));
  EXPECT_EQ(scopeChain(h.root(), wanted), expected);
  // No glass quality: the scope is off but still says standard.
  EXPECT_FALSE(r.glass);
  EXPECT_EQ(r.quality, LiquidGlassQuality::standard);
  EXPECT_EQ(r.emoji, nullptr);
}

TEST_F(KitRootTest, ThemeChoice) {
  struct Case { ThemeMode mode; Brightness platform; bool withDark; bool expectDark; };
  const Case cases[] = {
      {ThemeMode::dark, Brightness::light, false, false},  {ThemeMode::dark, Brightness::light, true, true},
      {ThemeMode::light, Brightness::dark, true, false},   {ThemeMode::system, Brightness::dark, true, true},
      {ThemeMode::system, Brightness::light, true, false}, {ThemeMode::system, Brightness::dark, false, false},
  };
  for (const auto& c : cases) {
    // The choice is a plain function of settings and platform brightness, so no tree is shown and
    // no home is needed.
    TesselAppSettings s = appSettings(nullptr);
    s.themeMode = c.mode;
    // Without a dark theme the light one is used, even when the mode is dark or the platform asks
    // for dark.
    if (!c.withDark) s.darkTheme.reset();
    EXPECT_EQ(chooseTheme(s, c.platform), c.expectDark ? dark : light) << int(c.mode) << int(c.platform);
  }
}

TEST_F(KitRootTest, TextScaleIsClampedByTheRange) {
  struct Case { std::optional<double> setting; double platform, min, max, expected; };
  // A range of 0 to infinity does not limit anything, so a platform scale of 2.0 comes through
  // unchanged.
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{std::nullopt, 2.0, 0.8, 1.4, 1.4}, {std::nullopt, 2.0, 0, inf, 2.0}, {0.5, 1.0, 0.8, 1.4, 0.8},
                        {1.1, 2.0, 0.8, 1.4, 1.1},          {std::nullopt, 1.0, 0.8, 1.4, 1.0}};
  for (const auto& c : cases) {
    Reads r;
    TesselAppSettings s = appSettings(probe(&r));
    // A scale in the settings takes the place of the platform's and is then clamped like it: 0.5
    // is raised to 0.8, while 1.1 stays 1.1 even though the platform says 2.0. With no setting the
    // platform's 2.0 is cut to 1.4.
    s.textScaleFactor = c.setting;
    s.minTextScaleFactor = c.min;
    s.maxTextScaleFactor = c.max;
    FrameHarness h;
    h.show(withPlatform({{800, 600}, c.platform, Brightness::light}, tk::mk<TesselApp>(s)));
    h.pump();
    EXPECT_DOUBLE_EQ(r.textScale, c.expected);
    ASSERT_TRUE(r.measure);
    // Measuring has to use the same clamped scale as the page, or measured widths would not match
    // the text drawn.
    EXPECT_DOUBLE_EQ(r.measure->textScaler().textScaleFactor(), c.expected);
  }
}

TEST_F(KitRootTest, MeasureIsRenewedWhenTheSystemTextScaleChanges) {
  Reads r;
  TesselAppSettings s = appSettings(probe(&r));
  FrameHarness h;
  h.show(withPlatform({{800, 600}, 1.0, Brightness::light}, tk::mk<TesselApp>(s)));
  h.pump();
  // Kept for its address only; it is not followed after the second show.
  const Measure* first = r.measure;
  // The same harness, so the running tree is updated. 1.2 lies inside the range of 0.8 to 1.4 and
  // must arrive unclamped.
  h.show(withPlatform({{800, 600}, 1.2, Brightness::light}, tk::mk<TesselApp>(s)));
  h.pump();
  EXPECT_NE(r.measure, first);
  EXPECT_DOUBLE_EQ(r.textScale, 1.2);
}

TEST_F(KitRootTest, TextOutsideAnySurfaceShowsTheFallbackStyle) {
  tk::TextStyle seen;
  // The home page is bare text with no surface around it, so nothing stands between it and the
  // root's default style.
  TesselAppSettings s = appSettings(plainText("WWWW", &seen));
  FrameHarness h({400, 120});
  h.show(withPlatform({}, tk::mk<TesselApp>(s)));
  h.pump();
  EXPECT_EQ(seen.color, colorOf(0xD0FF0000u));
  EXPECT_EQ(seen.fontSize, 48);
  EXPECT_EQ(seen.fontWeight, 900);
  EXPECT_EQ(seen.families, QStringList{"monospace"});
  EXPECT_EQ(seen.decoration, tk::TextDecoration::underline);
  EXPECT_EQ(seen.decorationStyle, tk::TextDecorationStyle::double_);
  EXPECT_EQ(seen.decorationColor, colorOf(0xFFFFFF00u));
  // Drawn: red glyph pixels and the yellow underline.
  QImage img = h.render();
  int red = 0, yellow = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb p = img.pixel(x, y);
      // The text colour has an alpha of 208 of 255, so even over white its green and blue come to
      // about 47, well below the limit of 80.
      if (qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80) ++red;
      if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80) ++yellow;
    }
  // The counts are low bounds, as the exact number of pixels depends on the font found.
  EXPECT_GT(red, 200);
  EXPECT_GT(yellow, 20);
}

// The root with a light and a dark theme: a platform switch to dark fades over 200 ms.
TEST_F(KitRootTest, RendersLightAndDarkAndCrossFadesOnABrightnessChange) {
  TesselAppSettings s = appSettings(testing::pageFill());
  QRgb lightColour = light->scaffoldBackgroundColor().qt().rgb();
  QRgb darkColour = dark->scaffoldBackgroundColor().qt().rgb();
  FrameHarness h;
  h.show(withPlatform({{800, 600}, 1.0, Brightness::light}, tk::mk<TesselApp>(s)));
  h.pump();
  EXPECT_LE(channelDistance(h.render().pixel(10, 10), lightColour), 1);

  // The same harness again: the tree has to be kept for there to be an old look to fade from.
  h.show(withPlatform({{800, 600}, 1.0, Brightness::dark}, tk::mk<TesselApp>(s)));
  // No time passes in this frame, so it begins the fade and still shows the light colour, while
  // the system style has already changed.
  h.pump();
  EXPECT_EQ(SystemChrome::lastStyle(), SystemOverlayStyle::light);
  EXPECT_LE(channelDistance(h.render().pixel(10, 10), lightColour), 2);  // the fade starts from the old look
  // Half of the 200 ms. The pixel must be clearly away from both ends, and its red must be the
  // mean of the two within 3.
  h.pump(tk::ms(100));
  QRgb mid = h.render().pixel(10, 10);
  EXPECT_GT(channelDistance(mid, lightColour), 20);
  EXPECT_GT(channelDistance(mid, darkColour), 20);
  EXPECT_NEAR(qRed(mid), (qRed(lightColour) + qRed(darkColour)) / 2.0, 3);
  // 100 + 120 = 220 ms is past the end of the fade; one more frame lets the tree settle on the
  // dark look.
  h.pump(tk::ms(120));
  h.pump(tk::ms(16));
  EXPECT_LE(channelDistance(h.render().pixel(10, 10), darkColour), 1);

  // Dark to light again, and a theme mode that ignores the platform.
  s.themeMode = ThemeMode::light;
  // The platform still says dark, so only the theme mode can bring the light colour back.
  h.show(withPlatform({{800, 600}, 1.0, Brightness::dark}, tk::mk<TesselApp>(s)));
  h.pump();
  // Longer than the fade of 200 ms, so only its end is checked this time.
  h.pump(tk::ms(250));
  h.pump(tk::ms(16));
  EXPECT_LE(channelDistance(h.render().pixel(10, 10), lightColour), 1);
}

TEST_F(KitRootTest, RootNavigatorMakesCardPageRoutes) {
  Reads home, settingsPage;
  TesselAppSettings s = appSettings(probe(&home));
  auto key = tk::globalKey<tk::NavigatorState>("root navigator");
  s.navigatorKey = key;
  // Returns just the page's view, or null for an unknown name; the route around it is made by the
  // root. The start page "/" does not come from here but from `home`.
  s.onGenerateRoute = [&](const QString& name) -> tk::ViewPtr {
    return name == "/settings" ? probe(&settingsPage) : nullptr;
  };
  int notifications = 0;
  s.onNavigationNotification = [&](const std::any&) {
    ++notifications;
    return true;
  };
  FrameHarness h;
  h.show(withPlatform({}, tk::mk<TesselApp>(s)));
  h.pump();
  // The key has a state only once the navigator is in the tree, so this has to follow the first
  // pump.
  tk::NavigatorState* nav = key->currentState();
  ASSERT_TRUE(nav);
  ASSERT_TRUE(nav->current());
  EXPECT_TRUE(dynamic_cast<CardPageRoute*>(nav->current()));
  EXPECT_EQ(nav->current()->settings.name, "/");
  EXPECT_EQ(home.theme, light);
  nav->pushNamed("/settings");
  h.pump();
  // Gives the push time to run before the current route is looked at.
  h.pump(tk::ms(400));
  EXPECT_TRUE(dynamic_cast<CardPageRoute*>(nav->current()));
  EXPECT_EQ(nav->current()->settings.name, "/settings");
  EXPECT_EQ(settingsPage.theme, light);  // pages sit below the kit's scopes
  EXPECT_TRUE(settingsPage.measure);
  // The handler has to be reached at least once; how many notifications the two routes cause is
  // left open.
  EXPECT_GT(notifications, 0);
}

}  // namespace
}  // namespace tessel
