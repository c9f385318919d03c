// The text-selection menu: which offered actions become menu rows, and that a field's context
// menu opens as a popup menu below the click (never offering cut or copy of hidden text).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "tessel_ui/popup.h"
#include "tessel_ui/text_selection_menu.h"
#include "tessel_ui/popup_menu.h"
#include "tessel_ui/selectable.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/selectable_text.h"

#include "popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;
using T = tk::ContextMenuItem::Type;

// Of the eight offered actions five become rows. The types lookUp and share are dropped, and so is
// the custom "Translate", while the custom "Select" stays because its label equals the second
// argument of menuItemsFor.
TEST(TextSelectionMenuItems, EditActionsBecomeRowsWithGlyphsOthersStayOut) {
  std::vector<tk::ContextMenuItem> offered{{T::cut, "Cut", [] {}},       {T::copy, "Copy", [] {}},
                                           {T::lookUp, "Look up", [] {}}, {T::paste, "Paste", [] {}},
                                           {T::share, "Share", [] {}},    {T::custom, "Select", [] {}},
                                           {T::custom, "Translate", [] {}}, {T::selectAll, "Select all", [] {}}};
  // "Select" and "Translate" share the type custom, so this label is what tells the wanted one
  // apart.
  auto rows = TextSelectionMenu::menuItemsFor(offered, "Select");
  QStringList labels;
  for (const auto& r : rows) {
    labels << r->label;
    EXPECT_TRUE(r->icon) << r->label.toStdString();
    EXPECT_FALSE(r->destructive);
    EXPECT_FALSE(r->keepsOpen);
    EXPECT_TRUE(r->onTap);
  }
  // Comparing the whole list pins the order and the number of rows too: the rows keep the order in
  // which the actions were offered.
  EXPECT_EQ(labels, (QStringList{"Cut", "Copy", "Paste", "Select", "Select all"}));
}

// Runs the same clicks on a plain and on an obscured field. As the passes differ in nothing else,
// a missing Cut or Copy can only come from obscureText.
TEST(TextSelectionMenuPopup, ASecondaryClickOpensThePopupMenuWithoutCopyOfHiddenText) {
  for (bool obscured : {false, true}) {
    SCOPED_TRACE(obscured);
    // The key reaches the navigator's state from outside the tree, which is how the popup's route
    // is inspected after the click.
    auto nav = tk::globalKey<tk::NavigatorState>("nav");
    tk::TextEditingController controller("hunter2 secret");
    tk::FocusNode node("field");
    auto edit = tk::mk<tk::EditableText>(&controller, &node);
    edit->obscureText = obscured;
    edit->contextMenuBuilder = &TextSelectionMenu::editableText;
    // Declared after the controller and the focus node, so it is destroyed before them, while the
    // pointers held by the field still point to live objects.
    Tester t;
    t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, 30, edit)), nav));
    // Selects "hunter2", characters 0 to 7, so that there is something to cut or copy in both
    // passes.
    controller.setSelection(tk::TextSelection{0, 7});
    t.pump();
    // The field is laid out 300 by 30 from the top left, so this point falls on it at half its
    // height.
    t.tapAt({40, 15}, tk::kSecondaryButton);
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byType<PopupMenu>()));
    // The popup is the navigator's topmost route. The cast gives null for a route of another type,
    // so the assertion has to come before the fields are read.
    auto* route = dynamic_cast<AnchoredPopupRoute*>(nav->currentState()->current());
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->modal);
    EXPECT_EQ(route->placement, PopupPlacement::belowPoint);
    EXPECT_EQ(t.exists(byText("Copy")), !obscured);
    EXPECT_EQ(t.exists(byText("Cut")), !obscured);
    EXPECT_TRUE(t.exists(byText("Paste")));
    EXPECT_TRUE(t.exists(byText("Select all")));
    // Choosing a row closes the popup and runs the field's action.
    t.tap(byText("Select all"));
    // The closing route has to leave the tree before the menu can be expected to be gone.
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byType<PopupMenu>()));
    EXPECT_EQ(controller.selection().start(), 0);
    // The end moves from 7 to 14, the length of the text, which shows that the row's action really
    // ran.
    EXPECT_EQ(controller.selection().end(), int(controller.text().size()));
    node.dispose();
  }
}

// Gives the state of the toolkit's own SelectionArea, which must be in the tree beside the
// unqualified SelectionArea the test builds. Returns null when the element is not stateful or its
// state has another type, so callers assert before they use it.
tk::SelectionAreaState* selectionOf(Tester& t) {
  auto* e = dynamic_cast<tk::StatefulElement*>(t.element(byType<tk::SelectionArea>()));
  return e ? dynamic_cast<tk::SelectionAreaState*>(e->state()) : nullptr;
}

TEST(SelectionAreaMenu, ASecondaryClickOpensTheMenuAtThePointerOverTextsOfSeveralElements) {
  struct Page {
    std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  } p;
  Tester t({640, 480});
  // Two separate text elements, so that one selection has to span both.
  auto texts = tk::mk<tk::Column>(tk::Views{tk::mk<tk::SelectableText>("Core started on port 7890"), tk::mk<tk::SelectableText>("Profile updated")});
  texts->crossAxisAlignment = tk::CrossAxisAlignment::start;
  t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<SelectionArea>(texts)), p.nav));
  // Nothing selected: select all alone.
  const tk::Offset at = t.center(byText("Profile updated"));
  t.tapAt(at, tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Copy")));
  ASSERT_TRUE(t.exists(byText("Select all")));
  const tk::Rect menu = t.globalRect(byType<PopupMenu>());
  // The left edge follows the pointer but is not expected nearer than 16 to the edge of the view:
  // a click at x = 10 would give 16, one at x = 50 gives 50.
  EXPECT_NEAR(menu.left, std::max(16.0, at.dx), 1);
  EXPECT_GE(menu.top, at.dy - 1);
  t.tap(byText("Select all"));
  t.pumpAndSettle();
  // Stops here on null, because the next lines dereference the state.
  ASSERT_TRUE(selectionOf(t));
  // Each phrase occurs in just one of the two texts, so finding both proves that the selection
  // crosses elements.
  EXPECT_TRUE(selectionOf(t)->selectedText().contains("port 7890"));
  EXPECT_TRUE(selectionOf(t)->selectedText().contains("Profile updated"));
  EXPECT_FALSE(t.exists(byType<PopupMenu>()));
  // With a selection across both texts the menu offers copy first, and the selection stays.
  t.tapAt(t.center(byText("Core started on port 7890")), tk::kSecondaryButton);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byText("Copy")));
  EXPECT_LT(t.globalRect(byText("Copy")).top, t.globalRect(byText("Select all")).top);
  // A secondary click on selected text must not collapse the selection, or Copy would have nothing
  // to act on.
  EXPECT_TRUE(selectionOf(t)->selectedText().contains("Profile updated"));
  t.renderToImage().save(testing::galleryDir() + "/selection-area-menu.png");
}

TEST(TextSelectionLabels, TheFieldAndTheSelectionAreaShowTheLabelsTheAppLoaded) {
  // The callback ignores the locale it is given, so the French labels apply whatever the locale of
  // the run.
  static const tk::DelegatePtr french = tk::textSelectionLabelsDelegate([](const QLocale&) {
    return std::optional<tk::TextSelectionLabels>(tk::TextSelectionLabels{"Couper", "Copier", "Coller", "Tout sélectionner"});
  });
  struct Case {
    bool field;
    std::vector<QString> shown;
  };
  // The field can be edited and offers all four actions; the selection area holds read-only text
  // and is expected to show just copy and select all.
  for (const Case& c : {Case{true, {"Couper", "Copier", "Coller", "Tout sélectionner"}}, Case{false, {"Copier", "Tout sélectionner"}}}) {
    SCOPED_TRACE(c.field);
    auto nav = tk::globalKey<tk::NavigatorState>("nav");
    tk::TextEditingController controller("Core started");
    tk::FocusNode node("field");
    tk::ViewPtr body;
    if (c.field) {
      auto edit = tk::mk<tk::EditableText>(&controller, &node);
      edit->contextMenuBuilder = &TextSelectionMenu::editableText;
      body = tk::mk<tk::SizedBox>(300, 30, edit);
    } else {
      body = tk::mk<SelectionArea>(tk::mk<tk::SelectableText>("Core started"));
    }
    Tester t;
    t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), body), nav, Brightness::light, {french}));
    if (c.field) {
      // Selects "Core", so the field has text to cut and copy.
      controller.setSelection(tk::TextSelection{0, 4});
      t.pump();
      t.tapAt({40, 15}, tk::kSecondaryButton);
    } else {
      // The area has no controller to set a selection through, so its own menu does it: open it,
      // choose select all, then open it again, this time with the copy row.
      t.tapAt(t.center(byText("Core started")), tk::kSecondaryButton);
      t.pumpAndSettle();
      t.tap(byText("Tout sélectionner"));
      t.pumpAndSettle();
      t.tapAt(t.center(byText("Core started")), tk::kSecondaryButton);
    }
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byType<PopupMenu>()));
    for (const QString& label : c.shown) EXPECT_TRUE(t.exists(byText(label))) << label.toStdString();
    // No English label may remain, so a menu with only some of its labels replaced fails as well.
    for (const char* english : {"Cut", "Copy", "Paste", "Select all"}) EXPECT_FALSE(t.exists(byText(english))) << english;
    node.dispose();
  }
  // Without loaded labels the English ones show.
  EXPECT_EQ(tk::TextSelectionLabels{}.selectAll, "Select all");
}

}  // namespace
}  // namespace tessel
