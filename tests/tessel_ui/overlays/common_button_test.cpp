// Ready-made buttons: the elastic wrapper, the compact filled theme and the recurring icon buttons.
#include "tests/tessel_ui/support/controls_harness.h"
#include "tests/tessel_ui/support/kit_labels.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/app_bar.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

tk::ViewPtr padded(tk::ViewPtr v) { return tk::mk<tk::Padding>(tk::EdgeInsets::all(16), std::move(v)); }

RenderCardSurface* surfaceOf(Tester& t) { return dynamic_cast<RenderCardSurface*>(t.renderBox(tk::test::byType<CardSurface>())); }
RenderPressTransform* pressOf(Tester& t) {
  auto* e = t.element(tk::test::byType<ElasticPress>());
  RenderPressTransform* found = nullptr;
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    if (found || !r) return;
    if (auto* p = dynamic_cast<RenderPressTransform*>(r)) found = p;
    else r->visitChildren(walk);
  };
  walk(e->findRenderObject());
  return found;
}

}  // namespace

TEST(ElasticButton, TakesTheTintAwayAndSwellsUnderAPress) {
  Tester t({240, 100});
  int presses = 0;
  t.pumpView(kitPage(padded(tk::mk<ElasticButton>(tk::mk<FilledButton>(tk::mk<tk::Text>("Apply"), [&] { ++presses; })))));
  EXPECT_EQ(surfaceOf(t)->look(), PressLook::none);
  auto g = t.startGesture(t.center(tk::test::byText("Apply")));
  t.pump(tk::ms(16));  // the spring starts on this frame
  t.pump(tk::ms(100));
  EXPECT_GT(pressOf(t)->lift(), 0.1);
  saveToGallery(t.renderToImage(), "elastic_button_pressed");
  g.up();
  t.pumpAndSettle();
  EXPECT_NEAR(pressOf(t)->lift(), 0, 1e-3);  // a plain button is no hover region: only tonal ones swell it
  t.hover({230, 90});
  t.pumpAndSettle();
  EXPECT_NEAR(pressOf(t)->lift(), 0, 1e-3);
  EXPECT_EQ(presses, 1);
}

TEST(MinFilledButtonTheme, FilledButtonsShrinkOnEveryPlatform) {
  for (TargetPlatform p : {TargetPlatform::windows, TargetPlatform::android}) {
    Tester t({240, 100});
    ThemeDataOptions o;
    o.platform = p;
    t.pumpView(kitPage(padded(tk::mk<MinFilledButtonTheme>(tk::mk<FilledButton>(tk::mk<tk::Text>("Go"), [] {}))),
                       Brightness::light, false, o));
    auto* r = surfaceOf(t);
    EXPECT_DOUBLE_EQ(r->size.height, 32) << int(p);  // no tap margin either
    EXPECT_DOUBLE_EQ(r->size.width, 56) << int(p);   // a short label keeps the compact minimum
  }
}

TEST(EntryButton, WithoutACallbackIsDisabledButStillSwells) {
  Tester t({200, 100});
  t.binding().enableSemantics(true);
  t.pumpView(kitPage(padded(tk::mk<EntryButton>(true, "Add"))));
  t.pump();
  auto* node = findNode(t.binding().semantics()->root(), [](const tk::SemanticsConfiguration& s) { return s.isButton; });
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->config.tooltip, "Add");
  EXPECT_EQ(node->config.isEnabled, false);
  EXPECT_FALSE(surfaceOf(t)->interactive());
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<GlyphIcon>()).width(), 24);
  auto g = t.startGesture(t.center(tk::test::byType<GlyphIcon>()));
  t.pump(tk::ms(16));  // the spring starts on this frame
  t.pump(tk::ms(100));
  EXPECT_GT(pressOf(t)->lift(), 0.1);
  g.up();
  t.pumpAndSettle();
  saveToGallery(t.renderToImage(), "entry_button_disabled");
}

TEST(InfoMessageButton, GlyphGrowsAtHalfTheTextScaleInTheErrorColour) {
  for (double scale : {1.0, 2.0}) {
    Tester t({200, 100});
    t.setTextScale(scale);
    QString shown;
    auto b = tk::mk<InfoMessageButton>("Routes all traffic", "Tip");
    b->showMessage = [&](tk::BuildContext&, const QString& m) { shown = m; };
    t.pumpView(kitPage(padded(b)));
    const tk::Rect glyph = t.globalRect(tk::test::byType<GlyphIcon>());
    EXPECT_DOUBLE_EQ(glyph.width(), scale == 1 ? 20 : 30);
    QImage img = t.renderToImage();
    saveToGallery(img, QString("info_message_button_%1").arg(scale));
    const Color error = pinnedTheme(Brightness::light)->colorScheme()->error;
    EXPECT_GT(tk::test::fractionMatching(img, glyph, error, 0.08), 0.3);
    t.tap(tk::test::byType<GlyphIcon>());
    t.pumpAndSettle();
    EXPECT_EQ(shown, "Routes all traffic");
  }
}

TEST(DetailButtons, EditSitsInA48BoxAndTheMenuIsBuiltOnlyWhenOpened) {
  Tester t({200, 100});
  int edits = 0, menus = 0;
  auto edit = tk::mk<DetailButton>(ButtonGlyphs::more(), "Edit", [&] { ++edits; });
  auto menu = tk::mk<DetailMenuButton>([&](tk::BuildContext&) {
    ++menus;
    return tk::Views{};
  });
  t.binding().enableSemantics(true);
  t.pumpView(withLabels(kitPage(padded(tk::mk<tk::Row>(tk::Views{edit, menu})))));
  t.pump();
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<DetailButton>()).width(), 48);
  EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byType<DetailButton>()).height(), 48);
  auto* more = findNode(t.binding().semantics()->root(), [](const tk::SemanticsConfiguration& s) { return s.tooltip == "More"; });
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->config.isButton);
  EXPECT_EQ(menus, 0);
  t.tap(tk::test::byType<DetailButton>());
  t.pumpAndSettle();
  EXPECT_EQ(edits, 1);
}

namespace {

// A navigator of its own, 200 px below the window's top, as a sheet's page navigator sits; its
// page holds a menu button at the top right that is rebuilt as a new element whenever `generation`
// changes (as a resize that moves the bar's buttons does). The button is a DetailMenuButton, or
// with `barAction` a bar action that carries its menu, as the page scaffold's overflow does.
tk::ViewPtr nestedMenuPage(std::vector<QString>* ran, tk::ValueNotifier<int>* generation, bool barAction) {
  auto button = tk::ValueListenableBuilder<int>(generation, [ran, barAction](tk::BuildContext&, const int& g, const tk::ViewPtr&) -> tk::ViewPtr {
    tk::Fn<tk::Views(tk::BuildContext&)> items = [ran](tk::BuildContext&) {
      std::vector<PopupMenuItemPtr> rows;
      for (QString label : {"Copy", "Export", "Delete"}) {
        auto i = std::make_shared<PopupMenuItem>();
        i->label = label;
        i->onTap = [ran, label] { ran->push_back(label); };
        rows.push_back(i);
      }
      return tk::Views{tk::mk<PopupMenu>(rows)};
    };
    if (!barAction) return tk::keyed(tk::valueKey(g), tk::mk<DetailMenuButton>(items));
    IconButtonData d;
    d.glyph = ButtonGlyphs::more();
    d.tooltip = QString("Options");
    d.menuItems = items;
    return tk::keyed(tk::valueKey(g), tk::mk<AppBarActionButton>(d));
  });
  auto inner = tk::mk<tk::Navigator>();
  tk::ViewPtr page = tk::mk<Surface>(tk::mk<tk::Align>(tk::Alignment::topRight(), button));
  inner->onGenerateRoute = [page](const tk::RouteSettings& s) -> tk::RoutePtr {
    return std::make_shared<tk::PageRouteBuilder>([page](tk::BuildContext&, tk::Animation*, tk::Animation*) { return page; }, s);
  };
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 200, 0, 0), tk::mk<tk::SizedBox>(500, 400, inner));
}

int openMenus(Tester& t) { return int(t.elements(tk::test::byType<PopupMenu>()).size()); }

// The menu page on a window; made before the tester, which lets go of the notifier first.
struct NestedMenu {
  explicit NestedMenu(bool barAction) : barAction(barAction) {}
  bool barAction;
  std::vector<QString> ran;
  tk::ValueNotifier<int> generation{0};
  void show(Tester& t) {
    t.pumpView(withLabels(kitPage(nestedMenuPage(&ran, &generation, barAction))));
    t.pumpAndSettle();
  }
};

}  // namespace

TEST(DetailMenuButton, PressAndSlideChoosesARowOfAMenuOverTheButtonOnItsOwnNavigator) {
  for (bool barAction : {false, true}) {
    SCOPED_TRACE(barAction ? "bar action" : "detail menu button");
    NestedMenu m(barAction);
    Tester t({500, 700});
    m.show(t);
    ASSERT_EQ(t.elements(tk::test::byType<PopupAnchor>()).size(), 1u);
    const tk::Rect button = t.globalRect(tk::test::byType<GlyphIcon>());
    EXPECT_GT(button.top, 200);  // inside the lower navigator
    auto g = t.startGesture(button.center());
    t.pump();
    EXPECT_EQ(openMenus(t), 1);  // open before any release
    t.pumpAndSettle();
    // The menu grows over the button where the button is, not shifted by the navigator's offset.
    const tk::Rect menu = t.globalRect(tk::test::byType<PopupMenu>());
    EXPECT_TRUE(menu.contains(button.center())) << menu.top << " " << button.top;
    saveToGallery(t.renderToImage(), barAction ? "bar_action_menu_open" : "detail_menu_button_open");
    g.moveTo(t.center(tk::test::byText("Export")));
    t.pump();
    g.up();
    t.pumpAndSettle();
    EXPECT_EQ(m.ran, std::vector<QString>{"Export"});
    EXPECT_EQ(openMenus(t), 0);
  }
}

TEST(DetailMenuButton, AMenuWhoseButtonWasRebuiltElsewhereStillClosesCleanly) {
  for (bool barAction : {false, true}) {
    SCOPED_TRACE(barAction ? "bar action" : "detail menu button");
    NestedMenu m(barAction);
    Tester t({500, 700});
    m.show(t);
    t.tap(tk::test::byType<GlyphIcon>());
    t.pumpAndSettle();
    ASSERT_EQ(openMenus(t), 1);
    // The button that opened the menu goes; the open menu asks where its anchor is on every frame.
    m.generation.setValue(1);
    for (int i = 0; i < 5; ++i) t.pump(tk::ms(16));
    EXPECT_EQ(openMenus(t), 1);
    t.tap(tk::test::byText("Copy"));
    t.pumpAndSettle();
    EXPECT_EQ(m.ran, std::vector<QString>{"Copy"});
    EXPECT_EQ(openMenus(t), 0);
    // The new button opens its own menu.
    t.tap(tk::test::byType<GlyphIcon>());
    t.pumpAndSettle();
    EXPECT_EQ(openMenus(t), 1);
  }
}

// A bar's action keeps the bar's own metrics, bare; given a size it is that size's tonal icon
// button on the raised fill, as an action standing in a row of a page is, and still presses.
TEST(AppBarActionButton, ASizeMakesItThatSizesTonalButton) {
  struct Case {
    std::optional<TonalButtonSize> size;
    double extent;
    bool filled;
  };
  const Case cases[] = {{std::nullopt, 44, false}, {TonalButtonSize::section, 36, true}, {TonalButtonSize::compact, 32, true}};
  for (const Case& c : cases) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(std::to_string(int(c.extent)) + (b == Brightness::dark ? " dark" : " light"));
      Tester t({200, 120});
      int presses = 0;
      IconButtonData d;
      d.glyph = ButtonGlyphs::more();
      d.tooltip = QString("More");
      d.onPressed = [&] { ++presses; };
      auto button = tk::mk<AppBarActionButton>(d);
      button->size = c.size;
      t.pumpView(kitPage(padded(tk::mk<tk::Align>(tk::Alignment::topLeft(), button)), b));
      t.pumpAndSettle();
      const tk::Rect r = t.globalRect(tk::test::byType<IconButton>());
      EXPECT_NEAR(r.width(), c.extent, 0.5);
      EXPECT_NEAR(r.height(), c.extent, 0.5);
      const QImage img = t.renderToImage();
      const tk::Color page = tk::test::pixelAt(img, {180, 100});
      const tk::Color inside = tk::test::pixelAt(img, {r.left + 6, r.center().dy});
      EXPECT_EQ(!tk::test::colorsClose(page, inside, 0.01), c.filled);
      t.tap(tk::test::byType<IconButton>());
      t.pumpAndSettle();
      EXPECT_EQ(presses, 1);
    }
  }
}
