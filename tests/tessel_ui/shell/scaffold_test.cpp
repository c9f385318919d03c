// The kit scaffold and app bar: what the body learns of the chrome over it, the bar's metrics,
// the title's text scale, action buttons, keeping keyboard focus clear of the bar, and pictures.
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/shell/floating_header.h"
#include "tessel_ui/shell/scaffold.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include "tests/tessel_ui/support/surface_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

struct BodyView {
  double topPadding = -1, floatingBar = -1, bottomInset = -1, height = -1;
  std::optional<double> topInset;
};

// Records what the body learns of its frame.
tk::ViewPtr probe(BodyView& out) {
  tk::LayoutBuilder::BuilderFn fn = [&out](tk::BuildContext& ctx, const tk::BoxConstraints& c) -> tk::ViewPtr {
    out.topPadding = tk::MediaQuery::of(ctx).padding.top;
    out.floatingBar = FloatingBarScope::of(ctx).value_or(-1);
    out.bottomInset = BottomInsetScope::of(ctx);
    out.topInset = TopInsetScope::of(ctx);
    out.height = c.maxHeight;
    return tk::mk<tk::SizedBox>(10, 10);
  };
  return tk::mk<tk::LayoutBuilder>(fn);
}

// Whether a semantics view at or above what `f` finds carries a configuration that passes `ok`.
bool configOver(Tester& t, const tk::test::Finder& f, std::function<bool(const tk::SemanticsConfiguration&)> ok) {
  for (tk::Element* e = t.element(f); e; e = e->parent())
    if (auto* s = dynamic_cast<const tk::Semantics*>(&e->view()); s && ok(s->config)) return true;
  return false;
}

GlyphPtr squareGlyph() {
  return std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPath>("M4 4H20V20H4Z", GlyphRole::body, true)});
}

std::shared_ptr<ScaffoldBar> barOf(tk::ViewPtr title, tk::Views actions = {}, tk::ViewPtr leading = {},
                                   tk::ValueNotifier<bool>* loading = nullptr, bool inSheet = false) {
  return tk::mk<ScaffoldBar>(
      inSheet, nullptr,
      [=](tk::BuildContext& ctx) -> tk::ViewPtr {
        auto bar = tk::mk<AppBar>();
        bar->title = title;
        bar->actions = actions;
        bar->leading = leading;
        bar->titleTextStyle = AppTextStyles::of(ctx, AppTextStyle::headline);
        if (inSheet) bar->toolbarHeight = 48;
        return bar;
      },
      loading);
}

// The scaffold on a themed window with the given system padding and keyboard.
tk::ViewPtr framed(tk::ViewPtr scaffold, Brightness b = Brightness::light, tk::EdgeInsets padding = {},
                   double keyboard = 0, bool mobile = false, tk::Size size = {800, 600}) {
  tk::MediaQueryData mq;
  mq.size = size;
  mq.padding = padding;
  mq.viewInsets.bottom = keyboard;
  return tk::mk<tk::MediaQuery>(
      mq, tk::mk<Theme>(testing::pinnedTheme(b), tk::mk<ViewScope>(size, mobile, tk::Size{0, 0}, scaffold)));
}

TEST(ScaffoldInsets, TheBodyLearnsWhatTheChromeCovers) {
  struct Case {
    const char* name;
    bool bar, header, foot, hideFoot;
    double status;
    double topPadding, floatingBar, bottomInset;
  };
  const Case cases[] = {
      {"no bar", false, false, false, false, 24, 24, 24, 0},
      {"regular bar under a 24 status area", true, false, false, false, 24, 96, 96, 0},
      {"regular bar, no status area", true, false, false, false, 0, 72, 72, 0},
      {"a header takes the top", true, true, false, false, 24, 0, 0, 0},
      {"a foot reserves 64", true, false, true, false, 0, 72, 72, 64},
      {"a hidden foot still reserves 64", true, false, true, true, 0, 72, 72, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyView seen;
    auto s = tk::mk<TesselScaffold>(probe(seen));
    if (c.bar) s->appBar = barOf(tk::mk<tk::Text>("Title"));
    if (c.header) s->headerBuilder = [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tk::SizedBox>(100, 40); };
    if (c.foot) s->foot = tk::keyed(tk::valueKey("foot"), tk::mk<tk::SizedBox>(100, 40));
    s->hideFoot = c.hideFoot;
    Tester t;
    t.pumpView(framed(s, Brightness::light, tk::EdgeInsets::only(0, c.status, 0, 0)));
    EXPECT_DOUBLE_EQ(seen.topPadding, c.topPadding);
    EXPECT_DOUBLE_EQ(seen.floatingBar, c.floatingBar);
    EXPECT_DOUBLE_EQ(seen.bottomInset, c.bottomInset);
    if (c.header) {
      EXPECT_EQ(seen.topInset, std::optional<double>(0));
    } else {
      EXPECT_EQ(seen.topInset, std::nullopt);
    }
    if (c.foot) { EXPECT_EQ(t.exists(byKey(tk::valueKey("foot"))), !c.hideFoot); }
  }
}

TEST(ScaffoldInsets, AHeaderSitsBelowTheStatusAreaWithoutABar) {
  BodyView seen;
  auto s = tk::mk<TesselScaffold>(probe(seen));
  s->headerBuilder = [](tk::BuildContext&) -> tk::ViewPtr {
    return tk::keyed(tk::valueKey("header"), tk::mk<tk::SizedBox>(100, 40));
  };
  Tester t;
  t.pumpView(framed(s, Brightness::light, tk::EdgeInsets::only(0, 24, 0, 0)));
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("header"))).top, 24);
  EXPECT_DOUBLE_EQ(seen.topPadding, 0);
  EXPECT_DOUBLE_EQ(seen.height, 600 - 24 - 40);
}

TEST(ScaffoldInsets, TheKeyboardShortensTheBodyUnlessTold) {
  for (bool resize : {true, false}) {
    SCOPED_TRACE(resize);
    BodyView seen;
    auto s = tk::mk<TesselScaffold>(probe(seen));
    s->appBar = barOf(tk::mk<tk::Text>("Title"));
    s->resizeToAvoidBottomInset = resize;
    Tester t;
    t.pumpView(framed(s, Brightness::light, {}, 200));
    EXPECT_DOUBLE_EQ(seen.height, resize ? 400 : 600);
  }
}

TEST(ScaffoldInsets, ACompactSheetDrawsItsOwnBar) {
  BodyView seen;
  auto s = tk::mk<TesselScaffold>(probe(seen));
  s->appBar = barOf(tk::mk<tk::Text>("Sheet"), {}, {}, nullptr, true);
  Tester t;
  t.pumpView(framed(tk::mk<SheetProvider>(SheetType::formSheet, nullptr, nullptr, s)));
  EXPECT_DOUBLE_EQ(seen.floatingBar, 68);
  EXPECT_TRUE(t.exists(byText("Sheet")));
}

TEST(ScaffoldInSheet, TheFootStaysOnTheVisibleEdgeAndTheBodyShowsItsBarOnTouch) {
  // A bottom sheet dragged down by 80 lifts the page's foot by as much; the body stays.
  Tester t;
  tk::ValueNotifier<double> lift(0.0);
  ThemeDataOptions o;
  o.platform = TargetPlatform::android;
  o.fontFamily = "DejaVu Sans";
  auto rows = tk::ListView::builder(40, [](tk::BuildContext&, int i) -> tk::ViewPtr {
    return tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>(QString("Row %1").arg(i)));
  }, 40.0);
  auto s = tk::mk<TesselScaffold>(rows);
  s->appBar = barOf(tk::mk<tk::Text>("Sheet"), {}, {}, nullptr, true);
  s->foot = tk::keyed(tk::valueKey("foot"), tk::mk<tk::SizedBox>(100, 40));
  tk::MediaQueryData mq;
  mq.size = {800, 600};
  t.pumpView(tk::mk<tk::MediaQuery>(
      mq, tk::mk<Theme>(ThemeData::create(o),
                        tk::mk<ViewScope>(tk::Size{800, 600}, false, tk::Size{0, 0},
                                          tk::mk<SheetOverhangScope>(&lift, false,
                                                                     tk::mk<SheetProvider>(SheetType::bottomSheet, nullptr, nullptr, s))))));
  const double footBottom = t.globalRect(byKey(tk::valueKey("foot"))).bottom;
  const double rowTop = t.globalRect(byText("Row 0")).top;
  EXPECT_DOUBLE_EQ(footBottom, 600);
  lift.setValue(80);
  t.pump();
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("foot"))).bottom, 520);
  EXPECT_DOUBLE_EQ(t.globalRect(byText("Row 0")).top, rowTop);
  // A sheet page shows the kit's bar even on a touch platform.
  EXPECT_EQ(t.elements(byType<Scrollbar>()).size(), 1u);
  t.pumpView(tk::mk<tk::SizedBox>(1, 1));
  lift.dispose();
}

// A sheet page sized to its content keeps inside a bottom sheet's rounded corners (its bar's scrim
// reaches the top edge); a form sheet's page in the same state is not clipped.
TEST(ScaffoldInSheet, AContentSizedBottomSheetPageKeepsInsideTheSheetsCorners) {
  struct Case {
    const char* name;
    SheetType type;
    bool cornerCut;
  };
  const Case cases[] = {{"bottom sheet", SheetType::bottomSheet, true}, {"form sheet", SheetType::formSheet, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({400, 300});
    auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(400, 120));
    s->appBar = barOf(tk::mk<tk::Text>("Sheet"), {}, {}, nullptr, true);
    s->backgroundColor = tk::colors::red;
    t.pumpView(framed(tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<SheetProvider>(c.type, nullptr, nullptr, s)),
                      Brightness::light, {}, 0, false, {400, 300}));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QStringLiteral("scaffold_content_sized_%1").arg(c.type == SheetType::bottomSheet ? "bottom" : "form"));
    const Color scrim = tk::test::pixelAt(img, {100, 4});
    EXPECT_TRUE(scrim.r > 0.8 && scrim.g < 0.3 && scrim.b < 0.3) << "the bar's scrim along the top";
    for (tk::Offset corner : {tk::Offset{1, 1}, tk::Offset{398, 1}}) {
      const Color at = tk::test::pixelAt(img, corner);
      EXPECT_TRUE(tk::test::colorsClose(at, c.cornerCut ? tk::colors::white : scrim, 0.1)) << "corner at x " << corner.dx;
    }
  }
}

TEST(AppBarMetrics, LeadingAndActionInsetsFollowTheLayout) {
  struct Case {
    const char* name;
    bool mobile;
    std::optional<SheetType> sheet;
    double width;
    double leading;
  };
  const Case cases[] = {
      {"regular desktop bar", false, std::nullopt, 800, 84},
      {"compact desktop bar in a side sheet", false, SheetType::sideSheet, 800, 76},
      {"paged sheet stays regular", false, SheetType::page, 800, 84},
      {"mobile, wide", true, std::nullopt, 420, 44 + 2 * 20},
      {"mobile, narrow", true, std::nullopt, 360, 44 + 2 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double leading = -1;
    tk::ViewPtr v = tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      leading = appBarLeadingWidth(ctx, isCompactBar(ctx, ViewScope::isMobileOf(ctx)));
      return tk::mk<tk::SizedBox>(1, 1);
    });
    if (c.sheet) v = tk::mk<SheetProvider>(*c.sheet, nullptr, nullptr, v);
    Tester t;
    t.pumpView(framed(v, Brightness::light, {}, 0, c.mobile, {c.width, 600}));
    EXPECT_DOUBLE_EQ(leading, c.leading);
  }
  // The leading box is exactly that wide inside the bar.
  auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
  s->appBar = barOf(tk::mk<tk::Text>("Title"), {}, tk::keyed(tk::valueKey("back"), tk::mk<tk::SizedBox>(44, 44)));
  Tester t;
  t.pumpView(framed(s));
  auto* box = t.renderBox(byKey(tk::valueKey("back")))->parent();
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(dynamic_cast<tk::RenderBox*>(box)->size.width, 84);
}

TEST(AppBarMetrics, OverlayStyleFollowsTheBarColour) {
  EXPECT_EQ(appBarOverlayStyleOn(tk::colors::white), BarOverlayStyle::darkContent);
  EXPECT_EQ(appBarOverlayStyleOn(tk::colors::black), BarOverlayStyle::lightContent);
  EXPECT_EQ(appBarOverlayStyleOn(tk::Color::fromARGB32(0xFFB0B0B0)), BarOverlayStyle::darkContent);
  EXPECT_EQ(appBarOverlayStyleOn(tk::Color::fromARGB32(0xFF808080)), BarOverlayStyle::lightContent);
}

TEST(AppBarTitle, TextScaleStopsAt1Point3AndTheTitleNamesTheRoute) {
  auto titleHeight = [](double scale) {
    auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
    s->appBar = barOf(tk::keyed(tk::valueKey("title"), tk::mk<tk::Text>("Settings")));
    Tester t;
    t.setTextScale(scale);
    tk::MediaQueryData mq;
    mq.size = {800, 600};
    mq.textScaler.factor = scale;
    t.pumpView(tk::mk<tk::MediaQuery>(
        mq, tk::mk<Theme>(testing::pinnedTheme(Brightness::light), tk::mk<ViewScope>(tk::Size{800, 600}, false, tk::Size{}, s))));
    return t.globalRect(byKey(tk::valueKey("title"))).height();
  };
  const double at1 = titleHeight(1.0), at13 = titleHeight(1.3), at2 = titleHeight(2.0);
  EXPECT_GT(at13, at1);
  EXPECT_DOUBLE_EQ(at2, at13);

  auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
  s->appBar = barOf(tk::mk<tk::Text>("Settings"));
  Tester t;
  t.pumpView(framed(s));
  const QString sem = t.dumpSemanticsTree();
  EXPECT_TRUE(sem.contains("\"Settings\"")) << sem.toStdString();
  EXPECT_TRUE(sem.contains("header")) << sem.toStdString();
  EXPECT_TRUE(configOver(t, byText("Settings"), [](const tk::SemanticsConfiguration& c) { return c.isHeader && c.namesRoute; }));
}

TEST(AppBarActions, LoadingIgnoresPressesAndSelectedFillsWithPrimary) {
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading);
    int pressed = 0;
    IconButtonData d;
    d.glyph = squareGlyph();
    d.onPressed = [&] { ++pressed; };
    d.isLoading = loading;
    d.tooltip = "Refresh";
    auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
    s->appBar = barOf(tk::mk<tk::Text>("Title"), {tk::keyed(tk::valueKey("action"), tk::mk<AppBarActionButton>(d))});
    Tester t;
    t.pumpView(framed(s));
    t.tap(byKey(tk::valueKey("action")));
    t.pump();
    EXPECT_EQ(pressed, loading ? 0 : 1);
    EXPECT_EQ(t.exists(byType<ActivityIndicator>()), loading);
    // One button node: its tooltip names it, loading disables it.
    t.dumpSemanticsTree();
    const tk::SemanticsNode* sem = nullptr;
    std::function<void(const tk::SemanticsNode*)> walk = [&](const tk::SemanticsNode* n) {
      if (n->config.isButton && n->config.tooltip == "Refresh") sem = n;
      for (auto& c : n->children) walk(c.get());
    };
    walk(t.binding().semantics()->root());
    ASSERT_TRUE(sem);
    EXPECT_EQ(sem->config.isEnabled, !loading);
    if (!loading) { EXPECT_TRUE(sem->config.actions.count(tk::SemanticsAction::tap)); }
  }
  IconButtonData d;
  d.glyph = squareGlyph();
  d.onPressed = [] {};
  d.isSelected = true;
  auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
  s->appBar = barOf(tk::mk<tk::Text>("Title"), {tk::keyed(tk::valueKey("action"), tk::mk<AppBarActionButton>(d))});
  Tester t;
  t.pumpView(framed(s));
  auto theme = testing::pinnedTheme(Brightness::light);
  tk::Rect r = t.globalRect(byKey(tk::valueKey("action")));
  // The corner of the glyph box is off the glyph: the fill shows there.
  EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {r.left + 22, r.top + 6}), theme->colorScheme()->primary, 0.06));
}

// A selected bar button draws its glyph in onPrimary: on its primary disc, or under glass buttons
// (which set no fill of their own) on the glass buttons' selected fill.
TEST(AppBarActions, ASelectedButtonDrawsInOnPrimaryAlsoUnderGlass) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (bool glass : {false, true}) {
      SCOPED_TRACE(QString("%1 glass %2").arg(b == Brightness::dark ? "dark" : "light").arg(glass).toStdString());
      IconButtonData d;
      d.glyph = squareGlyph();
      d.onPressed = [] {};
      d.isSelected = true;
      auto button = tk::mk<TonalButtonTheme>(TonalButtonSize::bar, tk::keyed(tk::valueKey("action"), tk::mk<AppBarActionButton>(d)));
      button->glass = glass;
      auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
      s->appBar = barOf(tk::mk<tk::Text>("Title"), {button});
      Tester t;
      t.pumpView(framed(s, b));
      const QImage img = t.renderToImage();
      testing::saveToGallery(img, QString("bar_button_selected_%1_%2").arg(b == Brightness::dark ? "dark" : "light").arg(glass ? "glass" : "plain"));
      const ColorScheme& scheme = *testing::pinnedTheme(b)->colorScheme();
      const tk::Rect r = t.globalRect(byKey(tk::valueKey("action")));
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, r.center()), scheme.onPrimary, 0.06));
      // Off the glyph: the primary disc, or under glass the glass buttons' own selected fill.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {r.left + 22, r.top + 6}), scheme.primary, 0.06));
    }
  }
}

// The toolbar's title sits after the leading control with the title spacing, or centred; a
// centred title too long for the middle stays between the leading control and the actions.
TEST(AppBarTitle, PlacedBetweenTheLeadingControlAndTheActions) {
  struct Case {
    const char* name;
    bool centred;
    QString title;
    double left;  // expected, or below 0 for "between the sides"
  };
  const QString longTitle = "A rather long page title that cannot fit between the bar's two sides at all";
  const Case cases[] = {
      {"after the leading control, spacing 16", false, "Title", 84 + 16},
      {"centred in the bar", true, "Title", -1},
      {"a long centred title keeps clear of both sides", true, longTitle, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bar = tk::mk<AppBar>();
    bar->leading = tk::keyed(tk::valueKey("leading"), tk::mk<tk::SizedBox>(44, 44));
    bar->title = tk::keyed(tk::valueKey("title"), tk::mk<tk::Text>(c.title));
    bar->actions = {tk::keyed(tk::valueKey("action"), tk::mk<tk::SizedBox>(44, 44))};
    bar->centerTitle = c.centred;
    Tester t;
    t.pumpView(framed(tk::mk<tk::Align>(tk::Alignment::topCenter(), tk::mk<tk::SizedBox>(800, 72, bar))));
    const tk::Rect title = t.globalRect(byKey(tk::valueKey("title")));
    const tk::Rect action = t.globalRect(byKey(tk::valueKey("action")));
    if (c.left >= 0) {
      EXPECT_NEAR(title.left, c.left, 0.5);
    } else if (c.left == -1) {
      EXPECT_NEAR(title.center().dx, 400, 0.5);
    } else {
      EXPECT_GE(title.left, 84 + 16 - 0.5);
      EXPECT_LE(title.right, action.left + 0.5);
    }
  }
}

TEST(ScaffoldFocus, KeyboardFocusUnderTheBarScrollsBackIntoView) {
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard);
    std::vector<std::unique_ptr<tk::FocusNode>> nodes;
    tk::Views rows;
    for (int i = 0; i < 30; ++i) {
      nodes.push_back(std::make_unique<tk::FocusNode>(QString("row %1").arg(i)));
      rows.push_back(tk::mk<tk::Focus>(tk::keyed(tk::valueKey(QString("row %1").arg(i)), tk::mk<tk::SizedBox>(200, 50)),
                                       nodes.back().get()));
    }
    tk::ScrollController controller;
    auto list = tk::ListView::children(rows, &controller);
    auto s = tk::mk<TesselScaffold>(list);
    s->appBar = barOf(tk::mk<tk::Text>("Title"));
    Tester t;
    t.pumpView(framed(s));
    controller.jumpTo(300);  // row 6 starts at 0, under the 72 bar
    t.pump();
    tk::FocusManager::instance().setHighlightMode(keyboard ? tk::FocusHighlightMode::traditional
                                                           : tk::FocusHighlightMode::touch);
    nodes[6]->requestFocus();
    t.pump();
    t.pump();
    // Row 6 sits at 300 in the list; the bar hides its top 72 pixels.
    EXPECT_DOUBLE_EQ(controller.offset(), keyboard ? 300 - 72 : 300);
    tk::FocusManager::instance().setHighlightMode(tk::FocusHighlightMode::traditional);
  }
}

TEST(ScaffoldPictures, FloatingBarWithScrimInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    auto theme = testing::pinnedTheme(b);
    const ColorScheme& scheme = *theme->colorScheme();
    tk::ValueNotifier<bool> loading(false);
    IconButtonData add;
    add.glyph = squareGlyph();
    add.onPressed = [] {};
    add.tooltip = "Add";
    tk::Views stripes;
    for (int i = 0; i < 12; ++i)
      stripes.push_back(tk::mk<tk::ColoredBox>(i % 2 ? scheme.primary : scheme.tertiary, tk::mk<tk::SizedBox>(800, 50)));
    auto s = tk::mk<TesselScaffold>(tk::mk<tk::Column>(stripes));
    s->appBar = barOf(tk::mk<tk::Text>("Profiles"), {tk::mk<AppBarActionButton>(add)}, {}, &loading);
    Tester t({800, 600});
    t.pumpView(framed(s, b, tk::EdgeInsets::only(0, 24, 0, 0)));
    QImage img = t.renderToImage();
    testing::saveToGallery(img, QString("scaffold_floating_bar_%1").arg(b == Brightness::dark ? "dark" : "light"));
    const Color page = surfaceLevelColorOf(SurfaceLevel::page, scheme);
    // The status area is under the solid scrim; the body's stripes show through further down.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {400, 8}), page, 0.1));
    EXPECT_GT(tk::test::fractionMatching(img, {0, 255, 800, 295}, scheme.primary, 0.06), 0.5);
    // The title is drawn in the bar.
    EXPECT_LT(tk::test::fractionMatching(img, {16, 40, 140, 80}, page, 0.1), 0.98);
  }
}

}  // namespace
}  // namespace tessel
