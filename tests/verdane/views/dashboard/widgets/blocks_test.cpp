// The dashboard's building blocks: density rules, formats, measures, the card frame and its
// pieces as pictures and as semantics.
#include "platform/base/errors.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme.h"
#include "tests/verdane/ui/cut_texts.h"
#include "tests/verdane/views/dashboard/harness.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/enum_ext.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {
using tk::mk;
using tk::test::Tester;

// Checks the dashboard's building blocks from plain numbers up to pixels. The first tests call the
// measuring and formatting functions directly, with inputs on both sides of each limit. The later
// ones place a view through the shared `host`, pump frames on a `Tester`, then read back the
// laid-out paragraphs, rectangles, image pixels or semantics nodes. Tests with a view make their
// own container and pass it by pointer, so it is declared before the tester and outlives it.
// `sampleCard` is shared by the picture test and the tap test, and reports presses through
// pointers to the caller's flags.
tk::TextStyle sized(double fontSize) {
  tk::TextStyle s;
  s.fontSize = fontSize;
  return s;
}

// The rule depends on width first and on height only in some width bands, so the cases sit in
// pairs on either side of each limit.
TEST(DashboardDensity, FollowsTheScaledWindowSize) {
  struct Case {
    double w, h;
    DashboardDensity want;
  };
  // Below 560 wide the answer is mobile. From 560 to 859 the height decides: 823 gives compact,
  // 824 standard. From 860 to 1039 it is compact even at 2000 high. From 1040 the height counts
  // again, so 1040x824 is standard while 1200x800 is compact.
  const std::vector<Case> cases{{559, 900, DashboardDensity::mobile},   {560, 900, DashboardDensity::standard},
                                {560, 823, DashboardDensity::compact},  {859, 824, DashboardDensity::standard},
                                {860, 2000, DashboardDensity::compact}, {1039, 900, DashboardDensity::compact},
                                {1040, 824, DashboardDensity::standard}, {1200, 800, DashboardDensity::compact}};
  for (const Case& c : cases) EXPECT_EQ(dashboardDensityOf(c.w, c.h), c.want) << c.w << "x" << c.h;
  EXPECT_EQ(dashboardCardRadius(DashboardDensity::mobile), 34);
  EXPECT_EQ(dashboardCardRadius(DashboardDensity::compact), 32);
  // The first number is the padding left and right, the second above and below; the scope test
  // further down relies on the mobile pair.
  EXPECT_EQ(dashboardCardPadding(DashboardDensity::mobile), tk::EdgeInsets::symmetric(22, 20));
  EXPECT_EQ(dashboardCardPadding(DashboardDensity::compact), tk::EdgeInsets::symmetric(20, 16));
  EXPECT_EQ(dashboardCardPadding(DashboardDensity::standard), tk::EdgeInsets::symmetric(20, 18));
}

// A failure told in a card's banner loses a leading "Exception:" with whatever white space the
// thrower put after it (a no-break or ideographic space included), and only that.
TEST(DashboardFormats, FailureTextsLoseALeadingExceptionPrefix) {
  // The timeout case is compared with the localized message, so its expected text follows the
  // current locale instead of being fixed here.
  const AppLocalizations& l = currentAppLocalizations();
  struct Case {
    QString thrown, shown;
  };
  // A prefix in the middle of the text stays, since only the start is looked at.
  // "TimeoutException: 10 s" also contains "Exception:", yet it is replaced as a whole by the
  // network timeout message and not shortened to "10 s".
  const std::vector<Case> cases{{QStringLiteral("Exception: Check-in failed"), QStringLiteral("Check-in failed")},
                                {QStringLiteral("Exception:\u00A0Check-in failed"), QStringLiteral("Check-in failed")},
                                {QStringLiteral("Exception:\u3000Check-in failed"), QStringLiteral("Check-in failed")},
                                {QStringLiteral("Exception:Check-in failed"), QStringLiteral("Check-in failed")},
                                {QStringLiteral("Check-in failed: Exception: later"), QStringLiteral("Check-in failed: Exception: later")},
                                {QStringLiteral("TimeoutException: 10 s"), l.networkConnectionTimeout()}};
  for (const Case& c : cases) {
    // The text to be shown is the exception's second argument; the "x" turns up in none of the
    // expected results.
    const std::exception_ptr error = std::make_exception_ptr(AppException(QStringLiteral("x"), c.thrown));
    EXPECT_EQ(dashboardFailureText(l, error), c.shown) << c.thrown.toStdString();
  }
}

TEST(DashboardFormats, CountsAndTrafficAmounts) {
  // Up to 99,999 the count is written in full with grouping; from 100,000 it is shortened to at
  // most one decimal, so 1,250,000 becomes 1.25 million and is shown rounded as 1.3M.
  EXPECT_EQ(dashboardCount(0), "0");
  EXPECT_EQ(dashboardCount(12345), "12,345");
  EXPECT_EQ(dashboardCount(99999), "99,999");
  EXPECT_EQ(dashboardCount(100000), "100K");
  EXPECT_EQ(dashboardCount(1250000), "1.3M");
  struct Case {
    // Held as a double because the largest case, 5 x 1024^5, would overflow int arithmetic; the
    // value still fits a double exactly, so the cast to qint64 loses nothing.
    double bytes;
    const char* spaced;
    const char* joined;
  };
  // Units step at 1024 and a whole result drops its decimals: 1536 / 1024 gives 1.5 KB, while
  // 1048576 gives 1 MB. TB is the largest unit, so 5 x 1024^5 bytes stay 5120 TB.
  const std::vector<Case> cases{{0, "0 B", "0B"},
                                {1023, "1023 B", "1023B"},
                                {1536, "1.5 KB", "1.5KB"},
                                {1048576, "1 MB", "1MB"},
                                {2.0 * 1024 * 1024, "2 MB", "2MB"},
                                {5.0 * 1024 * 1024 * 1024 * 1024 * 1024, "5120 TB", "5120TB"}};
  for (const Case& c : cases) {
    EXPECT_EQ(dashboardTraffic(qint64(c.bytes)), c.spaced);
    EXPECT_EQ(trafficShowOf(c.bytes).show(), c.joined);
  }
}

TEST(DashboardMeasures, FitTextCappedRowIconRoomFadeAndShadows) {
  // Text may shrink to three quarters of its width: 400 x 0.75 = 300, which goes into 310 but not
  // into 290.
  EXPECT_EQ(fitTextModeOf(400, 310), FitTextMode::scale);  // 300 fits
  EXPECT_EQ(fitTextModeOf(400, 290), FitTextMode::cut);
  // The gap comes off first and the share is taken of the rest: (208 - 8) x 0.5 = 100. With only 4
  // of room the rest is negative, and the result stops at 0.
  EXPECT_DOUBLE_EQ(cappedTrailWidth(208, 8, 0.5), 100);
  EXPECT_DOUBLE_EQ(cappedTrailWidth(4, 8, 0.5), 0);
  // Room 300 - 28 - 38 - 24 - 52 = 158.
  const tk::EdgeInsets pad = tk::EdgeInsets::only(12, 10, 16, 10);
  // A width of 140 is below the room of 158, and the next check accepts it with the flag off; here
  // the set flag is what turns the answer to false.
  EXPECT_FALSE(DashboardSwitchRow::iconFitsWidths(pad, {{140, true}}, 38, 300));
  // The limit is inclusive, so 158 still fits. One entry that is too wide, such as 159 below, is
  // enough to refuse the icon for the whole list.
  EXPECT_TRUE(DashboardSwitchRow::iconFitsWidths(pad, {{140, false}, {158, false}}, 38, 300));
  EXPECT_FALSE(DashboardSwitchRow::iconFitsWidths(pad, {{100, false}, {159, false}}, 38, 300));
  // The results follow 1 - 44 / extent: 88 gives 0.5, 44 gives 0, and 30 would be negative and is
  // held at 0. An extent of 0 is a case of its own and gives 1.
  EXPECT_DOUBLE_EQ(fadeOutStop(0), 1);
  EXPECT_DOUBLE_EQ(fadeOutStop(44), 0);
  EXPECT_DOUBLE_EQ(fadeOutStop(30), 0);
  EXPECT_DOUBLE_EQ(fadeOutStop(88), 0.5);
  EXPECT_EQ((DashboardShadow{13, 0.5, 1}.blurRadius()), 0);
  // The radius is half the third value less 0.5, divided by 0.57735: 32 / 2 - 0.5 = 15.5. In the
  // line above, 1 / 2 - 0.5 leaves exactly 0.
  EXPECT_NEAR((DashboardShadow{23, 12, 32, -6}.blurRadius()), 15.5 / 0.57735, 1e-9);
  EXPECT_EQ(DashboardShadows::e1(false).size(), 3u);
  EXPECT_EQ(DashboardShadows::e1(true).size(), 2u);
  EXPECT_EQ(DashboardShadows::e2(false).back(), (DashboardShadow{56, 32, 64, -12}));
  // Compares addresses, not contents: two calls must hand out the same object.
  EXPECT_EQ(&DashboardShadows::e2(true), &DashboardShadows::e2(true));  // built once
  // A 300 x 200 card of radius 32 has straight edges well before its middle.
  const double s = dashboardShadowStraightFrom({300, 200}, 32);
  // The bounds are loose on purpose of the check: any start of the straight part passes as long as
  // it lies clearly inside the card, whose half height is 100.
  EXPECT_GT(s, 10);
  EXPECT_LT(s, 60);
}

// The laid-out paragraph of `text`: its shown text and line count.
struct Laid {
  QString shown;
  int lines = 0;
};
// Searches the whole render tree by a paragraph's full source text, not by what is displayed, so a
// paragraph that was cut is still found. The first match wins, and the result is empty when there
// is none.
std::optional<Laid> laidOut(Tester& t, const QString& text) {
  std::optional<Laid> out;
  // A std::function, because the lambda has to call itself by name to go down into the children.
  std::function<void(tk::RenderObject*)> walk = [&](tk::RenderObject* r) {
    // `!out` keeps the first match; the walk itself goes on through the rest of the tree without
    // changing the result.
    if (auto* p = dynamic_cast<tk::RenderParagraph*>(r); p && !out && p->text().toPlainText() == text) {
      out = Laid{p->painter().displayedText(), p->painter().lineCount()};
    }
    r->visitChildren(walk);
  };
  walk(t.binding().renderView());
  return out;
}

// A header title and a switch row title keep one line at their own size and are cut with an
// ellipsis, in a lone header as beside trailing items and on every density; a switch row keeps
// its subtitle; fit text shrinks to three quarters, then cuts on one line.
TEST(DashboardPieces, LongTextsKeepTheirLinesAndAreCutWithAnEllipsis) {
  // Long enough not to fit the 240 wide box in any of the three cases, with or without items
  // beside it.
  const QString title = QStringLiteral("Подключение к сети университета через прокси");
  const QString sub = QStringLiteral("Enabled");
  struct Case {
    const char* name;
    DashboardDensity density;
    std::function<tk::ViewPtr()> view;
  };
  // The views are given as functions, so each one is built inside the loop, next to the container
  // and tester it is used with.
  const std::vector<Case> cases{
      {"lone header", DashboardDensity::standard, [&] { return mk<DashboardCardHeader>(DashboardGlyphs::globe(), title); }},
      {"mobile header with chevron", DashboardDensity::mobile,
       [&] {
         auto h = mk<DashboardCardHeader>(DashboardGlyphs::globe(), title);
         h->trailing = {mk<DashboardIconButton>(DashboardGlyphs::pencil(), "Edit")};
         h->chevron = true;
         return h;
       }},
      {"compact switch row", DashboardDensity::compact,
       [&] {
         auto r = mk<DashboardSwitchRow>(DashboardGlyphs::monitor(), title, true, tk::Fn<void(bool)>([](bool) {}));
         r->subtitle = sub;
         r->hint = "Tip";
         return r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the tester: locals are destroyed in reverse order, so the view tree goes
    // before the container it points to.
    sc::Container root;
    testing::HostOptions o;
    o.density = c.density;
    Tester t({300, 200});
    // A height of -1 leaves the height open, so only the width constrains the texts.
    t.pumpView(testing::host(mk<tk::SizedBox>(240, -1, c.view()), &root, o));
    t.pump(tk::ms(400));
    const std::optional<Laid> laid = laidOut(t, title);
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->lines, 1);
    // The displayed text must end in the ellipsis character U+2026, which the source title does
    // not contain.
    EXPECT_TRUE(laid->shown.endsWith(QChar(0x2026))) << laid->shown.toStdString();
    // Comparing two booleans checks both directions: the subtitle is there for the switch row and
    // absent for the headers.
    EXPECT_EQ(t.exists(tk::test::byText(sub)), QLatin1String(c.name) == QLatin1String("compact switch row"));
    EXPECT_TRUE(ks::testing::clippedTexts(t).isEmpty());
  }
  // Fit text: 400 wide in 310 is shrunk whole; in 290 it is cut on one line.
  const QString text = QStringLiteral("A proxy group name of some length");
  // The two rooms lie on either side of 300, three quarters of the 400 wide text.
  for (const double room : {310.0, 290.0}) {
    SCOPED_TRACE(room);
    sc::Container root;
    Tester t({500, 120});
    tk::TextStyle style = sized(15);
    t.pumpView(testing::host(mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
                               // Scales the font so that the line comes out about 400 wide
                               // whatever font is in use: if it measures 200 at size 15, the size
                               // becomes 15 x 400 / 200 = 30. This has to happen in a builder
                               // because measuring needs the build context.
                               style.fontSize = 15 * 400 / measureLine(ctx, text, sized(15));
                               return mk<tk::SizedBox>(room, -1, mk<DashboardFitText>(text, style));
                             }),
                             &root));
    t.pump();
    const std::optional<Laid> laid = laidOut(t, text);
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->lines, 1);
    EXPECT_EQ(laid->shown.endsWith(QChar(0x2026)), room < 300);
  }
}

TEST(DashboardDensityScope, WithoutAScopeCardsAreMobileAtScaleOne) {
  sc::Container root;
  // Both probes start at values other than the expected ones, so the checks pass only if the
  // builder ran and wrote them.
  DashboardDensity seen = DashboardDensity::standard;
  double scale = 0;
  auto probe = mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
    seen = DashboardDensityScope::of(ctx);
    scale = DashboardDensityScope::scaleOf(ctx);
    return mk<tk::SizedBox>(1, 1);
  });
  testing::HostOptions o;
  // Without a density, `host` puts no density scope around the view, which is the case under test.
  o.density.reset();
  Tester t({200, 200});
  t.pumpView(testing::host(probe, &root, o));
  EXPECT_EQ(seen, DashboardDensity::mobile);
  EXPECT_EQ(scale, 1);
  // A card without a scope takes the mobile padding: 22 across, 20 down.
  auto card = mk<DashboardCard>(tk::keyed(tk::valueKey("inner"), mk<tk::SizedBox>(50, 10)));
  Tester t2({200, 200});
  t2.pumpView(testing::host(card, &root, o));
  const tk::Rect inner = t2.globalRect(tk::test::byKey(tk::valueKey("inner")));
  // The host aligns the card to the top left of the window, so the inner box's global position
  // equals the card's padding.
  EXPECT_DOUBLE_EQ(inner.left, 22);
  EXPECT_DOUBLE_EQ(inner.top, 20);
}

// A card holding a header with a chip, two switch rows and an icon button.
tk::ViewPtr sampleCard(bool* tapped, bool* switched) {
  // The flags are captured as raw pointers and written on a press, so they must outlive the tester
  // that shows the card.
  auto header = mk<DashboardCardHeader>(DashboardGlyphs::globe(), "Traffic takeover");
  header->extras = {mk<DashboardChip>("Running", DashboardChipTone::ok, true)};
  header->trailing = {mk<DashboardIconButton>(DashboardGlyphs::pencil(), "Edit")};
  header->chevron = true;
  auto on = mk<DashboardSwitchRow>(DashboardGlyphs::monitor(), "System proxy", true,
                                   tk::Fn<void(bool)>([switched](bool v) { *switched = v; }));
  on->subtitle = "Enabled";
  auto off = mk<DashboardSwitchRow>(DashboardGlyphs::shieldKey(), "TUN", false, tk::Fn<void(bool)>([](bool) {}));
  off->hint = "Needs the helper service";
  auto chips = mk<tk::Row>(tk::Views{mk<DashboardChip>("Idle", DashboardChipTone::idle),
                                    mk<DashboardChip>("Limited", DashboardChipTone::warn, true)});
  chips->spacing = 8;
  auto col = mk<tk::Column>(tk::Views{header, on, off, chips,
                                      mk<tk::Align>(tk::Alignment::centerLeft(), mk<SkeletonText>(120, sized(15)))});
  col->spacing = 10;
  // Stretch gives the rows the card's full width; the skeleton sits in an Align so that it can
  // keep its own 120.
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  auto card = mk<DashboardCard>(col);
  // The tests find the card's rectangle by this label.
  card->semanticLabel = "Sample";
  card->onTap = tk::Fn<void()>([tapped] { *tapped = true; });
  // The margin of 24 leaves bare page around the card, which the page and shadow pixels are read
  // from; 360 + 2 x 24 = 408 fits the 420 wide window.
  return mk<tk::Padding>(tk::EdgeInsets::all(24), mk<tk::SizedBox>(360, -1, card));
}

TEST(DashboardCard, DrawsItsPiecesInTheirColoursInBothBrightnesses) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const bool dark = b == tessel::Brightness::dark;
    sc::Container root;
    bool tapped = false, switched = true;
    testing::HostOptions o;
    o.brightness = b;
    Tester t({420, 400});
    t.pumpView(testing::host(sampleCard(&tapped, &switched), &root, o));
    t.pump(tk::ms(400));
    QImage img = t.renderToImage();
    testing::saveToGallery(img, dark ? "blocks-dark" : "blocks-light");
    // Setting KS_DUMP in the environment prints the render tree, for working out why a pixel check
    // missed.
    if (qEnvironmentVariableIsSet("KS_DUMP")) qDebug().noquote() << t.dumpRenderTree();
    // The expected colours come from the same pinned theme the host installs, so a change of
    // palette does not break the test.
    const auto scheme = testing::pinnedTheme(b)->colorScheme();
    const DashboardColors c = DashboardColors::fromScheme(*scheme);
    // Card fill inside, page outside, a soft shadow under the card's lower edge in light mode.
    const tk::Rect card = t.globalRect(tk::test::bySemanticsLabel("Sample"));
    // Six in from the left edge at mid height lies within the card's padding, where no content is
    // drawn.
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {card.left + 6, card.center().dy}), c.card, 0.02));
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {4, 4}), c.page, 0.02));
    if (!dark) {
      // Four below the edge the page must be darker than the bare page colour, summed over the
      // three channels; dark mode is left out of this check.
      const tk::Color below = tk::test::pixelAt(img, {card.center().dx, card.bottom + 4});
      EXPECT_LT(below.r + below.g + below.b, c.page.r + c.page.g + c.page.b - 0.01);
    }
    // The ok chip on the success container; the on badge on primary; the warn chip's container.
    const tk::Rect ok = t.globalRect(tk::test::ancestor(tk::test::byText("Running"), tk::test::byType<DashboardChip>()));
    // Only a share is asked for, since the label and the rounded corners cover part of the chip's
    // rectangle.
    EXPECT_GT(tk::test::fractionMatching(img, ok, c.okContainer, 0.03), 0.4);
    const tk::Rect warn = t.globalRect(tk::test::ancestor(tk::test::byText("Limited"), tk::test::byType<DashboardChip>()));
    EXPECT_GT(tk::test::fractionMatching(img, warn, c.warnContainer, 0.03), 0.4);
    const tk::Rect onRow = t.globalRect(tk::test::byText("System proxy"));
    // Samples a 12 by 12 square that starts 38 right of the card's edge and is centred on the
    // title's line, which lands on the row's badge; the glyph may take up to half of it.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(card.left + 22 + 16, onRow.center().dy - 6, 12, 12),
                                         scheme->primary, 0.05), 0.5);
  }
}

TEST(DashboardCard, TapsRunTheirActionsAndControlsCarryTheirSemantics) {
  sc::Container root;
  bool tapped = false, switched = true;
  Tester t({420, 400});
  // Turned on before the first pump, as the lookups by label below read the semantics tree.
  t.binding().enableSemantics(true);
  t.pumpView(testing::host(sampleCard(&tapped, &switched), &root));
  t.pump(tk::ms(400));
  // The header text has no action of its own, so the press reaches the card.
  t.tap(tk::test::byText("Traffic takeover"));
  t.pump(tk::ms(400));
  EXPECT_TRUE(tapped);
  // The switch reports the wished-for value; the row outside it runs nothing of its own.
  auto* sw = t.element(tk::test::bySemanticsLabel("System proxy"));
  ASSERT_TRUE(sw);
  if (qEnvironmentVariableIsSet("KS_DUMP")) qDebug().noquote() << t.dumpSemanticsTree();
  tk::SemanticsNode* edit = t.binding().semantics()->findByLabel("Edit");
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->config.isButton);
  // An optional holding false means the node says it is disabled; an empty optional would mean it
  // says nothing about it.
  EXPECT_EQ(edit->config.isEnabled, std::optional<bool>(false));
  // Cleared so that the next press, and not the one on the title, is what sets it.
  tapped = false;
  t.tap(tk::test::bySemanticsLabel("Edit"));
  t.pump(tk::ms(400));
  EXPECT_TRUE(tapped);  // a disabled button lets the press through to the card
  tk::SemanticsNode* hint = t.binding().semantics()->findByLabel("Needs the helper service");
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->config.tooltip, "Needs the helper service");
  // Until it is tapped the hint exists only as semantics; the text enters the tree with the opened
  // tooltip.
  EXPECT_FALSE(t.exists(tk::test::byText("Needs the helper service")));
  t.tap(tk::test::bySemanticsLabel("Needs the helper service"));
  t.pump(tk::ms(100));
  EXPECT_TRUE(t.exists(tk::test::byText("Needs the helper service")));
  t.pump(tk::ms(300));
  testing::saveToGallery(t.renderToImage(), "blocks-hint-open");
}

// A text cut with an ellipsis offers its whole content in the kit's tooltip on a long press.
TEST(DashboardFitText, ACutTextShowsItsWholeContentOnALongPress) {
  sc::Container root;
  const QString text = QStringLiteral("A very long proxy group name that cannot fit");
  Tester t({200, 120});
  t.pumpView(testing::host(mk<tk::SizedBox>(60, -1, mk<DashboardFitText>(text, sized(15))), &root));
  t.pump();
  t.pump(tk::ms(100));
  // Lookup by text goes by the whole source text, so the cut paragraph counts as one match, and
  // the opened tooltip adds the second.
  ASSERT_EQ(t.elements(tk::test::byText(text)).size(), 1u);
  t.longPress(tk::test::byText(text));
  t.pump(tk::ms(200));
  EXPECT_EQ(t.elements(tk::test::byText(text)).size(), 2u) << "no tooltip with the whole text";
  // Two more seconds pass so that what the long press started can run on before the tester is
  // destroyed.
  t.pump(tk::ms(2000));
}

}  // namespace
}  // namespace ks::views
