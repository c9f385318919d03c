// The app's glyphs, delay colours, shortcuts and emoji pattern.
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/wrap.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/disclosure_indicator.h"
#include "verdane/widgets/glyphs.h"

#include <gtest/gtest.h>
#include <set>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::Tester;

namespace {

// Glyphs are checked here as data, through the polylines this helper reaches, and as ink counted
// in rendered pictures; the last tests call small helpers directly. A missing index makes at()
// throw, and a shape of another kind makes the reference cast throw, so a wrong glyph fails its
// test instead of being misread. The returned reference belongs to the glyph, so callers keep the
// glyph in a local while they use it.
const tessel::GlyphPolyline& polyline(const tessel::GlyphPtr& g, size_t i) {
  return dynamic_cast<const tessel::GlyphPolyline&>(*g->shapes.at(i));
}

}  // namespace

TEST(AppGlyphs, PlayPauseMorphsFromATriangleToUprightBars) {
  auto play = AppGlyphs::playPause(0);
  ASSERT_EQ(play->shapes.size(), 1u);
  EXPECT_EQ(polyline(play, 0).vertices.size(), 3u);
  EXPECT_TRUE(polyline(play, 0).closed);

  auto pause = AppGlyphs::playPause(1);
  ASSERT_EQ(pause->shapes.size(), 2u);
  // A quarter turn stands the bars upright: (5.9, 6.9) goes to (17.1, 5.9).
  const auto& upper = polyline(pause, 0).vertices;
  // Traced about the centre (12, 12): the offset (-6.1, -5.1) turns to (5.1, -6.1), which lands on
  // (17.1, 5.9).
  EXPECT_NEAR(upper[0].x, 17.1, 1e-9);
  EXPECT_NEAR(upper[0].y, 5.9, 1e-9);
  EXPECT_NEAR(upper[1].x, 17.1, 1e-9);
  EXPECT_NEAR(upper[1].y, 18.1, 1e-9);
  EXPECT_DOUBLE_EQ(upper[0].corner, 1.2);

  // Halfway: halfway between the play and pause points, turned 45 degrees.
  auto half = AppGlyphs::playPause(0.5);
  // The single triangle is the shape at 0; by the halfway point the glyph already consists of two
  // polylines.
  ASSERT_EQ(half->shapes.size(), 2u);
  const auto& v = polyline(half, 1).vertices[3];
  // The midpoint is (7.1, 17.75), or (-4.9, 5.75) from the centre. Turned by 45 degrees and moved
  // back, it comes to about (4.47, 12.60). The blend comes before the turn.
  double x = 8.3 + (5.9 - 8.3) / 2 - 12, y = 18.4 + (17.1 - 18.4) / 2 - 12, a = M_PI / 4;
  EXPECT_NEAR(v.x, 12 + x * std::cos(a) - y * std::sin(a), 1e-9);
  EXPECT_NEAR(v.y, 12 + x * std::sin(a) + y * std::cos(a), 1e-9);
}

TEST(Illustrations, NineteenDistinctGlyphsAndOnlyErrorIsAnError) {
  std::set<const tessel::Glyph*> seen;
  for (int i = 0; i < NullStatusIllustration::count; ++i) {
    auto kind = NullStatusIllustration::Kind(i);
    auto ill = NullStatusIllustration::of(kind);
    // Asking twice for one kind must give the same object, not an equal copy.
    EXPECT_EQ(ill, NullStatusIllustration::of(kind));
    EXPECT_EQ(ill->isError(), kind == NullStatusIllustration::Kind::error) << i;
    ASSERT_FALSE(ill->glyph()->shapes.empty()) << i;
    EXPECT_EQ(ill->glyph()->mirrored, kind == NullStatusIllustration::Kind::rules) << i;
    // Glyphs are told apart by address, so two kinds sharing one glyph object would make the set
    // smaller than count. Two separate glyphs with the same drawing would still count as two.
    seen.insert(ill->glyph().get());
  }
  EXPECT_EQ(seen.size(), size_t(NullStatusIllustration::count));
}

TEST(Illustrations, TheCodeBracketsAndTheirSlashAreAllLines) {
  const auto glyph = NullStatusIllustration::of(NullStatusIllustration::Kind::scripts)->glyph();
  ASSERT_EQ(glyph->shapes.size(), 3u);
  for (const auto& shape : glyph->shapes) EXPECT_EQ(shape->role, tessel::GlyphRole::line);
}

TEST(Illustrations, GlyphsDrawInsideTheirBoxesInBothThemes) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    auto theme = wt::pinnedTheme(b);
    tk::Views icons;
    for (int i = 0; i < NullStatusIllustration::count; ++i) {
      auto icon = tk::mk<tessel::GlyphIcon>(NullStatusIllustration::of(NullStatusIllustration::Kind(i))->glyph());
      icon->size = 48;
      icon->color = theme->colorScheme()->onSurface;
      // 48 plus 6 on each side makes a 60-wide cell, so the 600-wide page holds ten in a row. The
      // cell arithmetic below depends on these sizes.
      icons.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::all(6), icon));
    }
    // The play and pause stages come after the illustrations, so that an illustration's index is
    // also its cell number. They appear in the picture, but the ink loop below does not check
    // them.
    for (double p : {0.0, 0.5, 1.0}) {
      auto icon = tk::mk<tessel::GlyphIcon>(AppGlyphs::playPause(p));
      icon->size = 48;
      icon->color = theme->colorScheme()->primary;
      icons.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::all(6), icon));
    }
    auto wrap = tk::mk<tk::Wrap>(icons);
    Tester t({600, 240});
    t.pumpView(wt::onPage(wrap, theme, theme->colorScheme()->surface));
    QImage img = t.renderToImage();
    wt::saveToGallery(img, QString("app_glyphs_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));
    // Each cell holds ink of the glyph's colour; the gaps between cells stay the page.
    for (int i = 0; i < NullStatusIllustration::count; ++i) {
      // Index 13, for example, is column 3 of row 1, so its glyph box starts at (186, 66), past
      // the padding.
      int col = i % 10, row = i / 10;
      tk::Rect cell = tk::Rect::fromLTWH(col * 60 + 6, row * 60 + 6, 48, 48);
      EXPECT_GT(tk::test::fractionMatching(img, cell, theme->colorScheme()->onSurface, 0.2), 0.02) << i;
    }
    // (2, 2) lies in the first cell's padding, where no glyph may draw.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {2, 2}), theme->colorScheme()->surface));
  }
}

// A 48 x 48 box with the chevron in its middle: ink only around the centre, its apex on the
// trailing side and the open side between its arms clear, in the ambient icon colour.
TEST(DisclosureIndicator, CentredChevronInAFixedBox) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    auto theme = wt::pinnedTheme(b);
    // A theme that gives its icons no colour is expected to lead to black ink.
    const tk::Color ink = theme->iconTheme().color.value_or(tk::colors::black);
    auto row = tk::mk<tk::Row>(tk::Views{tk::mk<DisclosureIndicator>()});
    // The row shrinks to its child and aligns it at the start, so the indicator sits at the page's
    // origin and the pixel rectangles below can be read as positions within its box.
    row->mainAxisSize = tk::MainAxisSize::min;
    row->crossAxisAlignment = tk::CrossAxisAlignment::start;
    Tester t({120, 80});
    t.pumpView(wt::onPage(row, theme, theme->colorScheme()->surface));
    EXPECT_EQ(t.renderBox(tk::test::byType<DisclosureIndicator>())->size, (tk::Size{48, 48}));
    QImage img = t.renderToImage();
    wt::saveToGallery(img, QString("disclosure_indicator_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));
    // The glyph's 24-unit box sits 12 in from every side: the margins stay the page.
    for (tk::Rect margin : {tk::Rect::fromLTWH(0, 0, 48, 10), tk::Rect::fromLTWH(0, 38, 48, 10),
                            tk::Rect::fromLTWH(0, 0, 17, 48), tk::Rect::fromLTWH(31, 0, 17, 48)})
      EXPECT_EQ(tk::test::fractionMatching(img, margin, ink, 0.3), 0.0) << int(b);
    // These four patches fix the direction around the centre (24, 24): ink at the apex to its
    // right and at both arm ends to its left, none between the arms. A chevron pointing left would
    // put its apex near the last patch and fail.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(25, 21, 4, 6), ink, 0.3), 0.2) << int(b);  // apex
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(19, 16, 4, 4), ink, 0.3), 0.1) << int(b);  // upper end
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(19, 28, 4, 4), ink, 0.3), 0.1) << int(b);  // lower end
    EXPECT_EQ(tk::test::fractionMatching(img, tk::Rect::fromLTWH(19, 22, 3, 4), ink, 0.3), 0.0) << int(b);  // open side
  }
}

TEST(SmallHelpers, DelayColoursByThreshold) {
  auto theme = wt::pinnedTheme(tessel::Brightness::light);
  const auto& s = *theme->colorScheme();
  // The cases stand on both sides of each change: a negative delay is an error, 0 to 599 a
  // success, and 600 upwards a warning, with 5000 showing that a much larger delay stays one.
  struct Case {
    int delay;
    tk::Color want;
  } cases[] = {{-1, s.error},
               {0, tessel::ColorSchemeExtension::success(s)},
               {599, tessel::ColorSchemeExtension::success(s)},
               {600, tessel::ColorSchemeExtension::warning(s)},
               {5000, tessel::ColorSchemeExtension::warning(s)}};
  for (const Case& c : cases) EXPECT_EQ(delayColor(s, c.delay), c.want) << c.delay;
}

TEST(SmallHelpers, ControlActivatorNeedsOnlyControl) {
  tk::SingleActivator a = controlSingleActivator(Qt::Key_F);
  EXPECT_EQ(a.key, int(Qt::Key_F));
  EXPECT_TRUE(a.control);
  // The three other modifiers share one check, so a failure tells that one of them is set, not
  // which.
  EXPECT_FALSE(a.shift || a.alt || a.meta);
  EXPECT_TRUE(a.includeRepeats);
}

TEST(SmallHelpers, EmojiPatternFindsWholeSequences) {
  struct Case {
    const char* text;
    // Where a match is expected, this is the full text of the first one, without the words around
    // it.
    const char* match;  // null: no match
  } cases[] = {
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {"1\xEF\xB8\x8F\xE2\x83\xA3", "1\xEF\xB8\x8F\xE2\x83\xA3"},
      {"abc 1 2 #", nullptr},
      {"HK \xF0\x9F\x87\xAD\xF0\x9F\x87\xB0 node", "\xF0\x9F\x87\xAD\xF0\x9F\x87\xB0"},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
  };
  // An invalid pattern matches nothing, which would let the no-match case pass, so validity is
  // settled first and the parser's message is shown on failure.
  ASSERT_TRUE(emojiPattern().isValid()) << emojiPattern().errorString().toStdString();
  for (const Case& c : cases) {
    auto m = emojiPattern().match(QString::fromUtf8(c.text));
    if (!c.match) {
      EXPECT_FALSE(m.hasMatch()) << c.text;
      continue;
    }
    ASSERT_TRUE(m.hasMatch()) << c.text;
    // The whole capture is compared, so a pattern that stopped after the first part of a joined
    // sequence would fail although it had matched.
    EXPECT_EQ(m.captured(0), QString::fromUtf8(c.match));
  }
}
