// The badges of traffic rows: corner steps, the label well's text styles by length and size and
// its scale-down, the app well's letter by grapheme, and the live dot (only live connections,
// only with the flag, its size by the badge's), with pictures light and dark.
#include "tests/support/gallery.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/theme/text_style.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/features/connection/wells.h"

#include <gtest/gtest.h>

using namespace ks;
using namespace ks::features;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {
TrackerInfo connection(QString process, QString host, QString ip, bool live) {
  TrackerInfo info;
  info.id = "c1";
  info.metadata.process = std::move(process);
  info.metadata.host = std::move(host);
  info.metadata.destinationIP = std::move(ip);
  // An unset closedAt is what makes a connection live, so only the closed case gets a time, and
  // the tests never look at its value.
  if (!live) info.closedAt = QDateTime::currentDateTimeUtc();
  return info;
}

// Top-left alignment and a padding of 10 put the badge's corner at (10, 10). The live dot's
// expected edges and the pixel strip in Pictures are written in those coordinates, so a change to
// the padding has to be carried into both.
tk::ViewPtr framed(tk::ViewPtr v, tessel::Brightness b = tessel::Brightness::light) {
  return wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::Padding>(tk::EdgeInsets::all(10), v)), b);
}
}  // namespace

TEST(Wells, CornerStepIsTheLargestStepNotAboveAThird) {
  // A third of the size is rounded down to a step, not to the nearest one: 90 gives 30 and lands
  // on 28, and 11 gives less than 4 and lands on 0. The steps aren't simply multiples of 4, since
  // 40 gives 13.3 and still lands on 8, not 12. At 12, 24, 48, 72 and 84 the third is itself a
  // step, which pins the comparison as inclusive.
  const std::pair<double, double> cases[] = {{40, 8}, {24, 8}, {12, 4}, {90, 28}, {11, 0}, {48, 16}, {84, 28}, {72, 24}};
  for (auto [size, step] : cases) EXPECT_DOUBLE_EQ(wellCornerStep(size), step) << size;
}

TEST(Wells, LabelStyleFollowsLengthAndSize) {
  using tessel::AppTextStyle;
  struct Case {
    const char* label;
    double size;
    AppTextStyle role;
  };
  // Length and size both count: at 48 the four letters of POST get callout while OPTIONS gets
  // footnote, and GET moves from subheadline to title3 between 40 and 44.
  const Case cases[] = {{"GET", 40, AppTextStyle::subheadline}, {"GET", 44, AppTextStyle::title3},
                        {"POST", 32, AppTextStyle::caption1},   {"POST", 48, AppTextStyle::callout},
                        {"OPTIONS", 32, AppTextStyle::caption2}, {"OPTIONS", 48, AppTextStyle::footnote}};
  for (const Case& c : cases) {
    // styleOf needs a BuildContext, so a Builder calls it during the pump and passes the result
    // out through this variable. It stays empty if the builder never runs, and the ASSERT after
    // the pump catches that before the style is dereferenced.
    std::optional<tk::TextStyle> style;
    Tester t({200, 200});
    t.pumpView(framed(tk::mk<tk::Builder>([&](tk::BuildContext& ctx) -> tk::ViewPtr {
      style = LabelWell(c.label, c.size).styleOf(ctx);
      return tk::mk<tk::SizedBox>(1, 1);
    })));
    ASSERT_TRUE(style);
    EXPECT_DOUBLE_EQ(style->fontSize.value_or(0), tessel::AppTextStyles::metricsOf(c.role).size) << c.label << " " << c.size;
    ASSERT_TRUE(style->families && !style->families->isEmpty());
    EXPECT_TRUE(style->families->front().contains("JetBrains")) << c.label;
    // A missing weight counts as the regular 400 and fails, so the style has to set a heavier one
    // itself.
    EXPECT_GT(style->fontWeight.value_or(400), 400);
  }
}

TEST(Wells, ALabelTooLongForItsWellIsScaledDownNotCut) {
  Tester t({200, 200});
  t.pumpView(framed(tk::mk<LabelWell>("OPTIONS", 24)));
  const tk::Rect well = t.globalRect(byType<InsetWell>());
  const tk::Rect text = t.globalRect(byText("OPTIONS"));
  EXPECT_DOUBLE_EQ(well.width(), 24);
  // The text keeps its full laid-out width, painted scaled inside the well's padding.
  auto* paragraph = dynamic_cast<tk::RenderParagraph*>(t.renderBox(byText("OPTIONS")));
  ASSERT_NE(paragraph, nullptr);
  // This and the text check below rule out a label that fits only because it was cut or given an
  // ellipsis.
  EXPECT_FALSE(paragraph->painter().didExceedMaxLines());
  EXPECT_EQ(paragraph->painter().displayedText(), "OPTIONS");
  // At 24 the corner step is 8, which leaves the text at most 16 of on-screen width; the 0.01
  // absorbs rounding in the scale.
  EXPECT_LE(text.width(), 24 - wellCornerStep(24) + 0.01);
  EXPECT_GE(text.left, well.left);
}

TEST(Wells, TheAppLetterIsTheFirstCharacterOfProcessHostOrAddress) {
  struct Case {
    TrackerInfo info;
    QString letter;
  };
  // Process wins over host and host over address, an empty one falls through to the next, and all
  // three empty give an empty letter. The last two process names need whole graphemes: a four-byte
  // UTF-8 character fills two QChars, and the combining mark has to stay with its upper-cased E.
  // Their literals are split because the a or d that follows would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {connection("chrome.exe", "example.com", "1.2.3.4", true), "C"},
      {connection("", "example.com", "1.2.3.4", true), "E"},
      {connection("", "", "93.184.216.34", true), "9"},
      {connection(QString::fromUtf8("\xF0\x9F\x98\x80" "app"), "", "", true), QString::fromUtf8("\xF0\x9F\x98\x80")},
      {connection(QString::fromUtf8("e\xCC\x81" "dit"), "", "", true), QString::fromUtf8("E\xCC\x81")},
      {connection("", "", "", true), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackerAppWell::letterOf(c.info), c.letter) << c.info.metadata.process.toStdString();
}

TEST(Wells, TheLiveDotShowsOnlyForLiveConnectionsWithTheFlag) {
  struct Case {
    const char* what;
    bool live, flag;
    double size;
    std::optional<double> dotBox;  // disc + ring on both sides
  };
  // A box of 14 is a disc of 10 with a ring of 2 on both sides, and 8 is a disc of 6 with a ring
  // of 1. The 23.5 case shows that the raw size picks the small dot, as rounding first would give
  // 24 and the larger one.
  const Case cases[] = {
      {"closed", false, true, 40, std::nullopt},
      {"live, flag off", true, false, 24, std::nullopt},
      {"live at 40", true, true, 40, 14},
      {"live at 24 is not small", true, true, 24, 14},
      {"live at 23.5 is small", true, true, 23.5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tester t({200, 200});
    t.pumpView(framed(tk::mk<TrackerAppWell>(connection("", "example.com", "", c.live), c.size, c.flag)));
    t.dumpSemanticsTree();  // builds the semantics tree
    const tk::SemanticsNode* dot = t.binding().semantics()->findByLabel("Active");
    ASSERT_EQ(dot != nullptr, c.dotBox.has_value()) << t.dumpSemanticsTree().toStdString();
    // The ASSERT above has already matched presence to the case, so a null here is an expected
    // absence with nothing to measure.
    if (!dot) continue;
    EXPECT_DOUBLE_EQ(dot->rect.width(), *c.dotBox);
    // The disc's end and bottom edges sit 1 or 2 beyond the badge (10 + size), the ring beyond that.
    const double ring = *c.dotBox == 14 ? 2 : 1;
    // The dot is placed against the rounded size centred on the badge. For 23.5 that is 24, an
    // overhang of 0.25, so the right edge is 10 + 23.5 + 0.25 + 1 + 1 = 35.75; for 40 there is no
    // overhang and it is 10 + 40 + 2 + 2 = 54.
    const double r = std::round(c.size);
    EXPECT_NEAR(dot->rect.right, 10 + c.size - ((c.size - r) / 2 - ring) + ring, 1e-9);
    EXPECT_NEAR(dot->rect.bottom, 10 + c.size - ((c.size - r) / 2 - ring) + ring, 1e-9);
  }
}

TEST(Wells, Pictures) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Tester t({360, 80});
    // The badges and gaps add up to 332, and with the padding 352, so the row just fits the
    // window's 360. The app wells leave out the flag, yet a dot is expected below, so this also
    // relies on the flag being on by default.
    auto row = tk::mk<tk::Row>(tk::Views{
        tk::mk<TrackerAppWell>(connection("chrome.exe", "", "", true), 40), tk::mk<tk::SizedBox>(10, 1),
        tk::mk<TrackerAppWell>(connection("", "example.com", "", false), 40), tk::mk<tk::SizedBox>(10, 1),
        tk::mk<TrackerAppWell>(connection("", "example.com", "", true), 24), tk::mk<tk::SizedBox>(10, 1),
        tk::mk<LabelWell>("GET", 40), tk::mk<tk::SizedBox>(10, 1), tk::mk<LabelWell>("POST", 40), tk::mk<tk::SizedBox>(10, 1),
        tk::mk<LabelWell>("OPTIONS", 40), tk::mk<tk::SizedBox>(10, 1), tk::mk<LabelWell>("AAAA", 48)});
    row->mainAxisSize = tk::MainAxisSize::min;
    t.pumpView(framed(row, b));
    QImage img = t.renderToImage();
    img.save(QString((kstest::galleryFolder("inspector-rows") + "/wells_%1.png")).arg(b == tessel::Brightness::light ? "light" : "dark"));
    const auto& scheme = *wt::pinnedTheme(b)->colorScheme();
    // The first well's middle band is the inset fill; the live dot is the success colour.
    const tessel::Color inset = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::inset, scheme);
    // The strip runs from x 14 to 18, close to the left side of a well that starts at 10. A tenth
    // of its pixels may differ from the fill.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(14, 20, 4, 30), inset, 0.05), 0.9);
    t.dumpSemanticsTree();  // builds the semantics tree
    const tk::SemanticsNode* dot = t.binding().semantics()->findByLabel("Active");
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, dot->rect.center()), tessel::ColorSchemeExtension::success(scheme), 0.08));
  }
}
