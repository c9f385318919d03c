// Chips: heights and cut labels, tags centred on their capitals, widths reserved before building,
// expiry tones, and their pictures.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
// Leaves 12 px around the control on each side, so a case's own width limit has to fit in what
// remains: in the 340 px tester at most 340 - 24 = 316, which is above the largest limit used,
// 300.
tk::ViewPtr padded(tk::ViewPtr v) { return tk::mk<tk::Padding>(tk::EdgeInsets::all(12), std::move(v)); }
}  // namespace

TEST(Chip, ThirtySixHighAndALongLabelIsCutBeforeTheCloseMark) {
  struct Case {
    const char* name;
    // Also serves as the search key for the label's rectangle, so the cut label must still be
    // found by its full text.
    QString label;
    // An upper bound and not a width: the box's minimum is 0, so a short chip may stay narrower.
    double maxWidth;
    bool rtl;
    Brightness b;
  };
  const Case cases[] = {
      {"chip_short", "proxy", 300, false, Brightness::light},
      {"chip_long_cut", "a keyword that is far too long for the strip", 160, false, Brightness::light},
      {"chip_dark", "proxy", 300, false, Brightness::dark},
      {"chip_rtl", "proxy", 300, true, Brightness::light},
      {"chip_rtl_dark", "proxy", 300, true, Brightness::dark},
  };
  for (const auto& c : cases) {
    // Starts from 0 for each case and is declared before the tester, so the callback's reference
    // stays valid for as long as the tester holds the chip.
    int presses = 0;
    Tester t({340, 80});
    t.pumpView(kitPage(padded(tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, c.maxWidth, 0, tk::kInfinity},
                                                         tk::mk<Chip>(c.label, [&] { ++presses; }))),
                       c.b, c.rtl));
    t.pumpAndSettle();
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    const tk::Rect chip = t.globalRect(tk::test::byType<Chip>());
    const tk::Rect mark = t.globalRect(tk::test::byType<GlyphIcon>());
    const tk::Rect label = t.globalRect(tk::test::byText(c.label));
    EXPECT_DOUBLE_EQ(chip.height(), 36) << c.name;
    EXPECT_LE(chip.width(), c.maxWidth) << c.name;
    EXPECT_DOUBLE_EQ(mark.width(), 16) << c.name;
    EXPECT_GE(mark.left, chip.left) << c.name;
    EXPECT_LE(mark.right, chip.right) << c.name;  // the mark stays whole
    // Left to right the mark must lie right of the label; right to left the comparison has to come
    // out false.
    EXPECT_EQ(mark.left > label.left, !c.rtl) << c.name;
    // 16 on the left and 12 on the right, in either direction: right to left the mark is first.
    EXPECT_NEAR((c.rtl ? mark.left : label.left) - chip.left, 16, 0.01) << c.name;
    // The trailing inset is measured from whichever part ends the chip on the right: the mark left
    // to right, the label right to left.
    EXPECT_NEAR(chip.right - (c.rtl ? label.right : mark.right), 12, 0.01) << c.name;
    const ColorScheme& s = *pinnedTheme(c.b)->colorScheme();
    // A glyph covers just part of its 16 px box, so 5% of the pixels near the icon tone is enough.
    // The tone comes from the case's own theme, which makes the dark cases check the dark scheme.
    EXPECT_GT(tk::test::fractionMatching(img, mark, s.onSurfaceVariant, 0.1), 0.05) << c.name;
    t.tap(tk::test::byType<Chip>());
    t.pumpAndSettle();
    EXPECT_EQ(presses, 1) << c.name;
  }
}

TEST(TonalChip, WidthOfMatchesTheLaidOutChipAndTheTextSitsOnItsCapitals) {
  for (double scale : {1.0, 2.0}) {
    Tester t({300, 100});
    t.setTextScale(scale);
    // Written by the builder while pumpView runs, so it may be read only after that call.
    double reserved = 0;
    const Color bg = Color::fromARGB32(0xFFE3F2FD), fg = Color::fromARGB32(0xFF0D47A1);
    auto chip = tk::mk<TonalChip>("TUN", bg, fg);
    // The kit root measures under the text scale in force.
    auto measure = Measure::withPainter(tk::TextScaler{scale}, pinnedTheme(Brightness::light), QLocale("en"));
    // The builder sits inside the MeasureScope so that widthOf looks up the same measure the chip
    // is laid out with. Asking from a context above the scope would compare two different text
    // measurements.
    t.pumpView(kitPage(tk::mk<MeasureScope>(measure, padded(tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      reserved = TonalChip::widthOf(ctx, "TUN");
      return chip;
    })))));
    QImage img = t.renderToImage();
    saveToGallery(img, QString("tonal_chip_scale_%1").arg(scale));
    const tk::Rect box = t.globalRect(tk::test::byType<TonalChip>());
    EXPECT_NEAR(box.width(), reserved, 0.01) << scale;
    // An element without a render object of its own reports the one below it, so several elements
    // would lead to the same box. Accepting just those whose view is a RenderObjectView picks the
    // box's own element.
    auto* cap = dynamic_cast<RenderCapCentered*>(t.renderBox(tk::test::byPredicate(
        [](tk::Element* e) {
          return dynamic_cast<const tk::RenderObjectView*>(&e->view()) && dynamic_cast<RenderCapCentered*>(e->findRenderObject());
        },
        "cap centred")));
    ASSERT_NE(cap, nullptr);
    // The font size is 12 and the capitals stand 0.7 of it: 8.4 at scale 1 and 16.8 at scale 2.
    EXPECT_NEAR(cap->capHeight(), 12 * scale * 0.7, 1e-9) << scale;
    const double baseline = *cap->getDistanceToBaseline(tk::TextBaseline::alphabetic);
    // Centred capitals leave equal space above and below. In a box 20 high with capitals of 8.4
    // the baseline would be at (20 + 8.4) / 2 = 14.2, leaving 5.8 on both sides.
    EXPECT_NEAR(baseline, (cap->size.height + cap->capHeight()) / 2, 1e-6) << scale;
    // Two px in from the left edge at half height is still inside the side padding, so the sample
    // meets the fill and not a letter.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {box.left + 2, box.center().dy}), bg, 0.03)) << scale;
    // One box pads and fills the tag around its text, which keeps its own semantics.
    EXPECT_NEAR(cap->size.width, box.width(), 1e-9) << scale;
    EXPECT_TRUE(t.exists(tk::test::byText("TUN"))) << scale;
  }
}

TEST(TonalChip, OnlyAPressableTagShowsInk) {
  for (bool pressable : {false, true}) {
    Tester t({200, 80});
    auto chip = tk::mk<TonalChip>("Rule", Color::fromARGB32(0xFFEEEEEE), Color::fromARGB32(0xFF1B5E20));
    // Has to be set before the view is pumped, because the presence of this callback decides
    // whether a CardSurface is built at all.
    if (pressable) chip->onPressed = [] {};
    t.pumpView(kitPage(padded(chip)));
    EXPECT_EQ(t.exists(tk::test::byType<CardSurface>()), pressable);
    if (!pressable) continue;
    auto* r = dynamic_cast<RenderCardSurface*>(t.renderBox(tk::test::byType<CardSurface>()));
    EXPECT_EQ(r->look(), PressLook::ink);
    auto g = t.startGesture(t.center(tk::test::byType<TonalChip>()));
    // The first frame lets the press begin and the second moves time on by 120 ms with the pointer
    // still down. The press value must be read before the release below.
    t.pump(tk::ms(16));
    t.pump(tk::ms(120));
    EXPECT_GT(r->pressValue(), 0);
    saveToGallery(t.renderToImage(), "tonal_chip_pressed");
    g.up();
    t.pumpAndSettle();
  }
}

TEST(ExpireChip, PastDatesTurnToTheErrorTone) {
  struct Case {
    const char* name;
    qint64 offsetSeconds;
    bool past;
  };
  // One second ago is already past. 86400 * 30 seconds is 30 days ahead, so neither case can
  // change sides while the test runs.
  for (const Case& c : {Case{"expire_chip_past", -1, true}, Case{"expire_chip_future", 86400 * 30, false}}) {
    Tester t({220, 80});
    // Taken once and shared by widthOf, the chip and textOf, so the three agree even if midnight
    // passes during the test.
    const QDateTime date = QDateTime::currentDateTime().addSecs(c.offsetSeconds);
    double reserved = 0;
    t.pumpView(kitPage(padded(tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      reserved = ExpireChip::widthOf(ctx, date);
      return tk::mk<ExpireChip>(date, "Expires");
    }))));
    QImage img = t.renderToImage();
    saveToGallery(img, c.name);
    const QString text = ExpireChip::textOf(date);
    // Just the day is shown, without the time, although the date passed in carries one.
    EXPECT_EQ(text, date.date().toString("yyyy-MM-dd"));
    const tk::Rect label = t.globalRect(tk::test::byText(text));
    const tk::Rect box = t.globalRect(tk::test::byType<ExpireChip>());
    EXPECT_NEAR(box.width(), reserved, 0.01) << c.name;
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    const Color tone = c.past ? s.error : s.primary;
    EXPECT_GT(tk::test::fractionMatching(img, label, tone, 0.1), 0.05) << c.name;
  }
}
