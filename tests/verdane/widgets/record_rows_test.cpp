// The inspector's row views: selection confined to the rows whose flag changed, detail rows that
// copy only when they have a copy text, the stacked value's three lines, the minute header's
// line, label colours by tone, and their pictures light and dark, with and without glass.
#include "tests/support/gallery.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/surfaces/liquid_glass_host.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/models/app/colors/record_colors.h"
#include "verdane/widgets/record_rows.h"

#include <gtest/gtest.h>

using namespace ks::widgets;
namespace wt = ks::widgets::testing;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

namespace {

// Puts a view at the top left of an app page, 380 wide with the height left open, so tests can
// state positions as plain numbers: in a 380 box, a 150 wide part against the right edge has its
// left at 230. With `glass` the whole page, not just the view, goes inside the glass host and its
// scope.
tk::ViewPtr framed(tk::ViewPtr v, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
  tk::ViewPtr page = wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(380, -1, v)), b);
  if (glass) page = tk::mk<tessel::LiquidGlassScope>(true, tessel::LiquidGlassQuality::ultra, tk::mk<tessel::LiquidGlassHost>(true, page));
  return page;
}

// Builds names such as record_rows_dark_glass, one for each combination of brightness and glass,
// so that no picture of a test overwrites another.
QString shotName(const char* what, tessel::Brightness b, bool glass) {
  return QString("%1_%2_%3").arg(what, b == tessel::Brightness::light ? "light" : "dark", glass ? "glass" : "plain");
}

// Takes the name without its extension; QImage picks the PNG format from the suffix added here.
void save(const QImage& img, const QString& name) { img.save((kstest::galleryFolder("inspector-rows") + "/") + name + ".png"); }

// Installs a fake clipboard for the length of one test and takes it out again afterwards, so that
// later tests don't write into it. The fixture keeps its own pointer to the fake, through which a
// test reads what was copied.
struct ClipboardFixture : ::testing::Test {
  std::shared_ptr<tk::FakeClipboard> clip = std::make_shared<tk::FakeClipboard>();
  void SetUp() override { tk::Clipboard::install(clip); }
  void TearDown() override { tk::Clipboard::install(nullptr); }
};

}  // namespace

// Twenty rows listen to one notifier, and each counts its own builds. Clearing the counts before a
// change leaves only the rebuilds which that change caused.
TEST(RecordSelected, MovingTheSelectionRebuildsExactlyTheTwoRows) {
  // Declared before the rows and the tester, as are the counters: locals are destroyed in reverse
  // order, so the views that hold this address and the reference to `builds` go first.
  tk::ValueNotifier<std::optional<int>> selection{3};
  std::vector<int> builds(20, 0);
  tk::Views rows;
  for (int i = 0; i < 20; ++i) {
    // The row number is captured by value, since both functions run again after the loop has
    // ended. An empty selection equals no row number, so it would leave the row off.
    rows.push_back(tk::mk<RecordSelected<int>>(
        &selection, [i](const std::optional<int>& v) { return v == i; },
        [i, &builds](tk::BuildContext&, bool selected) -> tk::ViewPtr {
          ++builds[size_t(i)];
          return tk::mk<tk::SizedBox>(-1, 10, tk::mk<tk::Text>(selected ? "on" : "off"));
        }));
  }
  Tester t({300, 400});
  t.pumpView(wt::appAround(tk::mk<tk::Column>(rows)));
  EXPECT_EQ(t.elements(byText("on")).size(), 1u);
  // Drops the counts of the first build, in which the rows were all built.
  std::fill(builds.begin(), builds.end(), 0);
  selection.setValue(7);
  t.pump();
  // Row 3 goes from on to off and row 7 from off to on; the other eighteen flags stay false.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(builds[size_t(i)], i == 3 || i == 7 ? 1 : 0) << i;
  EXPECT_EQ(t.elements(byText("on")).size(), 1u);
  // A change that flips no row's flag rebuilds none.
  std::fill(builds.begin(), builds.end(), 0);
  // 42 is outside 0 to 19, so this step still flips one flag, row 7 to off, and costs one build.
  // The step after it, 42 to 43, is the one that leaves every flag as it was.
  selection.setValue(42);
  t.pump();
  EXPECT_EQ(builds[7], 1);
  std::fill(builds.begin(), builds.end(), 0);
  selection.setValue(43);
  t.pump();
  // Counts the zeros: twenty of them mean that not one row was built again.
  EXPECT_EQ(std::count(builds.begin(), builds.end(), 0), 20);
  EXPECT_FALSE(t.exists(byText("on")));
}

TEST_F(ClipboardFixture, DetailRowsCopyOnlyWithACopyText) {
  struct Case {
    const char* what;
    std::shared_ptr<DetailRow> row;
    // What the clipboard must hold after the tap; nullopt means that it must still be empty.
    std::optional<QString> copied;
  };
  const Case cases[] = {
      {"text, not copyable", DetailRow::text("Host", "example.com"), std::nullopt},
      {"text, copyable", DetailRow::text("Host", "example.com", true), QString("example.com")},
      {"stacked, copyable", DetailRow::stacked("Rule", "DOMAIN-SUFFIX,example.com", true), QString("DOMAIN-SUFFIX,example.com")},
      {"view with copy text", std::make_shared<DetailRow>("Port", tk::mk<tk::Text>("443"), QString("443")), QString("443")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share the fixture's clipboard, so text copied by the case before has to go, or it
    // would be taken for this row's.
    clip->contents.reset();
    Tester t({400, 300});
    t.pumpView(framed(c.row));
    t.tap(byType<DetailRow>());
    t.pumpAndSettle();
    EXPECT_EQ(clip->contents, c.copied);
    // The row reads as its label and value.
    EXPECT_TRUE(t.dumpSemanticsTree().contains(c.row->label)) << t.dumpSemanticsTree().toStdString();
  }
}

TEST(DetailRow, AStackedValueShowsThreeLinesAndAnEllipsis) {
  Tester t({400, 400});
  const QString five = "one\ntwo\nthree\nfour\nfive";
  t.pumpView(framed(DetailRow::stacked("Headers", five)));
  // The finder matches the full five lines although only three are drawn. The cut shows only in
  // the laid-out paragraph, hence the cast to the render object.
  auto* value = dynamic_cast<tk::RenderParagraph*>(t.renderBox(byText(five)));
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->painter().didExceedMaxLines());
  EXPECT_EQ(value->painter().lineCount(), 3);
  EXPECT_TRUE(value->painter().displayedText().endsWith(QChar(0x2026))) << value->painter().displayedText().toStdString();
}

// Finding the whole string as one text proves that label, spaces and count are not separate views.
// The second case adds the thousands separator: 1234 reads as 1,234.
TEST(RecordMinuteHeader, ReadsAsTheLabelTwoSpacesAndTheCountOnOneLine) {
  const std::pair<int, const char*> cases[] = {{37, "12:05  37"}, {1234, "12:05  1,234"}};
  for (const auto& [count, text] : cases) {
    Tester t({400, 100});
    t.pumpView(framed(tk::mk<RecordMinuteHeader>("12:05", count)));
    ASSERT_TRUE(t.exists(byText(text))) << text;
    const tk::Rect r = t.globalRect(byText(text));
    EXPECT_DOUBLE_EQ(r.left, 16);  // the list's row inset at 400 wide, in line with row content
    EXPECT_DOUBLE_EQ(r.top, 14);
    EXPECT_LT(r.height(), 24);  // one line
  }
}

TEST(RecordLabel, ChipsTakeTheirTonesColours) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (ks::RecordTone tone : {ks::RecordTone::neutral, ks::RecordTone::success, ks::RecordTone::warning, ks::RecordTone::error}) {
      Tester t({200, 60});
      t.pumpView(framed(tk::mk<RecordHeader>(tk::Views{tk::mk<RecordLabel>("error", tone)}), b));
      auto theme = wt::pinnedTheme(b);
      const auto& scheme = *theme->colorScheme();
      // The card surface's colour is an input to the expected chip colour, alongside the tone and
      // the scheme.
      const tessel::Color raised = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::card, scheme);
      const tk::Rect chip = t.globalRect(byType<tessel::TonalChip>());
      QImage img = t.renderToImage();
      // The chip's corners are rounded; its left inner edge, away from the text, is the container colour.
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(chip.left + 2, chip.top + 4, 3, chip.height() - 8),
                                           ks::RecordToneExt::labelContainerColor(tone, scheme, raised), 0.06),
                0.9)
          << int(tone);
    }
  }
}

// The header line's parts start at the reading direction's start edge, also on a wrapped run.
TEST(RecordHeader, PartsStartAtTheReadingStartEdge) {
  struct Case {
    // Left to right, the second part starts at 150 + 8 = 158. The third would start at 316 and end
    // at 466, past 380, so it wraps to 0.
    tk::TextDirection direction;
    double lefts[3];
  } cases[] = {
      {tk::TextDirection::ltr, {0, 158, 0}},
      // 380 wide: the first part against the right edge, the next 8 to its left, the third
      // starting the second run at the right edge again.
      {tk::TextDirection::rtl, {230, 72, 230}},
  };
  for (const Case& c : cases) {
    tk::Views parts;
    // The parts are blank boxes with no text to find them by, so each gets its index as a key.
    for (int i = 0; i < 3; ++i)
      parts.push_back(tk::keyed(tk::valueKey(QString::number(i)), tk::mk<tk::SizedBox>(150, 20)));
    tk::ViewPtr header = tk::mk<RecordHeader>(parts);
    // The direction comes from the Arabic locale. It wraps the header alone, inside the 380 wide
    // frame, so positions still count from the page's left edge.
    if (c.direction == tk::TextDirection::rtl)
      header = tk::mk<tk::Localizations>(QLocale(QLocale::Arabic), std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()},
                                         header);
    Tester t({400, 100});
    t.pumpView(framed(header));
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(t.globalRect(tk::test::byKey(tk::valueKey(QString::number(i)))).left, c.lefts[i])
          << int(c.direction) << " part " << i;
  }
  // The look right to left, light and dark: the time at the right, the labels to its left.
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    Tester t({400, 80});
    auto header = tk::mk<RecordHeader>(tk::Views{tk::mk<RecordTimestamp>("12:05:33"),
                                                 tk::mk<RecordLabel>("warning", ks::RecordTone::warning),
                                                 tk::mk<RecordLabel>("200", ks::RecordTone::success)});
    t.pumpView(framed(tk::mk<tk::Localizations>(QLocale(QLocale::Arabic),
                                                std::vector<tk::DelegatePtr>{tk::widgetsLocalizationsDelegate()}, header),
                      b));
    EXPECT_GT(t.globalRect(byText("12:05:33")).left, t.globalRect(byText("warning")).left);
    save(t.renderToImage(), shotName("record_header_rtl", b, false));
  }
}

TEST(RecordRows, Pictures) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (bool glass : {false, true}) {
      Tester t({400, 420});
      auto selectedRow = tk::mk<RecordSelectedRow>(DetailRow::text("Selected", "row"));
      auto column = tk::mk<tk::Column>(tk::Views{
          tk::mk<RecordMinuteHeader>("12:05", 37),
          tk::mk<RecordHeader>(tk::Views{tk::mk<RecordTimestamp>("12:05:33"), tk::mk<RecordLabel>("warning", ks::RecordTone::warning),
                                         tk::mk<RecordLabel>("info"), tk::mk<RecordLabel>("200", ks::RecordTone::success),
                                         tk::mk<RecordLabel>("error", ks::RecordTone::error)}),
          DetailRow::text("Host", "a-very-long-host-name.example.com", true),
          DetailRow::stacked("Rule", "DOMAIN-SUFFIX,example.com\nMATCH\nGEOIP,CN\nline four"),
          selectedRow,
          DetailRow::text("Upload", "12.5KB"),
      });
      // Stretch gives the rows the full 380 width, and the minimum main size keeps the column as
      // tall as its rows. Both are set before the column is pumped.
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      t.pumpView(framed(column, b, glass));
      t.pumpAndSettle();
      QImage img = t.renderToImage();
      save(img, shotName("record_rows", b, glass));
      // The selection pill in primary at the selected row's start edge, centred on it.
      const tk::Rect row = t.globalRect(byType<RecordSelectedRow>());
      const auto& scheme = *wt::pinnedTheme(b)->colorScheme();
      // Two samples in the same pixel column, 1.5 px from the row's left edge: primary at
      // mid-height, but not 2 px below the top. Together they show a pill shorter than the row,
      // where a full-height bar would fail the second.
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {row.left + 1.5, row.center().dy}), scheme.primary, 0.08));
      EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {row.left + 1.5, row.top + 2}), scheme.primary, 0.08));
    }
  }
}
