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
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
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
