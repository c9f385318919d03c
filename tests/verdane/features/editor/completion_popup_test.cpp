// The completion popup: its width and row height, labels and details, keeping the selected row in
// view, accepting a tapped row, and how it looks in light and dark.
#include "verdane/features/editor/completion_popup.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/surfaces/surface.h"
#include "tests/tessel_ui/support/surface_harness.h"
#include <gtest/gtest.h>

using namespace ks::features;
using scrivane::ScrivaneSuggestion;
using scrivane::ScrivaneSuggestionDetails;
using tessel::Brightness;
using tk::test::byText;
using tk::test::Tester;

namespace {

tk::TextStyle codeStyle(std::optional<double> size = 16) {
  tk::TextStyle s;
  s.families = QStringList{"DejaVu Sans Mono"};
  s.fontSize = size;
  return s;
}

ScrivaneSuggestionDetails detailsOf(QList<ScrivaneSuggestion> list, std::optional<int> selected = 0,
                                    std::vector<int>* accepted = nullptr) {
  ScrivaneSuggestionDetails d;
  d.suggestions = std::move(list);
  d.selectedIndex = selected;
  d.accept = [accepted](std::optional<int> i) {
    if (accepted) accepted->push_back(i.value_or(-1));
  };
  return d;
}

// The popup at the top left, in at most `room` (as the caret layout offers), on a page.
tk::ViewPtr popupIn(ScrivaneSuggestionDetails details, tk::Size room = {400, 400}, Brightness b = Brightness::light,
                    tk::TextStyle style = codeStyle(), bool glass = false) {
  auto box = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints(0, room.width, 0, room.height),
                                        tk::mk<EditorCompletionPopup>(std::move(details), style));
  auto theme = tessel::testing::pinnedTheme(b);
  const tessel::Color page = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *theme->colorScheme());
  tk::ViewPtr v = tessel::testing::onPage(box, theme, page);
  if (glass) v = tk::mk<tessel::LiquidGlassScope>(true, std::nullopt, v);
  return v;
}

QList<ScrivaneSuggestion> numbered(int n) {
  QList<ScrivaneSuggestion> out;
  for (int i = 0; i < n; ++i) out.append({QStringLiteral("key-%1").arg(i), std::nullopt, std::nullopt});
  return out;
}

// The list's scroll offset, told by where row `i` is drawn: `inset` is where row 0's label sits
// below the popup's top while the list is at its start.
double scrolledBy(Tester& t, int i, double inset) {
  const tk::Rect popup = t.globalRect(tk::test::byType<EditorCompletionPopup>());
  return popup.top + inset + i * 36 - t.globalRect(byText(QStringLiteral("key-%1").arg(i))).top;
}

}  // namespace

TEST(CompletionPopup, WidthRowsAndDetails) {
  struct Case {
    const char* name;
    QList<ScrivaneSuggestion> list;
    tk::Size room;
    std::optional<double> fontSize;
    double width;       // expected popup width; < 0: between 160 and the room
    double rowHeight;
    bool detailShown;
  };
  const QString longLabel = QStringLiteral("a-very-long-configuration-key-that-does-not-fit-anywhere");
  const Case cases[] = {
      {"short labels take the minimum", {{"ab", std::nullopt, std::nullopt}}, {400, 400}, 16, 160, 36, false},
      {"no size: 14 and 32-high rows", {{"ab", std::nullopt, std::nullopt}}, {400, 400}, std::nullopt, 160, 32, false},
      {"a narrow room wins over the minimum", {{"ab", std::nullopt, std::nullopt}}, {120, 400}, 16, 120, 36, false},
      {"a long label is cut at the room", {{longLabel, std::nullopt, std::nullopt}}, {300, 400}, 16, 300, 36, false},
      {"label and detail", {{"mode", "rule | global | direct", std::nullopt}}, {400, 400}, 16, -1, 36, true},
      {"no room beside a long label", {{longLabel, "{…}", std::nullopt}}, {300, 400}, 16, 300, 36, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tester t({500, 500});
    t.pumpView(popupIn(detailsOf(c.list), c.room, Brightness::light, codeStyle(c.fontSize)));
    tessel::testing::saveToGallery(t.renderToImage(), QStringLiteral("completion-popup-row-%1").arg(&c - cases));
    const tk::Rect popup = t.globalRect(tk::test::byType<EditorCompletionPopup>());
    if (c.width >= 0) {
      EXPECT_NEAR(popup.width(), c.width, 0.5);
    } else {
      EXPECT_GT(popup.width(), 160);
      EXPECT_LT(popup.width(), c.room.width);
    }
    // One row, the list's padding of 6 above and below.
    EXPECT_NEAR(popup.height(), c.rowHeight + 12, 0.5);
    const tk::Rect label = t.globalRect(byText(c.list[0].label));
    EXPECT_LE(label.right, popup.right - 18 + 0.5);  // never past the row's inner edge
    EXPECT_GE(label.left, popup.left + 18 - 0.5);
    ASSERT_EQ(t.exists(byText(c.list[0].detail.value_or("\x01"))), c.detailShown);
    if (c.detailShown) {
      const tk::Rect detail = t.globalRect(byText(*c.list[0].detail));
      EXPECT_NEAR(detail.right, popup.right - 18, 1.0);  // right-aligned
      EXPECT_GE(detail.left, label.right + 16 - 0.5);
    }
  }
}

TEST(CompletionPopup, KeepsTheSelectedRowInView) {
  Tester t({500, 500});
  auto pumpSelected = [&](std::optional<int> i) {
    t.pumpView(popupIn(detailsOf(numbered(30), i)));
    t.pump();
  };
  // First shown with a selection far down: the list starts at its top.
  pumpSelected(25);
  const tk::Rect popup = t.globalRect(tk::test::byType<EditorCompletionPopup>());
  EXPECT_NEAR(popup.height(), 400, 0.5);
  const double inset = t.globalRect(byText("key-0")).top - popup.top;
  const double end = 30 * 36 + 12 - 400;  // the list's scroll range
  struct Step {
    std::optional<int> selected;
    double offset;
  };
  const Step steps[] = {
      {9, 0},                         // visible already
      {10, 10 * 36 + 36 + 12 - 400},  // half hidden: its bottom plus 12 meets the bottom
      {11, 11 * 36 + 36 + 12 - 400},
      {20, 20 * 36 + 36 + 12 - 400},
      {19, 20 * 36 + 36 + 12 - 400},  // visible: stays
      {29, end},
      {3, 3 * 36},                    // the row's top at the top
      {std::nullopt, 3 * 36},         // nothing selected: no move
      {0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.selected.value_or(-1));
    pumpSelected(s.selected);
    if (s.selected == 20) tessel::testing::saveToGallery(t.renderToImage(), "completion-popup-scrolled");
    const int shown = s.selected.value_or(3);
    EXPECT_NEAR(scrolledBy(t, shown, inset), s.offset, 0.5);
  }
}

TEST(CompletionPopup, TappingARowAcceptsThatRow) {
  Tester t({500, 500});
  std::vector<int> accepted;
  auto list = numbered(4);
  list[1].detail = QStringLiteral("[…]");
  t.pumpView(popupIn(detailsOf(list, 0, &accepted)));
  t.tap(byText("key-2"));
  t.tap(byText("key-0"));
  EXPECT_EQ(accepted, (std::vector<int>{2, 0}));
  // Each row reads as its label, with the detail when it has one.
  EXPECT_TRUE(t.exists(tk::test::bySemanticsLabel("key-1, […]")));
  EXPECT_TRUE(t.exists(tk::test::bySemanticsLabel("key-3")));
}

TEST(CompletionPopup, LooksInLightAndDark) {
  const QList<ScrivaneSuggestion> list{
      {"enhanced-mode", "fake-ip | redir-host | normal", std::nullopt},
      {"enable", "true | false", std::nullopt},
      {"nameserver", "[…]", std::nullopt},
      {"listen", std::nullopt, std::nullopt},
  };
  for (bool glass : {false, true})
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const QString name = QStringLiteral("completion-popup-%1%2")
                               .arg(b == Brightness::dark ? "dark" : "light", glass ? "-glass" : "");
      SCOPED_TRACE(name.toStdString());
      Tester t({420, 220});
      t.pumpView(popupIn(detailsOf(list, 1), {400, 200}, b, codeStyle(), glass));
      t.pump();
      const QImage img = t.renderToImage();
      tessel::testing::saveToGallery(img, name);
      const auto theme = tessel::testing::pinnedTheme(b);
      const tessel::ColorScheme& scheme = *theme->colorScheme();
      const tessel::Color fill =
          tessel::surfaceLevelColorOf(b == Brightness::dark ? tessel::SurfaceLevel::block : tessel::SurfaceLevel::card, scheme);
      const tk::Rect popup = t.globalRect(tk::test::byType<EditorCompletionPopup>());
      const tk::Rect selected = t.globalRect(byText("enable"));
      const tk::Rect other = t.globalRect(byText("listen"));
      // The selected row's fill between its label and detail; another row on the surface fill.
      const tk::Rect selectedGap = tk::Rect::fromLTWH(selected.right + 4, selected.top + 2, 8, selected.height() - 4);
      EXPECT_GT(tk::test::fractionMatching(img, selectedGap, scheme.primaryContainer, 0.03), 0.9);
      const tk::Rect otherGap = tk::Rect::fromLTWH(other.right + 8, other.top + 2, 40, other.height() - 4);
      EXPECT_GT(tk::test::fractionMatching(img, otherGap, fill, 0.03), 0.9);
      // Labels in their colours, the detail in the variant colour.
      EXPECT_GT(tk::test::fractionMatching(img, selected, scheme.onPrimaryContainer, 0.15), 0.05);
      EXPECT_GT(tk::test::fractionMatching(img, other, scheme.onSurface, 0.15), 0.05);
      EXPECT_GT(tk::test::fractionMatching(img, t.globalRect(byText("fake-ip | redir-host | normal")),
                                           scheme.onSurfaceVariant, 0.15),
                0.03);
      // Rounded corners: the fill does not reach the very corner, it does a little inside.
      EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(img, {popup.left + 1, popup.top + 1}), fill, 0.03));
      EXPECT_TRUE(tk::test::colorsClose(tk::test::pixelAt(img, {popup.left + 24, popup.top + 3}), fill, 0.03));
      // Nothing of the text is cut: the details end inside the popup.
      EXPECT_LE(t.globalRect(byText("fake-ip | redir-host | normal")).right, popup.right - 18 + 0.5);
    }
}
