// Selectable text: focus by click but not by Tab, read-only, the selection kept only while the
// plain text stays, and what it reports.
#include "tests/tessel_ui/support/controls_harness.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/overlays/selectable.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::testing;
using tk::test::Tester;

namespace {
tk::ViewPtr view(std::shared_ptr<SelectableText> s) { return kitPage(tk::mk<tk::SizedBox>(260, -1, std::move(s))); }
tk::TextEditingController* controllerOf(Tester& t) {
  return static_cast<const tk::EditableText&>(t.element(tk::test::byType<tk::EditableText>())->view()).controller;
}
bool focused(Tester& t) {
  return static_cast<const tk::EditableText&>(t.element(tk::test::byType<tk::EditableText>())->view()).focusNode->hasFocus();
}
}  // namespace

TEST(SelectableText, AClickFocusesItTabPassesItAndTypingChangesNothing) {
  Tester t({300, 120});
  t.pumpView(view(tk::mk<SelectableText>("Core exited with code 3")));
  t.sendKey(Qt::Key_Tab);
  t.pumpAndSettle();
  EXPECT_FALSE(focused(t));
  t.tap(tk::test::byType<tk::EditableText>());
  t.pumpAndSettle();
  EXPECT_TRUE(focused(t));
  t.sendKey(Qt::Key_A, {}, "a");
  t.pumpAndSettle();
  EXPECT_EQ(controllerOf(t)->text(), "Core exited with code 3");
}

TEST(SelectableText, TheSelectionStaysWhileThePlainTextDoes) {
  Tester t({300, 120});
  t.pumpView(view(tk::mk<SelectableText>("payload")));
  controllerOf(t)->setSelection(tk::TextSelection::range(0, 3));
  auto styled = tk::mk<SelectableText>("");
  styled->textSpan = tk::TextSpan("payload", tk::TextStyle{});
  t.pumpView(view(styled));
  EXPECT_EQ(controllerOf(t)->value().selection.extentOffset, 3);
  t.pumpView(view(tk::mk<SelectableText>("other")));
  EXPECT_EQ(controllerOf(t)->text(), "other");
  EXPECT_EQ(controllerOf(t)->value().selection.baseOffset, -1);
}
