// The kit scaffold and app bar: what the body learns of the chrome over it, the bar's metrics,
// the title's text scale, action buttons, keeping keyboard focus clear of the bar, and pictures.
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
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

// Builds whole scaffolds in a headless tester and checks layout numbers, semantics and rendered
// pixels. A probe body writes what it reads from its scopes and constraints into a BodyView, which
// starts at -1 or empty so that a plain zero can be told from a value nobody wrote. The bar and
// window helpers wrap the same scaffold in a bar builder, media query, theme and view scope, so a
// case changes just the inputs it is about. Objects that the tree holds by pointer or reference
// must outlive the tree, which is why they are declared before the tester or the tree is replaced
// before they go.
struct BodyView {
  double topPadding = -1, floatingBar = -1, bottomInset = -1, height = -1;
  std::optional<double> topInset;
};

// Records what the body learns of its frame.
tk::ViewPtr probe(BodyView& out) {
  // The lambda writes through a reference each time it is built, so the BodyView must outlive the
  // tree and holds the values of the latest build. Height is the maximum the body was offered, not
  // the size of the 10 by 10 box it returns.
  tk::LayoutBuilder::BuilderFn fn = [&out](tk::BuildContext& ctx, const tk::BoxConstraints& c) -> tk::ViewPtr {
    out.topPadding = tk::MediaQuery::of(ctx).padding.top;
    // A missing scope is recorded as -1, so it cannot pass for a bar that covers 0.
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
  // The walk starts at the found element itself and goes up to the root, stepping over views that
  // are not Semantics. A finder that yields no element gives false.
  for (tk::Element* e = t.element(f); e; e = e->parent())
    if (auto* s = dynamic_cast<const tk::Semantics*>(&e->view()); s && ok(s->config)) return true;
  return false;
}

GlyphPtr squareGlyph() {
  // The path is a square from 4 to 20 on both axes, so the middle of the icon is covered and its
  // margin is not. The pixel checks on the selected action depend on both.
  return std::make_shared<Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphPath>("M4 4H20V20H4Z", GlyphRole::body, true)});
}

// The builder copies its arguments because it runs after this function has returned, and it needs
// the build context to look up the headline style. The loading notifier is passed on as a bare
// pointer, so the caller keeps it alive for as long as the tree.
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
        // Only a sheet bar sets its own toolbar height; other bars keep the AppBar default.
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
  // The keyboard is a view inset, kept apart from the system padding, so a case can raise one
  // without touching the other.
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
  // The bar covers 72 below the status area, so 24 of status gives 24 + 72 = 96, while with no bar
  // the status area alone remains. A header takes up the whole top, which leaves the body 0 to
  // avoid. The foot's child is 40 tall yet 64 is reserved, and hiding the foot removes it from the
  // tree without giving that space back, so the body does not jump.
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
      // A header publishes an explicit inset of 0, whereas without one the scope has no value at
      // all. Comparing optionals keeps the two states apart.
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
  // Unlike the floating bar, a header takes layout space: 600 less 24 of status area and 40 of
  // header leaves the body 536. The top padding is already used up above it, so the body must not
  // add it again.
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
    // The body gets the full 600 although a bar is present, because the bar floats over it and is
    // reported through the scopes instead. Only the 200 of keyboard shortens it, to 400, and only
    // when resizing is on.
    EXPECT_DOUBLE_EQ(seen.height, resize ? 400 : 600);
  }
}

TEST(ScaffoldInsets, ACompactSheetDrawsItsOwnBar) {
  BodyView seen;
  auto s = tk::mk<TesselScaffold>(probe(seen));
  s->appBar = barOf(tk::mk<tk::Text>("Sheet"), {}, {}, nullptr, true);
  Tester t;
  t.pumpView(framed(tk::mk<SheetProvider>(SheetType::formSheet, nullptr, nullptr, s)));
  // The sheet bar covers 68, which is 20 more than its toolbar height of 48, against 72 for the
  // regular bar.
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
  // Forty rows of 40 make 1600, well beyond the 600 window, so the list has something to scroll
  // and a scrollbar has a purpose.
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
  // The foot's bottom edge moves from 600 to 600 - 80 = 520, while the first row keeps the
  // position measured before the lift. Changing the notifier and pumping one frame is enough; the
  // tree is not rebuilt by the test.
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("foot"))).bottom, 520);
  EXPECT_DOUBLE_EQ(t.globalRect(byText("Row 0")).top, rowTop);
  // A sheet page shows the kit's bar even on a touch platform.
  EXPECT_EQ(t.elements(byType<Scrollbar>()).size(), 1u);
  // The tree holds a pointer to the notifier, and the notifier is declared after the tester and so
  // destroyed before it. Swapping in an empty page first lets the scope go before the notifier is
  // disposed.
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
    // A red scaffold over a white backdrop makes the two outcomes visible: a cut corner shows
    // white, an uncut one shows the red scrim.
    s->backgroundColor = tk::colors::red;
    t.pumpView(framed(tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<SheetProvider>(c.type, nullptr, nullptr, s)),
                      Brightness::light, {}, 0, false, {400, 300}));
    const QImage img = t.renderToImage();
    testing::saveToGallery(img, QStringLiteral("scaffold_content_sized_%1").arg(c.type == SheetType::bottomSheet ? "bottom" : "form"));
    // The sample is near the top edge but well away from both corners, so it gives the scrim's
    // colour whether or not the page is clipped. The check that it is red comes first, since with
    // a white scrim both cases would look alike at the corners.
    const Color scrim = tk::test::pixelAt(img, {100, 4});
    EXPECT_TRUE(scrim.r > 0.8 && scrim.g < 0.3 && scrim.b < 0.3) << "the bar's scrim along the top";
    // On a 400 wide image, x 1 and x 398 are one pixel in from the left and right edges, so both
    // upper corners are tested alike.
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
  // The widths are a 44 control with equal space on both sides: 84 is 44 + 2 * 20 and 76 is 44 + 2
  // * 16. On mobile the width of the window decides between 20 and 16, on desktop whether the bar
  // is compact. A paged sheet does not count as compact.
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
    // Both calls read the surrounding scopes, so they have to run inside a build. The sheet
    // provider is wrapped around this builder afterwards, which places it above the context they
    // look up from.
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
  // Stepping to the parent goes from the 44 wide control to the box that holds it, so this relies
  // on no other render object standing between the two.
  auto* box = t.renderBox(byKey(tk::valueKey("back")))->parent();
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(dynamic_cast<tk::RenderBox*>(box)->size.width, 84);
}

TEST(AppBarMetrics, OverlayStyleFollowsTheBarColour) {
  EXPECT_EQ(appBarOverlayStyleOn(tk::colors::white), BarOverlayStyle::darkContent);
  EXPECT_EQ(appBarOverlayStyleOn(tk::colors::black), BarOverlayStyle::lightContent);
  // The two greys bracket the switch: B0 still takes dark content and 80 already takes light, so
  // the threshold lies somewhere between them.
  EXPECT_EQ(appBarOverlayStyleOn(tk::Color::fromARGB32(0xFFB0B0B0)), BarOverlayStyle::darkContent);
  EXPECT_EQ(appBarOverlayStyleOn(tk::Color::fromARGB32(0xFF808080)), BarOverlayStyle::lightContent);
}

TEST(AppBarTitle, TextScaleStopsAt1Point3AndTheTitleNamesTheRoute) {
  // Each call lays out a fresh tree and returns the title's height at that scale. The media query
  // is written out here because the shared window helper has no text scale to set.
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
  // The growth from 1.0 to 1.3 shows that the scale reaches the title at all; equal heights at 1.3
  // and 2.0 then show the cap. Without the first check, a title that ignored scaling would pass.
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
  // The text dump can only show that the words occur somewhere. This asks for one configuration,
  // at or above the title, that carries both flags.
  EXPECT_TRUE(configOver(t, byText("Settings"), [](const tk::SemanticsConfiguration& c) { return c.isHeader && c.namesRoute; }));
}

// The title stands between the leading control and the actions: after the leading and the
// spacing, or centred on the bar and moved only as far as it must to clear them; a title longer
// than the room between is cut there with an ellipsis, never laid under them.
TEST(AppBarTitle, StandsBetweenTheLeadingAndTheActions) {
  struct Case {
    const char* name;
    bool centre;
    bool leading;
    double actions;  // width of the action row, 0 for none
    const char* title;
    bool rtl;
    double left;  // expected title left; < 0: not checked
    double centreX;  // expected title centre; < 0: not checked
    double right;  // expected title right; < 0: not checked
  };
  const QString longTitle = "Airport subscription with a name far too long for any bar to show it whole";
  // Actions 500 wide begin at x 300, where a title centred on 400 would run into them, so it moves
  // left until its right edge is at 300 - 16 = 284. The long title, chosen by a null title, fills
  // the room from 84 + 16 = 100 to 800 - 120 - 16 = 664. Right to left, the first case is mirrored
  // and the title ends at 800 - 84 - 16 = 700.
  const Case cases[] = {
      {"after the leading and the spacing", false, true, 44, "Settings", false, 84 + 16, -1, -1},
      {"after the spacing without a leading", false, false, 44, "Settings", false, 16, -1, -1},
      {"centred on the bar", true, true, 44, "Settings", false, -1, 400, -1},
      {"centred, moved clear of wide actions", true, false, 500, "Service status", false, -1, -1, 300 - 16},
      {"centred long title cut between them", true, true, 120, nullptr, false, 84 + 16, -1, 800 - 120 - 16},
      {"after the leading, right to left", false, true, 44, "Settings", true, -1, -1, 800 - 84 - 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto titleText = tk::mk<tk::Text>(c.title ? QString(c.title) : longTitle);
    auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
    // The builder captures by reference, which holds because the case, the title and this lambda
    // all outlive the tester declared further down in the same loop pass. It is written out
    // because the shared bar helper cannot centre a title or key its parts.
    auto build = [&](tk::BuildContext& ctx) -> tk::ViewPtr {
      auto bar = tk::mk<AppBar>();
      bar->title = tk::keyed(tk::valueKey("title"), titleText);
      if (c.leading) bar->leading = tk::keyed(tk::valueKey("leading"), tk::mk<tk::SizedBox>(44, 44));
      if (c.actions > 0) bar->actions = {tk::keyed(tk::valueKey("actions"), tk::mk<tk::SizedBox>(c.actions, 44))};
      bar->centerTitle = c.centre;
      bar->titleTextStyle = AppTextStyles::of(ctx, AppTextStyle::headline);
      return bar;
    };
    s->appBar = tk::mk<ScaffoldBar>(true, nullptr, build, nullptr);
    static const auto widgets = tk::widgetsLocalizationsDelegate();
    Tester t({800, 600});
    // The locale sets the reading direction through the widgets delegate, so Arabic is what
    // mirrors the bar; the scaffold itself is the same in both directions.
    t.pumpView(tk::mk<tk::Localizations>(c.rtl ? QLocale(QLocale::Arabic) : QLocale(QLocale::English),
                                         std::vector<tk::DelegatePtr>{widgets}, framed(s)));
    const tk::Rect title = t.globalRect(byKey(tk::valueKey("title")));
    // These limits hold for each left-to-right case, whatever exact position it also names: the
    // title stays 16 clear of the leading edge and never passes the start of the actions. The 0.5
    // allows for rounding.
    const double start = c.leading ? 84 : 0;
    const double end = 800 - c.actions;
    if (!c.rtl) {
      EXPECT_GE(title.left, start + 16 - 0.5);
      EXPECT_LE(title.right, end + 0.5) << "the title runs under the actions";
    } else {
      // Mirrored: the leading at the right, the actions at the left.
      EXPECT_NEAR(t.globalRect(byKey(tk::valueKey("leading"))).left, 800 - 84, 0.5);
      EXPECT_GE(title.left, c.actions + 16 - 0.5);
    }
    if (c.left >= 0) {
      EXPECT_NEAR(title.left, c.left, 0.5);
    }
    if (c.centreX >= 0) {
      EXPECT_NEAR(title.center().dx, c.centreX, 0.5);
    }
    if (c.right >= 0) {
      EXPECT_NEAR(title.right, c.right, 0.5);
    }
    if (c.actions > 0) {
      EXPECT_NEAR(t.globalRect(byKey(tk::valueKey("actions"))).right, c.rtl ? c.actions : 800, 0.5);
    }
    const auto* paragraph = dynamic_cast<tk::RenderParagraph*>(t.renderBox(byText(c.title ? QString(c.title) : longTitle)));
    ASSERT_TRUE(paragraph);
    // Overflow must be reported for the long title and for no other, so a short title that was
    // squeezed without need would fail too.
    EXPECT_EQ(paragraph->didOverflow(), !c.title) << "cut only when it does not fit";
    if (!c.title) {
      // The cut title uses all the room there is: 800 - 84 - 120 - 32 = 564. A title cut shorter
      // than necessary would fail here.
      EXPECT_NEAR(title.width(), 800 - 84 - 120 - 2 * 16, 0.5);
    }
  }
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
    // The walk is a std::function so that it can call itself by name. The pointer stays null when
    // no button has the tooltip, and the assertion after the walk stops the test before it is
    // read.
    std::function<void(const tk::SemanticsNode*)> walk = [&](const tk::SemanticsNode* n) {
      if (n->config.isButton && n->config.tooltip == "Refresh") sem = n;
      for (auto& c : n->children) walk(c.get());
    };
    walk(t.binding().semantics()->root());
    ASSERT_TRUE(sem);
    EXPECT_EQ(sem->config.isEnabled, !loading);
    if (!loading) { EXPECT_TRUE(sem->config.actions.count(tk::SemanticsAction::tap)); }
  }
  // Selected: the glyph in onPrimary over the primary fill; glass buttons leave the fill to their
  // glass, which a selected button tints with the primary colour.
  for (Brightness b : {Brightness::light, Brightness::dark})
  for (bool glass : {false, true}) {
    SCOPED_TRACE(std::string(b == Brightness::dark ? "dark" : "light") + (glass ? " glass" : ""));
    IconButtonData d;
    d.glyph = squareGlyph();
    d.onPressed = [] {};
    d.isSelected = true;
    tk::ViewPtr action = tk::keyed(tk::valueKey("action"), tk::mk<AppBarActionButton>(d));
    // The theme goes around the action after it has been keyed, so the key still finds the button
    // itself and the rectangle used for sampling is the same with and without glass.
    if (glass) {
      auto themed = tk::mk<TonalButtonTheme>(TonalButtonSize::bar, action);
      themed->glass = true;
      action = themed;
    }
    auto s = tk::mk<TesselScaffold>(tk::mk<tk::SizedBox>(1, 1));
    s->appBar = barOf(tk::mk<tk::Text>("Title"), {action});
    Tester t;
    tk::ViewPtr page = framed(s, b);
    // The button's glass flag is paired with a glass scope and host around the whole page; both
    // are set up only for the glass cases.
    if (glass) page = tk::mk<LiquidGlassScope>(true, LiquidGlassQuality::standard, tk::mk<LiquidGlassHost>(true, page));
    t.pumpView(page);
    t.pumpAndSettle();
    auto theme = testing::pinnedTheme(b);
    const ColorScheme& scheme = *theme->colorScheme();
    tk::Rect r = t.globalRect(byKey(tk::valueKey("action")));
    const QImage shot = t.renderToImage();
    testing::saveToGallery(shot, QString("app_bar_selected_action_%1%2").arg(b == Brightness::dark ? "dark" : "light", glass ? "_glass" : ""));
    // The glyph's middle is drawn in onPrimary.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(shot, r.center()), scheme.onPrimary, 0.06));
    // The corner of the glyph box is off the glyph: the fill shows there.
    if (!glass) {
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(shot, {r.left + 22, r.top + 6}), scheme.primary, 0.06));
    }
  }
}

TEST(ScaffoldFocus, KeyboardFocusUnderTheBarScrollsBackIntoView) {
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard);
    // The rows keep bare pointers to their focus nodes. Holding each node in its own allocation
    // keeps those pointers valid while the vector grows, and declaring the vector before the
    // tester keeps the nodes alive until the tree is gone.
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
    // Thirty rows of 50 make 1500, so in a 600 window the list can scroll to 900 and an offset of
    // 300 is reached without being clamped.
    controller.jumpTo(300);  // row 6 starts at 0, under the 72 bar
    t.pump();
    // The highlight mode stands for how the user is navigating: focus moved by keyboard must be
    // brought into view, while in touch mode the list stays where it was.
    tk::FocusManager::instance().setHighlightMode(keyboard ? tk::FocusHighlightMode::traditional
                                                           : tk::FocusHighlightMode::touch);
    nodes[6]->requestFocus();
    t.pump();
    // Bringing the row's top to the lower edge of the bar takes 300 - 72 = 228; stopping at 300
    // would leave the focused row covered.
    t.pump();
    // Row 6 sits at 300 in the list; the bar hides its top 72 pixels.
    EXPECT_DOUBLE_EQ(controller.offset(), keyboard ? 300 - 72 : 300);
    // The focus manager is a single shared instance, so the mode is put back or the touch pass
    // would leak into later tests.
    tk::FocusManager::instance().setHighlightMode(tk::FocusHighlightMode::traditional);
  }
}

TEST(ScaffoldPictures, FloatingBarWithScrimInLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    auto theme = testing::pinnedTheme(b);
    const ColorScheme& scheme = *theme->colorScheme();
    // The bar keeps a pointer to this notifier, so it is declared before the tester and outlives
    // the tree.
    tk::ValueNotifier<bool> loading(false);
    IconButtonData add;
    add.glyph = squareGlyph();
    add.onPressed = [] {};
    add.tooltip = "Add";
    tk::Views stripes;
    // Twelve stripes of 50 fill the 600 window exactly, with primary on the odd ones, so the
    // colour under the bar and at any height below it is known.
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
    // Rows 255 to 295 lie inside stripe 5, which spans 250 to 300 and is primary. That is well
    // below the bar, which ends at 24 + 72 = 96, so the stripe must show mostly unchanged.
    EXPECT_GT(tk::test::fractionMatching(img, {0, 255, 800, 295}, scheme.primary, 0.06), 0.5);
    // The title is drawn in the bar.
    EXPECT_LT(tk::test::fractionMatching(img, {16, 40, 140, 80}, page, 0.1), 0.98);
  }
}

}  // namespace
}  // namespace tessel
