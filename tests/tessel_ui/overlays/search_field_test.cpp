// The search field: suffix and padding by content, clearing, the keyboard-only ring, the length
// limit, submission, pictures and what it reports.
#include "tests/tessel_ui/support/controls_harness.h"
#include "tests/tessel_ui/support/kit_labels.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "platform/toolkit/widgets/focus_manager.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {

// The function-local static builds the glyph once, so every field in these tests shares the same
// pointer.
GlyphPtr lens() {
  static const GlyphPtr g = std::make_shared<Glyph>(std::vector<GlyphShapePtr>{std::make_shared<GlyphCircle>(11, 11, 6)});
  return g;
}

// Holds what the field points back to: the controller by raw pointer, and this harness through the
// captured this in both callbacks. Declare it before the Tester, as each test does, so that it is
// destroyed after the widget tree that uses it.
struct Harness {
  tk::TextEditingController controller;
  std::vector<QString> changes;
  // The controller's text read inside the callback, entry for entry alongside changes. Comparing
  // the two shows whether the controller was already up to date when the report came.
  std::vector<QString> textsWhenChanged;
  int submits = 0;
  tk::ViewPtr trailing;
  tk::FocusNode* focusNode = nullptr;
  // Reads trailing and focusNode at call time, so set them first. Each call makes a new
  // SearchField on the same controller, so typed text and the recorded lists carry over from one
  // pump to the next.
  tk::ViewPtr view(Brightness b = Brightness::light) {
    auto f = tk::mk<SearchField>(&controller, [this](const QString& s) {
      changes.push_back(s);
      textsWhenChanged.push_back(controller.text());
    });
    f->glyph = lens();
    f->onSubmitted = [this] { ++submits; };
    f->trailing = trailing;
    f->focusNode = focusNode;
    // The app's root tracks whether focus last moved by key.
    return tk::mk<RemoteFocusAdapter>(false, withLabels(kitPage(tk::mk<tk::Padding>(tk::EdgeInsets::all(12), tk::mk<tk::SizedBox>(280, -1, f)), b)));
  }
};

tk::Rect fieldOf(Tester& t) { return t.globalRect(tk::test::byType<SearchField>()); }

}  // namespace

TEST(SearchField, TheClearButtonComesWithTextAndClearingReportsOnce) {
  Harness h;
  Tester t({320, 80});
  t.pumpView(h.view());
  EXPECT_DOUBLE_EQ(fieldOf(t).height(), 44);
  EXPECT_FALSE(t.exists(tk::test::byType<IconButton>()));
  EXPECT_TRUE(t.exists(tk::test::byText("Search")));
  saveToGallery(t.renderToImage(), "search_field_empty");
  // Measured before typing, while no button takes room at the end: the input stops 12 + 4 = 16
  // short of the field's right edge.
  const double emptyInputRight = t.globalRect(tk::test::byType<tk::EditableText>()).right;
  EXPECT_NEAR(fieldOf(t).right - emptyInputRight, 12 + 4, 0.01);  // the end padding and the frame's own 4

  t.enterText(tk::test::byType<tk::EditableText>(), "proxy");
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(tk::test::byType<IconButton>()));
  const tk::Rect clear = t.globalRect(tk::test::byType<IconButton>());
  // The button's centre lies 24.5 in from the right edge, the middle of a strip 49 wide.
  EXPECT_NEAR(fieldOf(t).right - clear.center().dx, 49.0 / 2, 0.01);
  saveToGallery(t.renderToImage(), "search_field_typed");

  // Typing "proxy" has already been reported, so both lists are emptied to leave just what the tap
  // causes.
  h.changes.clear();
  h.textsWhenChanged.clear();
  t.tap(tk::test::byType<IconButton>());
  t.pumpAndSettle();
  EXPECT_EQ(h.controller.text(), "");
  EXPECT_EQ(h.changes, std::vector<QString>{""});
  // Had the callback run before the controller was emptied, this would hold "proxy" while changes
  // still held "".
  EXPECT_EQ(h.textsWhenChanged, std::vector<QString>{""});  // reported after clearing
  EXPECT_FALSE(t.exists(tk::test::byType<IconButton>()));
}

TEST(SearchField, ATrailingElementStandsBeforeAGapWhileEmpty) {
  Harness h;
  h.trailing = tk::mk<tk::SizedBox>(30, 20, tk::mk<tk::Text>("Aa"));
  Tester t({320, 80});
  t.pumpView(h.view());
  const tk::Rect trailing = t.globalRect(tk::test::byText("Aa"));
  EXPECT_NEAR(fieldOf(t).right - trailing.right, 8, 0.01);
}

TEST(SearchField, OnlyKeyboardFocusShowsTheRing) {
  Harness h;
  Tester t({320, 80});
  t.pumpView(h.view());
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  // Renders afresh on each call and samples half a unit below the field's top edge, at mid-width,
  // where the ring would be drawn and no text gets in the way.
  auto edge = [&] {
    const tk::Rect f = fieldOf(t);
    return tk::test::pixelAt(t.renderToImage(), {f.center().dx, f.top + 0.5});
  };
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  EXPECT_FALSE(tk::test::colorsClose(edge(), s.primary, 0.1)) << "a click shows no ring";
  t.pumpView(withLabels(kitPage(tk::mk<tk::Text>("elsewhere"))));  // let go of the field
  // The field was out of the tree for a pump, so this one starts without the focus left by the
  // click, and Tab has to bring it in.
  t.pumpView(h.view());
  t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  EXPECT_TRUE(tk::test::colorsClose(edge(), s.primary, 0.1)) << "Tab shows the ring";
  saveToGallery(t.renderToImage(), "search_field_key_focus");
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  EXPECT_FALSE(tk::test::colorsClose(edge(), s.primary, 0.1)) << "a later press turns it off";
}

// Focus handed over by the program (a shortcut, a page opening) is no keyboard move: no ring.
TEST(SearchField, FocusGivenByTheProgramShowsNoRing) {
  Harness h;
  tk::FocusNode node("search");
  h.focusNode = &node;
  Tester t({320, 80});
  t.pumpView(h.view());
  const ColorScheme& s = *pinnedTheme(Brightness::light)->colorScheme();
  node.requestFocus();
  t.pumpAndSettle();
  // Without focus the missing ring would prove nothing, so the test stops here if the request
  // failed.
  ASSERT_TRUE(node.hasFocus());
  const tk::Rect f = fieldOf(t);
  EXPECT_FALSE(tk::test::colorsClose(tk::test::pixelAt(t.renderToImage(), {f.center().dx, f.top + 0.5}), s.primary, 0.1));
  // Takes the field out of the tree before its node is disposed; the Tester itself lives until the
  // end of the test.
  t.pumpView(withLabels(kitPage(tk::mk<tk::Text>("elsewhere"))));
  node.dispose();
}

TEST(SearchField, KeepsAtMost256CharactersAndSubmitsEvenWhenEmpty) {
  Harness h;
  Tester t({320, 80});
  t.pumpView(h.view(Brightness::dark));
  // Return goes to whatever has focus, so the field is tapped first. Nothing has been typed yet,
  // which makes the one submission an empty one.
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  t.sendKey(Qt::Key_Return);
  t.pumpAndSettle();
  EXPECT_EQ(h.submits, 1);
  // 300 characters go in and 256 stay, so the last 44 or their equal in number are dropped.
  t.enterText(tk::test::byType<tk::EditableText>(), QString(300, QChar('x')));
  t.pumpAndSettle();
  EXPECT_EQ(h.controller.text().size(), 256);
  saveToGallery(t.renderToImage(), "search_field_dark_long");
}

TEST(SearchField, ReportsATextFieldAndTheClearButtonsTooltip) {
  Harness h;
  Tester t({320, 80});
  t.binding().enableSemantics(true);
  // Text set before the first pump means the clear button is there from the start, for the button
  // lookup below to find.
  h.controller.setText("dns");
  t.pumpView(h.view());
  t.pump();
  auto* root = t.binding().semantics()->root();
  auto* field = findNode(root, [](const tk::SemanticsConfiguration& c) { return c.isTextField; });
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->config.currentValueLength, 3);
  // The field reports its current length, 3 for "dns", but no maximum, even though input is cut at
  // 256.
  EXPECT_EQ(field->config.maxValueLength, std::nullopt);
  auto* clear = findNode(root, [](const tk::SemanticsConfiguration& c) { return c.isButton; });
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->config.tooltip, "Clear search");
}
