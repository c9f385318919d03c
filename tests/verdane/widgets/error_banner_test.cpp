// The error strip of form pages: no room without a text, the issue card with one, and the 300 ms
// top-anchored size change between them.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/error_banner.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {

const QString kError = "The port must be a number from 1 to 65535";

// The banner above a row of the list, 360 wide, on the page surface; its text changes through
// the notifier, as a form page's error text would.
struct Form {
  tk::ValueNotifier<std::optional<QString>> error{std::nullopt};
  tk::ViewPtr view(tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    auto top = tk::ValueListenableBuilder<std::optional<QString>>(
        &error, [](tk::BuildContext& ctx, const std::optional<QString>& text, const tk::ViewPtr&) -> tk::ViewPtr {
          tk::TextStyle row;
          row.color = tessel::Theme::of(ctx)->colorScheme()->onSurface;
          auto column = tk::mk<tk::Column>(tk::Views{tk::mk<ErrorBanner>(text), tk::mk<tk::SizedBox>(-1, 40, tk::mk<tk::Text>("Port", row))});
          column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
          column->mainAxisSize = tk::MainAxisSize::min;
          return tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(360, -1, column));
        });
    tk::ViewPtr page = wt::appAround(top, b);
    if (glass) page = tk::mk<tessel::LiquidGlassScope>(true, tessel::LiquidGlassQuality::ultra, tk::mk<tessel::LiquidGlassHost>(true, page));
    return page;
  }
};

tk::Size bannerSize(Tester& t) { return t.renderBox(byType<ErrorBanner>())->size; }

}  // namespace

TEST(ErrorBanner, WithoutATextItIsAFullWidthStripOfNoHeight) {
  Form f;
  Tester t({400, 300});
  t.pumpView(f.view());
  EXPECT_EQ(bannerSize(t), (tk::Size{360, 0}));
  EXPECT_DOUBLE_EQ(t.globalRect(byText("Port")).top, t.globalRect(byType<ErrorBanner>()).top);
}

TEST(ErrorBanner, ATextOpensTheStripOver300MsAndItsRemovalClosesIt) {
  Form f;
  Tester t({400, 300});
  t.pumpView(f.view());
  f.error.setValue(kError);
  t.pump();
  t.pump(tk::ms(150));
  const double half = bannerSize(t).height;
  t.pumpAndSettle();
  const double full = bannerSize(t).height;
  // The card with the list header's room above it and 16 below.
  EXPECT_GT(full, 16 + 16 + 16 + 20);
  EXPECT_NEAR(half / full, 0.5, 0.1);  // linear
  EXPECT_DOUBLE_EQ(bannerSize(t).width, 360);
  // Anchored at the top: the strip starts where it did, and the row below moves down by all of it.
  EXPECT_DOUBLE_EQ(t.globalRect(byType<ErrorBanner>()).top, 0);
  EXPECT_DOUBLE_EQ(t.globalRect(byText("Port")).top, full);
  // The whole text shows in the card, wrapped rather than cut.
  const tk::Rect text = t.globalRect(byText(kError));
  EXPECT_LE(text.right, 360 - 16 + 0.5);
  EXPECT_GE(text.top, 16);
  f.error.setValue(std::nullopt);
  t.pump();
  t.pump(tk::ms(150));
  EXPECT_NEAR(bannerSize(t).height / full, 0.5, 0.1);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(bannerSize(t).height, 0);
}

TEST(ErrorBanner, ReducedMotionChangesAtOnce) {
  Form f;
  Tester t({400, 300});
  t.setDisableAnimations(true);
  t.pumpView(f.view());
  f.error.setValue(kError);
  t.pump();
  t.pump();
  EXPECT_GT(bannerSize(t).height, 60);
}

// The card in the error container's colours with the circled exclamation mark at its start, light
// and dark, with glass off and on (the card is the same on glass).
TEST(ErrorBanner, TheCardInTheErrorContainerColours) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      const QString name = QString("error_banner_%1%2").arg(b == tessel::Brightness::dark ? "dark" : "light", glass ? "_glass" : "");
      SCOPED_TRACE(name.toStdString());
      Form f;
      f.error.setValue(kError);
      Tester t({400, 200});
      t.pumpView(f.view(b, glass));
      t.pumpAndSettle();
      const QImage img = t.renderToImage();
      wt::saveToGallery(img, name);
      const auto& scheme = *wt::pinnedTheme(b)->colorScheme();
      const tk::Rect strip = t.globalRect(byType<ErrorBanner>());
      const tk::Rect card{strip.left, strip.top, strip.right, strip.bottom - 16};
      const tk::Rect text = t.globalRect(byText(kError));
      // Filled: a band between the card's top and the text, clear of the rounded corners.
      EXPECT_GT(tk::test::fractionMatching(img, {card.left + 30, text.top - 10, card.right - 30, text.top - 4}, scheme.errorContainer, 0.02), 0.95);
      // The page shows above the card and below it.
      const tk::Color page = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, scheme);
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {180, strip.bottom - 8}), page, 0.02));
      // The glyph at the start, 16 in, in the foreground colour; the text 8 after it.
      const tk::Rect glyph{16, text.center().dy - 10, 36, text.center().dy + 10};
      EXPECT_GT(tk::test::fractionMatching(img, glyph, scheme.onErrorContainer, 0.25), 0.05);
      // An exclamation mark, not an "i": the long stroke stands in the upper half of the middle
      // column, the dot in the lower.
      const double mid = glyph.center().dx, cy = glyph.center().dy;
      const double upper = tk::test::fractionMatching(img, {mid - 1, cy - 5, mid + 1, cy - 0.5}, scheme.onErrorContainer, 0.25);
      const double lower = tk::test::fractionMatching(img, {mid - 1, cy + 0.5, mid + 1, cy + 5}, scheme.onErrorContainer, 0.25);
      EXPECT_GT(upper, lower + 0.15) << upper << " " << lower;
      EXPECT_NEAR(text.left, strip.left + 16 + 20 + 8, 0.5);
      EXPECT_GT(tk::test::fractionMatching(img, text, scheme.onErrorContainer, 0.25), 0.03);
    }
  }
}
