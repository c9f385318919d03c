// Tooltips and the small text and mark elements: the bubble's timing and place, tooltips of cut
// texts, lazy hover tooltips, emoji spans and widths, and the selection marks.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/scopes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// `child` on a kit page inside an overlay, as under the kit root.
tk::ViewPtr inOverlay(tk::ViewPtr child, Brightness b = Brightness::light) {
  // The padding puts the child's top left corner at (20, 20), so a 40 x 40 child spans 20 to 60 on
  // both axes; the hover points and limits in the tests below count on that.
  auto page = kitPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(20), std::move(child)), b);
  // The entry's builder captures the finished page and returns the same view on each build, so the
  // overlay adds room for a bubble without changing the page.
  return tk::mk<tk::Overlay>(std::vector<tk::OverlayEntryPtr>{std::make_shared<tk::OverlayEntry>([page](tk::BuildContext&) { return page; })});
}

}  // namespace

TEST(TooltipPlacement, BelowOrAboveByRoomAndInsideTheMargins) {
  struct Case {
    const char* name;
    tk::Rect target;
    bool preferBelow;
    tk::Offset expected;
  };
  // The bubble is centred on the target with a gap of 8. For the target 150 to 250 wide and 100 to
  // 140 high, left is 200 - 50 = 150, and top is 140 + 8 = 148 below or 100 - 8 - 30 = 62 above. A
  // side without room gives way to the other: 290 + 8 + 30 = 328 is past 300, so the bubble goes
  // to 250 - 38 = 212. Sideways a margin of 8 is kept: 390 - 50 = 340 is cut to 400 - 100 - 8 =
  // 292.
  const tk::Size overlay{400, 300}, bubble{100, 30};
  const Case cases[] = {
      {"below by preference", {150, 100, 250, 140}, true, {150, 148}},
      {"above by preference", {150, 100, 250, 140}, false, {150, 62}},
      {"no room below", {150, 250, 250, 290}, true, {150, 212}},
      {"no room above", {150, 10, 250, 40}, false, {150, 48}},
      {"kept inside on the left", {0, 100, 40, 140}, true, {8, 148}},
      {"kept inside on the right", {380, 100, 400, 140}, true, {292, 148}},
  };
  for (const auto& c : cases) EXPECT_EQ(tooltipPositionFor(overlay, c.target, bubble, c.preferBelow), c.expected) << c.name;
}

TEST(Tooltip, ShowsAtOnceOnHoverAndFadesAfterTheDismissDelay) {
  Tester t({300, 200});
  auto tip = tk::mk<Tooltip>("Copy link", tk::mk<tk::SizedBox>(40, 40, tk::mk<tk::ColoredBox>(tk::colors::red, nullptr)));
  t.pumpView(inOverlay(tip));
  EXPECT_FALSE(t.exists(tk::test::byText("Copy link")));
  // The middle of the child, which covers 20 to 60 on both axes.
  t.hover({40, 40});
  // A single frame with no time passed: a tooltip with a waiting time before it shows would fail
  // the next check.
  t.pump();
  EXPECT_TRUE(t.exists(tk::test::byText("Copy link")));
  t.pumpAndSettle();
  const tk::Rect bubble = t.globalRect(tk::test::byText("Copy link"));
  EXPECT_GT(bubble.top, 60);  // below the target
  saveToGallery(t.renderToImage(), "tooltip_shown");
  // Leaves the child and stays clear of the bubble. The bubble must still exist 90 ms later; 20 ms
  // more passes the delay, and a further 100 ms lets the fade end, after which the text has to be
  // out of the tree and not just invisible.
  t.hover({250, 180});
  t.pump(tk::ms(90));
  EXPECT_TRUE(t.exists(tk::test::byText("Copy link")));  // the dismiss delay
  t.pump(tk::ms(20));
  t.pump(tk::ms(100));
  EXPECT_FALSE(t.exists(tk::test::byText("Copy link")));
}

TEST(Tooltip, ASmallGreyBoxInLightAndALightOneInDark) {
  struct Case {
    Brightness brightness;
    uint32_t box;
    tk::Color text;
  } cases[] = {{Brightness::light, 0xE6616161u, tk::Color(1, 1, 1, 1)}, {Brightness::dark, 0xE6FFFFFFu, tk::Color(1, 0, 0, 0)}};
  for (const Case& c : cases) {
    const bool dark = c.brightness == Brightness::dark;
    // A new tester for each look, so the second one starts with no hover and no bubble left from
    // the first.
    Tester t({300, 200});
    auto tip = tk::mk<Tooltip>("Copy link", tk::mk<tk::SizedBox>(40, 40, tk::mk<tk::ColoredBox>(tk::colors::red, nullptr)));
    t.pumpView(inOverlay(tip, c.brightness));
    t.hover({40, 40});
    t.pumpAndSettle();
    const QImage img = t.renderToImage();
    saveToGallery(img, QString("tooltip_%1").arg(dark ? "dark" : "light"));
    const tk::Rect text = t.globalRect(tk::test::byText("Copy link"));
    // A 12 px label in the look's text colour.
    EXPECT_LT(text.height(), 18);
    // Glyphs cover only a small part of the text's rectangle, so 3 % of pixels near the label
    // colour is enough to prove that colour.
    EXPECT_GT(tk::test::fractionMatching(img, text, c.text, 0.1), 0.03) << dark;
    // The box: 8 beside the text, 4 above it, at least 24 high, in its translucent colour.
    const tk::Color page = pageSurfaceColorOf(*pinnedTheme(c.brightness)->colorScheme());
    // The box lets the page shine through, so the expected pixel is a blend by its alpha. 0xE6 is
    // 230 of 255, about 0.9: the grey 0x61 (97) over a white page would show as about 112.
    const tk::Color fill = tk::Color::lerp(page, tk::Color::fromARGB32(c.box).withOpacity(1), tk::Color::fromARGB32(c.box).a);
    // Five to the left of the text is still inside the side padding of 8, while ten to the left is
    // already outside the box, so the two samples pin the padding from both sides.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {text.left - 5, text.center().dy}), fill, 0.03)) << dark;
    EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {text.left - 10, text.center().dy}), fill, 0.03)) << dark;
    // The 8 here is 4 above and 4 below, so the text has to be at least 16 high; together with the
    // limit of 18 above this leaves a narrow range. The tiny tolerance takes up rounding.
    EXPECT_GE(text.height() + 8, 24 - 1e-6);
  }
}

TEST(Tooltip, AnEmptyMessageIsTheChildAlone) {
  Tester t({200, 100});
  // Semantics are turned on before the view is shown, so that there is a tree to search
  // afterwards.
  t.binding().enableSemantics(true);
  t.pumpView(inOverlay(tk::mk<Tooltip>("", tk::mk<tk::Text>("x"))));
  t.pump();
  // A null result means that no node in the whole tree carries a tooltip, not even an empty
  // wrapper with some default message.
  EXPECT_EQ(findNode(t.binding().semantics()->root(), [](const tk::SemanticsConfiguration& c) { return !c.tooltip.isEmpty(); }),
            nullptr);
}

// Cut means past the line limit: a one-line text too long for its box gains the tooltip and loses
// it once it fits; a text without a limit that is merely wider than its box (no wrapping) does not.
TEST(TooltipText, GainsATooltipOnlyWhileCutOff) {
  struct Case {
    const char* name;
    std::optional<int> maxLines;
    bool softWrap;
    bool tipWhenNarrow;
  };
  for (const Case& c : {Case{"one line with an ellipsis", 1, true, true}, Case{"no line limit, no wrapping", std::nullopt, false, false}}) {
    SCOPED_TRACE(c.name);
    Tester t({120, 60});
    t.binding().enableSemantics(true);
    // Makes a new text for each call, since the limits are set on the view itself. Both calls give
    // the same kinds of view in the same places, so the second pump updates the first tree and
    // tests a change of width, not a fresh start.
    auto build = [&c](double width) {
      auto text = tk::mk<tk::Text>("a rather long proxy group name");
      text->maxLines = c.maxLines;
      text->softWrap = c.softWrap;
      if (c.maxLines) text->overflow = tk::TextOverflow::ellipsis;
      // No overlay: a new overlay view would keep its first entries.
      return kitPage(tk::mk<tk::SizedBox>(width, -1, tk::mk<TooltipText>(text)));
    };
    // Looks for the full message and not the shortened one, because the tooltip has to tell what
    // the ellipsis hides.
    auto hasTip = [&] {
      return findNode(t.binding().semantics()->root(),
                      [](const tk::SemanticsConfiguration& c) { return c.tooltip == "a rather long proxy group name"; }) != nullptr;
    };
    // Whether the text is cut is known only from its layout, so more frames are pumped before the
    // tooltip is looked for.
    t.pumpView(build(60));
    t.pump();
    t.pump();
    EXPECT_EQ(hasTip(), c.tipWhenNarrow);
    // The window grows first, because a box 560 wide could not have its width inside the old 120.
    t.setSize({600, 60});
    t.pumpView(build(560));
    t.pump();
    t.pump();
    // Holds for both cases: the first must drop the tooltip it had, the second must not gain one.
    EXPECT_FALSE(hasTip());
  }
}

TEST(HoverTooltip, TellsAccessibilityBeforeAnyHover) {
  Tester t({200, 100});
  t.binding().enableSemantics(true);
  t.pumpView(inOverlay(tk::mk<HoverTooltip>("Delay 120 ms", tk::mk<tk::SizedBox>(40, 40, tk::mk<tk::ColoredBox>(tk::colors::blue, nullptr)))));
  t.pump();
  // The message has to be in the semantics tree already, since a screen reader user may never
  // hover.
  EXPECT_NE(findNode(t.binding().semantics()->root(), [](const tk::SemanticsConfiguration& c) { return c.tooltip == "Delay 120 ms"; }),
            nullptr);
  // The real Tooltip is not in the tree until the pointer comes. The same finder must succeed
  // after the hover, which shows that it is created on demand.
  EXPECT_FALSE(t.exists(tk::test::byType<Tooltip>()));
  t.hover({40, 40});
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(tk::test::byType<Tooltip>()));
  EXPECT_TRUE(t.exists(tk::test::byText("Delay 120 ms")));
}

TEST(EmojiText, EmojiStretchesGetTheEmojiFamily) {
  // The flag used below starts with U+1F1FA, so it is the second alternative of the pattern that
  // matches it.
  auto pattern = std::make_shared<const QRegularExpression>(QStringLiteral("(?:\\x{1F1E6}[\\x{1F1E6}-\\x{1F1FF}]|\\x{1F1FA}\\x{1F1F8})"));
  EmojiFont font("Twemoji", pattern, nullptr);
  // Two code points outside the basic plane, so four QChar units. A split that cut inside a
  // surrogate pair would show up as wrong parts below.
  const QString flag = QString::fromUcs4(U"\U0001F1FA\U0001F1F8");
  struct Case {
    const char* name;
    QString text;
    std::vector<QString> parts;
    // Runs parallel to `parts`: entry i tells whether part i must carry its own font family.
    std::vector<bool> emoji;
  };
  const Case cases[] = {
      {"letter flag letter", "a" + flag + "b", {"a", flag, "b"}, {false, true, false}},
      {"flag first", flag + " US", {flag, " US"}, {true, false}},
      {"flag last", "US " + flag, {"US ", flag}, {false, true}},
      {"no emoji", "Japan", {"Japan"}, {false}},
  };
  for (const auto& c : cases) {
    tk::TextSpan span = emojiSpanOf(c.text, std::nullopt, &font);
    // An assert and not an expect, since the loop indexes the children by the expected count. A
    // text without emoji still gives one child here.
    ASSERT_EQ(span.children.size(), c.parts.size()) << c.name;
    for (size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(span.children[i].text, c.parts[i]) << c.name;
      // Only emoji stretches set families; the other parts leave them unset and so take the
      // surrounding font.
      EXPECT_EQ(span.children[i].style.families.has_value(), c.emoji[i]) << c.name;
    }
  }
  // Without a font there is nothing to split for: the text stays on the span itself and no
  // children are made, unlike the "no emoji" case above.
  tk::TextSpan plain = emojiSpanOf("a" + flag, std::nullopt, nullptr);
  EXPECT_EQ(plain.text, "a" + flag);
  EXPECT_TRUE(plain.children.empty());
}

TEST(EmojiText, WidthOfMeasuresBoldWhenThePlatformAsks) {
  double regular = 0, bold = 0;
  for (bool b : {false, true}) {
    Tester t({300, 80});
    tk::MediaQueryData m;
    m.boldText = b;
    // The width is measured inside a builder because the bold setting is read through the context,
    // which has to lie below the MediaQuery.
    t.pumpView(kitPage(tk::mk<tk::MediaQuery>(m, tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      (b ? bold : regular) = EmojiText::widthOf(ctx, "Proxy group", AppTextStyles::of(ctx, AppTextStyle::body));
      // Nothing needs to be drawn; the builder is there only for its context.
      return nullptr;
    }))));
  }
  EXPECT_GT(regular, 0);
  EXPECT_GT(bold, regular);
}

TEST(SelectionMarks, BadgesAndTheCheckInTheirColours) {
  for (bool tonal : {false, true}) {
    Tester t({100, 60});
    auto badge = tk::mk<SelectionBadge>(22, SelectionCheck::glyph());
    badge->tonal = tonal;
    // The badge comes first in the row and the bare check second, so the first GlyphIcon found
    // below is the one inside the badge.
    t.pumpView(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(10), tk::mk<tk::Row>(tk::Views{badge, tk::mk<SelectionCheck>()}))));
    QImage img = t.renderToImage();
    saveToGallery(img, tonal ? "selection_badge_tonal" : "selection_badge");
    const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
    const tk::Rect b = t.globalRect(tk::test::byType<SelectionBadge>());
    EXPECT_DOUBLE_EQ(b.width(), 22);
    auto icons = t.elements(tk::test::byType<GlyphIcon>());
    EXPECT_DOUBLE_EQ(dynamic_cast<tk::RenderBox*>(icons[0]->findRenderObject())->size.width, 16);
    // The disc has a radius of 11. This point is 7 from its centre and so on the disc; the later
    // one at (2.6, 2.6) is 8.4 off on both axes, about 11.9 away, and so just outside.
    const Color disc = tk::test::pixelAt(img, {b.left + 4, b.center().dy});
    const Color page = pageSurfaceColorOf(s);
    // The tonal badge is the primary colour at 14 % over the page, the plain one the full primary
    // colour.
    EXPECT_TRUE(tk::test::colorsClose(disc, tonal ? Color::lerp(page, s.primary.withOpacity(1), 0.14) : s.primary, 0.04)) << tonal;
    // A circle: just past its rim on the diagonal the page shows.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {b.left + 2.6, b.top + 2.6}), page, 0.04)) << tonal;
    const tk::Rect check = t.globalRect(tk::test::byType<SelectionCheck>());
    EXPECT_GT(tk::test::fractionMatching(img, check, s.primary, 0.1), 0.03);
  }
}
