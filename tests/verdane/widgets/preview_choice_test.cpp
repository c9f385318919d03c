// The choice list with pictures of the app: the chosen row's check mark and selected look, the
// group's inset under its header, taps (the chosen row's too), and pictures in every look.
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/preview_choice.h"

#include <gtest/gtest.h>

namespace ks::widgets {
namespace {

using tk::mk;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;

// Pumps a choice group of three coloured pictures, or of rows without pictures, and checks which
// rows are marked, how the group is laid out and what taps report. The helpers build the group
// around a given current value and find a row's list item by its label, so the tests can read its
// selected flag. The current value comes from the test and taps are merely recorded, so a tap does
// not move the mark by itself.
std::shared_ptr<MiniScreenThumb> thumb(tk::Color c) { return std::make_shared<MiniScreenThumb>(mk<tk::ColoredBox>(c)); }

// The callback keeps the pointer, so the vector has to outlive the pumped tree; the tests declare
// it before the tester. `current` need not match a choice.
tk::ViewPtr group(int current, std::vector<int>* taps) {
  std::vector<PreviewChoice<int>> choices{{1, QStringLiteral("One"), thumb(tk::Color::fromARGB32(0xFF3366FF))},
                                          {2, QStringLiteral("Two"), thumb(tk::Color::fromARGB32(0xFFFF9500))},
                                          {3, QStringLiteral("Three"), thumb(tk::Color::fromARGB32(0xFF34C759))}};
  return mk<PreviewChoiceGroup<int>>(Info{QStringLiteral("Theme mode"), nullptr}, choices, current,
                                     [taps](const int& v) { taps->push_back(v); });
}

// The row (a decoration list item) around the label `label`.
const tessel::DecorationListItem* rowOf(Tester& t, const QString& label) {
  // Compares the title widget's text, and passes over rows whose title is not a plain Text. The
  // returned pointer belongs to the tree, so look the row up again after a pump.
  for (tk::Element* e : t.elements(byType<tessel::DecorationListItem>())) {
    const auto& item = static_cast<const tessel::DecorationListItem&>(e->view());
    const auto* text = dynamic_cast<const tk::Text*>(item.title.get());
    if (text && text->data == label) return &item;
  }
  // No such row gives null, which is why callers assert before they dereference a row they expect
  // to be marked.
  return nullptr;
}

TEST(PreviewChoiceGroup, TheChosenRowIsMarkedAndSelectedInEveryLook) {
  for (const bool dark : {false, true})
    for (const bool glass : {false, true}) {
      // Names the picture and the trace, such as preview_choice_dark_glass, so a failure tells
      // which of the four looks it came from.
      const QString name = QStringLiteral("preview_choice_%1%2").arg(dark ? "dark" : "light", glass ? "_glass" : "");
      SCOPED_TRACE(name.toStdString());
      std::vector<int> taps;
      Tester t({480, 360});
      // Switched on before the first pump, so that the semantics tree read at the end is there.
      t.binding().enableSemantics(true);
      t.pumpView(testing::appAround(mk<tessel::LiquidGlassScope>(glass, tessel::LiquidGlassQuality::ultra, group(2, &taps)),
                                    dark ? tessel::Brightness::dark : tessel::Brightness::light));
      t.pumpAndSettle();
      testing::saveToGallery(t.renderToImage(), name);
      // Errors the tester collected while building and painting would otherwise go unnoticed; here
      // each one fails the test.
      for (auto& e : t.takeErrors()) ADD_FAILURE() << e.message.toStdString();
      // One check mark, the kit's, on the chosen row, which has the selected look; the others neither.
      auto checks = t.elements(byType<tessel::SelectionCheck>());
      ASSERT_EQ(checks.size(), 1u);
      // Matches by element identity, which gives the rectangle of this very check mark.
      const tk::Rect check = t.globalRect(tk::test::byPredicate([&](tk::Element* x) { return x == checks[0]; }));
      // The check mark must sit at the height of the label Two, within 4 units.
      EXPECT_NEAR(check.center().dy, t.globalRect(byText(QStringLiteral("Two"))).center().dy, 4);
      ASSERT_NE(rowOf(t, QStringLiteral("Two")), nullptr);
      EXPECT_TRUE(rowOf(t, QStringLiteral("Two"))->selected.value_or(false));
      EXPECT_FALSE(rowOf(t, QStringLiteral("One"))->selected.value_or(false));
      // The group starts 8 below the header.
      const double headerBottom = t.globalRect(byType<InfoHeader>()).bottom;
      const double groupTop = t.globalRect(byText(QStringLiteral("One"))).top;
      // Measures the whole list item, not its label: the label sits lower, inside the row, and
      // would make the gap look larger than 8.
      const tk::Rect firstRow = t.globalRect(tk::test::byPredicate([](tk::Element* e) {
        const auto* item = dynamic_cast<const tessel::DecorationListItem*>(&e->view());
        const auto* text = item ? dynamic_cast<const tk::Text*>(item->title.get()) : nullptr;
        return text && text->data == QStringLiteral("One");
      }));
      EXPECT_NEAR(firstRow.top - headerBottom, 8, 0.5);
      EXPECT_LT(firstRow.top, groupTop);
      // Assistive tools hear which row is chosen.
      tk::SemanticsNode* two = t.binding().semantics()->findByLabel(QStringLiteral("Two"));
      bool selected = false;
      // The selected flag may sit on a node above the one with the label, so the walk goes up to
      // the root. If the label isn't found, the loop doesn't run and the check below fails.
      for (tk::SemanticsNode* n = two; n; n = n->parent) selected = selected || n->config.isSelected;
      EXPECT_TRUE(selected);
    }
}

TEST(PreviewChoiceGroup, NoRowIsMarkedForAnUnknownValueAndTheChosenRowTapsAgain) {
  std::vector<int> taps;
  Tester t({480, 360});
  // 7 is none of the values 1 to 3, so the group must show without a mark and without falling back
  // to the first row.
  t.pumpView(testing::appAround(group(7, &taps)));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byType<tessel::SelectionCheck>()));
  // Pumps into the same tester, so the group is updated from no mark to Two being chosen.
  t.pumpView(testing::appAround(group(2, &taps)));
  t.pumpAndSettle();
  t.tap(byText(QStringLiteral("Two")));
  t.pumpAndSettle();
  t.tap(byText(QStringLiteral("Three")));
  t.pumpAndSettle();
  // The tap on Two is reported although it is already the current value; a group that swallowed it
  // would leave just 3.
  EXPECT_EQ(taps, (std::vector<int>{2, 3}));
}

// Every row whose value is the current one is marked, not only the first.
TEST(PreviewChoiceGroup, EveryRowWithTheCurrentValueIsMarked) {
  // Two rows share the value 2, and the null pictures show that a choice works without one.
  std::vector<PreviewChoice<int>> choices{{1, QStringLiteral("One"), nullptr},
                                          {2, QStringLiteral("Two"), nullptr},
                                          {2, QStringLiteral("Also two"), nullptr}};
  Tester t({480, 360});
  t.pumpView(testing::appAround(
      mk<PreviewChoiceGroup<int>>(Info{QStringLiteral("Theme mode"), nullptr}, choices, 2, [](const int&) {})));
  t.pumpAndSettle();
  // Value 2 stands in two rows, so two marks; stopping at the first match would give one.
  EXPECT_EQ(t.elements(byType<tessel::SelectionCheck>()).size(), 2u);
  for (const char* label : {"Two", "Also two"}) {
    ASSERT_NE(rowOf(t, QString::fromLatin1(label)), nullptr) << label;
    EXPECT_TRUE(rowOf(t, QString::fromLatin1(label))->selected.value_or(false)) << label;
  }
  EXPECT_FALSE(rowOf(t, QStringLiteral("One"))->selected.value_or(false));
}

}  // namespace
}  // namespace ks::widgets
