// The navigation rail: its widths and insets, tooltips, label fading, the overlay expansion and
// pictures of the rail collapsed, extended and expanded over the page, and the keyboard kept on an
// entry it picked.
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/shell/navigation_sidebar.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_region.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using tk::test::byKey;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

const QString kLong = "A destination whose label is far too long";

std::vector<SidebarDestination> destinations() {
  auto glyph = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(12, 12, 8, GlyphRole::body)});
  return {{glyph, "Dashboard"}, {glyph, "Proxies"}, {glyph, kLong}};
}

struct Harness {
  int selected = -1;
  int toggles = 0;
  std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>();
  // The rail beside a page of the primary container colour.
  tk::ViewPtr view(bool extended, bool withToggle, Brightness b = Brightness::light, double header = 0, bool rtl = false) {
    tk::Fn<void()> toggle;
    if (withToggle) toggle = [this] { ++toggles; };
    auto rail = tk::keyed(tk::valueKey("rail"),
                          tk::mk<NavigationSidebar>(destinations(), 1, extended, tk::Fn<void(int)>([this](int i) { selected = i; }),
                                                    toggle));
    auto page = tk::keyed(tk::valueKey("page"), tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Center>(tk::mk<tk::Text>("Page"))));
    // Right to left the rail stands at the right edge.
    auto row = tk::mk<tk::Row>(rtl ? tk::Views{tk::Expanded(page), rail} : tk::Views{rail, tk::Expanded(page)});
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const Color chrome = chromeSurfaceOf(*testing::pinnedTheme(b)->colorScheme());
    auto app = testing::appAround(tk::mk<tk::ColoredBox>(chrome, row), nav, b, {}, rtl ? QLocale(QLocale::Arabic) : QLocale(QLocale::English));
    // A window header above the pages: the navigator and its overlay start below it.
    if (header > 0) return tk::mk<tk::ColoredBox>(tk::colors::black, tk::mk<tk::Padding>(tk::EdgeInsets::only(0, header, 0, 0), app));
    return app;
  }
};

tk::Rect rectOf(Tester& t, const QString& label) { return t.globalRect(byKey(tk::valueKey(label))); }

QString tooltipOf(Tester& t, const QString& label) {
  return static_cast<const Tooltip&>(t.element(tk::test::descendant(byKey(tk::valueKey(label)), byType<Tooltip>()))->view()).message;
}

Color blend(Color under, Color over, double alpha) {
  return Color{1.0, under.r + (over.r - under.r) * alpha, under.g + (over.g - under.g) * alpha,
               under.b + (over.b - under.b) * alpha};
}

void save(const QImage& img, const QString& name) { img.save(testing::galleryDir() + "/" + name + ".png"); }

TEST(SidebarMetrics, ZeroWindowControlsGiveTheFortyEightRail) {
  SidebarMetrics m = SidebarMetrics::forControls(0);
  EXPECT_DOUBLE_EQ(m.railWidth, 48);
  EXPECT_DOUBLE_EQ(m.itemInset, 4);
  EXPECT_DOUBLE_EQ(m.leadingGap, 8);
  EXPECT_DOUBLE_EQ(m.labelRoom, 156);
  EXPECT_DOUBLE_EQ(m.paneWidth(0), 48);
  EXPECT_DOUBLE_EQ(m.paneWidth(1), 220);
  struct Case {
    double expansion, opacity;
  };
  for (Case c : {Case{0, 0}, Case{0.4, 0}, Case{0.7, 0.5}, Case{1, 1}}) EXPECT_NEAR(SidebarMetrics::labelOpacity(c.expansion), c.opacity, 1e-9);
}

TEST(NavigationSidebarLayout, CollapsedAndExtendedRails) {
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    Harness h;
    Tester t({800, 500});
    t.pumpView(h.view(extended, true));
    t.pumpAndSettle();
    EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("rail"))).width(), extended ? 220 : 48);
    tk::Rect slot = rectOf(t, "Dashboard");
    EXPECT_DOUBLE_EQ(slot.height(), 46);  // 40 and 3 above and below
    tk::Rect button = t.globalRect(tk::test::descendant(byKey(tk::valueKey("Dashboard")), byType<PressRegion>()));
    EXPECT_DOUBLE_EQ(button.left, 4);
    EXPECT_DOUBLE_EQ(button.width(), extended ? 212 : 40);
    EXPECT_DOUBLE_EQ(button.height(), 40);
    // The glyph is centred in the collapsed rail.
    tk::Rect glyph = t.globalRect(tk::test::descendant(byKey(tk::valueKey("Dashboard")), byType<GlyphIcon>()));
    EXPECT_DOUBLE_EQ(glyph.center().dx, 24);
    // Tooltips: every label while collapsed; only labels cut off once fully open.
    EXPECT_EQ(tooltipOf(t, "Dashboard"), extended ? "" : "Dashboard");
    EXPECT_EQ(tooltipOf(t, kLong), kLong);
    // Destinations are buttons named by their labels, the shown one selected, collapsed or not;
    // the toggle's tooltip is in the tree too.
    const QString sem = t.dumpSemanticsTree();
    EXPECT_TRUE(sem.contains("\"Proxies\" button selected")) << sem.toStdString();
    EXPECT_TRUE(sem.contains("\"Dashboard\" button\n")) << sem.toStdString();
    tk::SemanticsNode* toggle = t.binding().semantics()->findByLabel("Show more");
    if (!toggle) toggle = t.binding().semantics()->findByLabel("Show less");
    ASSERT_TRUE(toggle) << sem.toStdString();
    EXPECT_EQ(toggle->config.tooltip, toggle->config.label);
    t.tap(byKey(tk::valueKey("Dashboard")));
    EXPECT_EQ(h.selected, 0);
  }
}

// A window too short for the entries: under the kit's behaviour, which gives vertical lists a bar,
// the rail's entries scroll but show none beside them.
TEST(NavigationSidebarLayout, AShortWindowScrollsTheEntriesWithoutABar) {
  Harness h;
  Tester t({800, 160});
  t.pumpView(tk::mk<ScrollConfiguration>(BaseScrollBehavior{}, h.view(false, true)));
  t.pumpAndSettle();
  EXPECT_EQ(t.elements(tk::test::descendant(byKey(tk::valueKey("rail")), byType<Scrollbar>())).size(), 0u);
  const double before = rectOf(t, kLong).top;
  t.drag(byKey(tk::valueKey("Dashboard")), {0, -60});
  t.pumpAndSettle();
  EXPECT_LT(rectOf(t, kLong).top, before) << "the entries scroll";
}

TEST(NavigationSidebarLayout, TheToggleCallsTheOwnerWhenItHasAHandler) {
  Harness h;
  Tester t({800, 500});
  t.pumpView(h.view(false, true));
  t.tapAt({24, 6 + 3 + 20});
  t.pumpAndSettle();
  EXPECT_EQ(h.toggles, 1);
  EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("rail"))).width(), 48);
}

TEST(NavigationSidebarOverlay, OpensOverThePageAndClosesEveryWay) {
  enum class Close { outside, escape, choose, toggle };
  for (Close how : {Close::outside, Close::escape, Close::choose, Close::toggle}) {
    SCOPED_TRACE(int(how));
    Harness h;
    Tester t({800, 500});
    t.pumpView(h.view(false, false));
    const tk::Rect pageBefore = t.globalRect(byKey(tk::valueKey("page")));
    t.tapAt({24, 29});
    t.pump(tk::ms(125));
    t.pumpAndSettle();
    // The copy opens over the page; the page never moves.
    EXPECT_EQ(t.elements(byText("Proxies")).size(), 2u);  // the rail and its open copy
    EXPECT_EQ(t.globalRect(byKey(tk::valueKey("page"))), pageBefore);
    EXPECT_DOUBLE_EQ(t.globalRect(byKey(tk::valueKey("rail"))).width(), 48);
    switch (how) {
      case Close::outside: t.tapAt({600, 250}); break;
      case Close::escape: t.sendKey(Qt::Key_Escape); break;
      case Close::choose: t.tapAt({100, 85}); break;
      case Close::toggle: t.tapAt({24, 29}); break;
    }
    t.pumpAndSettle();
    EXPECT_EQ(t.elements(byText("Proxies")).size(), 1u);
    if (how == Close::choose) { EXPECT_EQ(h.selected, 0); }
  }
}

TEST(NavigationSidebarOverlay, OpensAtTheRailsTopOverTheUndimmedPageAlsoBelowAWindowHeader) {
  for (double header : {0.0, 40.0}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(header);
      Harness h;
      Tester t({800, 500});
      t.pumpView(h.view(false, false, b, header));
      t.pumpAndSettle();
      const Color before = tk::test::pixelAt(t.renderToImage(), {600, 250});
      t.tapAt({24, header + 29});
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      if (header > 0) save(img, QString("sidebar_overlay_below_header_%1").arg(b == Brightness::dark ? "dark" : "light"));
      // The open copy's rows lie exactly over the rail's.
      auto labels = t.elements(byText("Proxies"));
      ASSERT_EQ(labels.size(), 2u);
      const tk::Rect a = t.globalRect(byKey(tk::valueKey("rail")));
      EXPECT_DOUBLE_EQ(a.top, header);
      double tops[2];
      for (int i = 0; i < 2; ++i) tops[i] = dynamic_cast<tk::RenderBox*>(labels[size_t(i)]->findRenderObject())->localToGlobal({}).dy;
      EXPECT_NEAR(tops[0], tops[1], 0.5);
      // The panel starts at the rail's top: the header above it stays uncovered.
      if (header > 0) {
        EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {100, header - 4}), tk::colors::black, 0.02));
      }
      // The page beside the panel is not dimmed: the barrier only takes the taps.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {600, 250}), before, 0.02));
    }
  }
}

TEST(SidebarGlyph, TheDividerAndTheListLinesFollowTheExpansionAndMirrorRightToLeft) {
  struct Case {
    double expansion, divider, linesEnd;
  };
  for (const Case& c : {Case{0, 8.5, 6.0}, Case{0.5, 10, 7.5}, Case{1, 11.5, 9.0}, Case{1.1, 11.8, 9.3}}) {
    SCOPED_TRACE(c.expansion);
    const GlyphPtr g = sidebarGlyph(c.expansion);
    EXPECT_TRUE(g->mirrored);
    ASSERT_EQ(g->shapes.size(), 5u);
    const auto* box = dynamic_cast<const GlyphBox*>(g->shapes[0].get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->rect, (tk::Rect{3, 4.5, 21, 19.5}));
    EXPECT_EQ(box->role, GlyphRole::body);
    const auto* divider = dynamic_cast<const GlyphPolyline*>(g->shapes[1].get());
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->vertices, (std::vector<GlyphVertex>{{c.divider, 4.5}, {c.divider, 19.5}}));
    const double ys[] = {8.5, 11, 13.5};
    for (int i = 0; i < 3; ++i) {
      const auto* line = dynamic_cast<const GlyphPolyline*>(g->shapes[size_t(2 + i)].get());
      ASSERT_TRUE(line);
      EXPECT_EQ(line->role, GlyphRole::detail);
      ASSERT_EQ(line->vertices.size(), 2u);
      EXPECT_DOUBLE_EQ(line->vertices[0].x, 5.5);
      EXPECT_NEAR(line->vertices[1].x, c.linesEnd, 1e-12);
      EXPECT_DOUBLE_EQ(line->vertices[1].y, ys[i]);
    }
    for (const auto& shape : g->shapes) EXPECT_FALSE(shape->filled);
  }
  // Drawn at 96 px: the divider column stands left of the middle, and right of it right to left.
  for (bool rtl : {false, true}) {
    Tester t({120, 120});
    auto icon = tk::mk<GlyphIcon>(sidebarGlyph(0));
    icon->size = 96;
    icon->color = tk::colors::black;
    auto page = tk::mk<tk::ColoredBox>(tk::colors::white, tk::mk<tk::Center>(tk::keyed(tk::valueKey("icon"), icon)));
    auto nav = tk::globalKey<tk::NavigatorState>();
    t.pumpView(testing::appAround(page, nav, Brightness::light, {}, rtl ? QLocale(QLocale::Arabic) : QLocale(QLocale::English)));
    const QImage img = t.renderToImage();
    save(img, rtl ? "sidebar_glyph_rtl" : "sidebar_glyph_ltr");
    const tk::Rect r = t.globalRect(byKey(tk::valueKey("icon")));
    const double unit = r.width() / 24;
    auto inkAt = [&](double gx) {
      return tk::test::fractionMatching(img, tk::Rect::fromLTWH(r.left + gx * unit - 1, r.top + 16 * unit, 2, 2 * unit),
                                        tk::colors::black, 0.5);
    };
    const double divider = rtl ? 24 - 8.5 : 8.5, mirror = 24 - divider;
    EXPECT_GT(inkAt(divider), 0.5) << rtl;
    EXPECT_LT(inkAt(mirror), 0.1) << rtl;
  }
}

// Each entry's glyph sits 8 from the start edge of its button with its label after it, and the
// toggle's glyph stands at the start edge too: the right one right to left, collapsed or extended.
TEST(NavigationSidebarLayout, EntriesStartAtTheReadingDirectionsStartEdge) {
  struct Case {
    bool rtl, extended;
  };
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "rtl " << c.rtl << " extended " << c.extended);
    Harness h;
    Tester t({800, 500});
    t.pumpView(h.view(c.extended, true, Brightness::light, 0, c.rtl));
    t.pumpAndSettle();
    const tk::Rect button = t.globalRect(tk::test::descendant(byKey(tk::valueKey("Dashboard")), byType<PressRegion>()));
    const tk::Rect glyph = t.globalRect(tk::test::descendant(byKey(tk::valueKey("Dashboard")), byType<GlyphIcon>()));
    const tk::Rect label = t.globalRect(byText("Dashboard"));
    const tk::Rect toggle = t.globalRect(tk::test::descendant(tk::test::bySemanticsLabel(c.extended ? "Show less" : "Show more"), byType<GlyphIcon>()));
    if (c.rtl) {
      EXPECT_DOUBLE_EQ(glyph.right, button.right - 8);
      EXPECT_LE(label.right, glyph.left - 12);
      EXPECT_DOUBLE_EQ(toggle.center().dx, button.right - 20);
    } else {
      EXPECT_DOUBLE_EQ(glyph.left, button.left + 8);
      EXPECT_GE(label.left, glyph.right + 12);
      EXPECT_DOUBLE_EQ(toggle.center().dx, button.left + 20);
    }
    if (c.rtl && c.extended) save(t.renderToImage(), "sidebar_extended_rtl");
  }
}

TEST(NavigationSidebarOverlay, RightToLeftThePanelHangsFromTheRailsRightEdge) {
  Harness h;
  Tester t({800, 500});
  t.pumpView(h.view(false, false, Brightness::light, 0, true));
  t.pumpAndSettle();
  const tk::Rect rail = t.globalRect(byKey(tk::valueKey("rail")));
  ASSERT_DOUBLE_EQ(rail.right, 800);
  t.tapAt({rail.right - 24, 29});
  t.pumpAndSettle();
  const tk::Rect panel = t.globalRect(byType<Surface>());
  EXPECT_DOUBLE_EQ(panel.right, rail.right);
  EXPECT_DOUBLE_EQ(panel.width(), 220);
  EXPECT_DOUBLE_EQ(panel.top, rail.top);
}

TEST(NavigationSidebarPictures, CollapsedExtendedAndExpandedOverThePage) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const QString mode = b == Brightness::dark ? "dark" : "light";
    const ColorScheme& scheme = *testing::pinnedTheme(b)->colorScheme();
    for (int state = 0; state < 3; ++state) {
      Harness h;
      Tester t({600, 400});
      t.pumpView(h.view(state == 1, state != 2, b));
      t.pumpAndSettle();
      if (state == 2) {
        t.tapAt({24, 29});
        t.pumpAndSettle();
        t.hover({400, 300});
        t.pumpAndSettle();
      }
      QImage img = t.renderToImage();
      const char* names[] = {"collapsed", "extended", "expanded"};
      save(img, QString("sidebar_%1_%2").arg(names[state]).arg(mode));
      // The selected destination (the second) is filled; its row is 46 high from 62.
      const double width = state == 0 ? 40 : 212;
      const tk::Rect sel{4, 62 + 46 + 3, 4 + width, 62 + 46 + 43};
      const Color fill = blend(chromeSurfaceOf(scheme), scheme.primary, 0.12);
      EXPECT_GT(tk::test::fractionMatching(img, {sel.left + 8, sel.top + 2, sel.left + 30, sel.top + 6}, fill, 0.03), 0.9)
          << names[state];
      // The unselected destination above is not.
      EXPECT_LT(tk::test::fractionMatching(img, {sel.left + 8, sel.top - 44, sel.left + 30, sel.top - 40}, fill, 0.01), 0.1);
      // The page shows beside the rail, undimmed also beside the open overlay.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {500, 20}), tk::colors::white, 0.02));
    }
  }
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// A pick from the keyboard keeps the keyboard on the entry, also when the owner seats the rail's
// focus nodes anew for the page it shows (the shell moves the rail before or after the page).
TEST(NavigationSidebarKeyboard, APickKeepsTheFocusOnTheEntry) {
  tk::FocusNode before("before"), after("after");  // outlive the tester
  tk::ValueNotifier<int> picked{-1};
  auto nav = tk::globalKey<tk::NavigatorState>();
  Tester t({800, 500});
  t.binding().enableSemantics(true);
  auto rail = tk::mk<tk::ListenableBuilder>(&picked, [&](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    auto sidebar = tk::mk<NavigationSidebar>(destinations(), std::max(0, picked.value()), false,
                                             tk::Fn<void(int)>([&picked](int i) { picked.setValue(i); }));
    return tk::mk<tk::Focus>(sidebar, picked.value() < 0 ? &before : &after);
  });
  auto row = tk::mk<tk::Row>(tk::Views{rail, tk::Expanded(tk::mk<tk::ColoredBox>(tk::colors::white, nullptr))});
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  t.pumpView(testing::appAround(row, nav));
  t.pumpAndSettle();
  auto focused = [&t](const QString& label) {
    tk::SemanticsNode* n = t.binding().semantics()->findByLabel(label);
    return n && n->config.isFocused;
  };
  for (int i = 0; i < 6 && !focused("Proxies"); ++i) {
    t.sendKey(Qt::Key_Tab);
    t.pump();
  }
  ASSERT_TRUE(focused("Proxies")) << t.dumpSemanticsTree().toStdString();
  t.sendKey(Qt::Key_Return);
  t.pumpAndSettle();
  EXPECT_EQ(picked.value(), 1);
  EXPECT_TRUE(focused("Proxies")) << "the pick lost the keyboard:\n" << t.dumpSemanticsTree().toStdString();
}

}  // namespace
}  // namespace tessel
