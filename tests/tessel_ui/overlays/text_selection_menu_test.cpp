// The text-selection menu: which offered actions become menu rows, that a field's context menu
// opens as a popup menu below the click (never offering cut or copy of hidden text), the kit text
// field's default menu by the field's state, paste through the clipboard and the kept focus, and
// Escape closing it.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "platform/toolkit/services/clipboard.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/overlays/text_selection_menu.h"
#include "tessel_ui/surfaces/surface.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/selection_area.h"
#include "platform/toolkit/widgets/selectable_text.h"

#include "tests/tessel_ui/support/popup_harness.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {
using testing::appAround;
using tk::test::byText;
using tk::test::byType;
using tk::test::Tester;
using T = tk::ContextMenuItem::Type;

TEST(TextSelectionMenuItems, EditActionsBecomeRowsWithGlyphsOthersStayOut) {
  std::vector<tk::ContextMenuItem> offered{{T::cut, "Cut", [] {}},       {T::copy, "Copy", [] {}},
                                           {T::lookUp, "Look up", [] {}}, {T::paste, "Paste", [] {}},
                                           {T::share, "Share", [] {}},    {T::custom, "Select", [] {}},
                                           {T::custom, "Translate", [] {}}, {T::selectAll, "Select all", [] {}}};
  auto rows = TextSelectionMenu::menuItemsFor(offered, "Select");
  QStringList labels;
  for (const auto& r : rows) {
    labels << r->label;
    EXPECT_TRUE(r->icon) << r->label.toStdString();
    EXPECT_FALSE(r->destructive);
    EXPECT_FALSE(r->keepsOpen);
    EXPECT_TRUE(r->onTap);
  }
  EXPECT_EQ(labels, (QStringList{"Cut", "Copy", "Paste", "Select", "Select all"}));
}

TEST(TextSelectionMenuPopup, ASecondaryClickOpensThePopupMenuWithoutCopyOfHiddenText) {
  for (bool obscured : {false, true}) {
    SCOPED_TRACE(obscured);
    auto nav = tk::globalKey<tk::NavigatorState>("nav");
    tk::TextEditingController controller("hunter2 secret");
    tk::FocusNode node("field");
    auto edit = tk::mk<tk::EditableText>(&controller, &node);
    edit->obscureText = obscured;
    edit->contextMenuBuilder = &TextSelectionMenu::editableText;
    Tester t;
    t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, 30, edit)), nav));
    controller.setSelection(tk::TextSelection{0, 7});
    t.pump();
    t.tapAt({40, 15}, tk::kSecondaryButton);
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byType<PopupMenu>()));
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
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(byType<PopupMenu>()));
    EXPECT_EQ(controller.selection().start(), 0);
    EXPECT_EQ(controller.selection().end(), int(controller.text().size()));
    node.dispose();
  }
}

tk::SelectionAreaState* selectionOf(Tester& t) {
  auto* e = dynamic_cast<tk::StatefulElement*>(t.element(byType<tk::SelectionArea>()));
  return e ? dynamic_cast<tk::SelectionAreaState*>(e->state()) : nullptr;
}

TEST(SelectionAreaMenu, ASecondaryClickOpensTheMenuAtThePointerOverTextsOfSeveralElements) {
  struct Page {
    std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> nav = tk::globalKey<tk::NavigatorState>("nav");
  } p;
  Tester t({640, 480});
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
  EXPECT_NEAR(menu.left, std::max(16.0, at.dx), 1);
  EXPECT_GE(menu.top, at.dy - 1);
  t.tap(byText("Select all"));
  t.pumpAndSettle();
  ASSERT_TRUE(selectionOf(t));
  EXPECT_TRUE(selectionOf(t)->selectedText().contains("port 7890"));
  EXPECT_TRUE(selectionOf(t)->selectedText().contains("Profile updated"));
  EXPECT_FALSE(t.exists(byType<PopupMenu>()));
  // With a selection across both texts the menu offers copy first, and the selection stays.
  t.tapAt(t.center(byText("Core started on port 7890")), tk::kSecondaryButton);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byText("Copy")));
  EXPECT_LT(t.globalRect(byText("Copy")).top, t.globalRect(byText("Select all")).top);
  EXPECT_TRUE(selectionOf(t)->selectedText().contains("Profile updated"));
  t.renderToImage().save(testing::galleryDir() + "/selection-area-menu.png");
}

TEST(TextSelectionLabels, TheFieldAndTheSelectionAreaShowTheLabelsTheAppLoaded) {
  static const tk::DelegatePtr french = tk::textSelectionLabelsDelegate([](const QLocale&) {
    return std::optional<tk::TextSelectionLabels>(tk::TextSelectionLabels{"Couper", "Copier", "Coller", "Tout sélectionner"});
  });
  struct Case {
    bool field;
    std::vector<QString> shown;
  };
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
      controller.setSelection(tk::TextSelection{0, 4});
      t.pump();
      t.tapAt({40, 15}, tk::kSecondaryButton);
    } else {
      t.tapAt(t.center(byText("Core started")), tk::kSecondaryButton);
      t.pumpAndSettle();
      t.tap(byText("Tout sélectionner"));
      t.pumpAndSettle();
      t.tapAt(t.center(byText("Core started")), tk::kSecondaryButton);
    }
    t.pumpAndSettle();
    ASSERT_TRUE(t.exists(byType<PopupMenu>()));
    for (const QString& label : c.shown) EXPECT_TRUE(t.exists(byText(label))) << label.toStdString();
    for (const char* english : {"Cut", "Copy", "Paste", "Select all"}) EXPECT_FALSE(t.exists(byText(english))) << english;
    node.dispose();
  }
  // Without loaded labels the English ones show.
  EXPECT_EQ(tk::TextSelectionLabels{}.selectAll, "Select all");
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// A kit text field alone on a page: the default edit menu by right-click, with select all only
// while it changes something, cut and copy never of hidden text, paste only into editable text.
TEST(TextFieldEditMenu, OffersTheActionsByTheFieldsState) {
  struct Case {
    const char* name;
    bool readOnly, obscured, allSelected;
    QStringList shown;
    bool elevated = false;  // the field lies on an elevated surface (as in a sheet)
  };
  const Case cases[] = {
      {"editable", false, false, false, {"Cut", "Copy", "Paste", "Select all"}},
      {"editable, all selected", false, false, true, {"Cut", "Copy", "Paste"}},
      {"read-only", true, false, false, {"Copy", "Select all"}},
      {"read-only, all selected", true, false, true, {"Copy"}},
      {"obscured", false, true, false, {"Paste", "Select all"}},
      {"obscured, all selected", false, true, true, {"Paste"}},
      {"read-only obscured", true, true, false, {}},
      {"editable on an elevated surface", false, false, false, {"Cut", "Copy", "Paste", "Select all"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto nav = tk::globalKey<tk::NavigatorState>("nav");
    tk::TextEditingController controller("core port 7890");
    tk::FocusNode node("field");
    auto field = tk::mk<TextField>(&controller);
    field->focusNode = &node;
    field->decoration = InputDecoration{};
    field->readOnly = c.readOnly;
    field->obscureText = c.obscured;
    tk::ViewPtr placed = tk::mk<tk::SizedBox>(300, -1, field);
    if (c.elevated) placed = tk::mk<ElevatedSurfaceTheme>(placed);
    Tester t;
    t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), placed), nav));
    const tk::Offset at = t.center(byType<tk::EditableText>());
    t.tapAt(at);
    t.pump();
    controller.setSelection(c.allSelected ? tk::TextSelection{0, int(controller.text().size())} : tk::TextSelection{0, 4});
    t.pump();
    t.tapAt(at, tk::kSecondaryButton);
    t.pumpAndSettle();
    EXPECT_EQ(t.exists(byType<PopupMenu>()), !c.shown.isEmpty());
    for (const char* label : {"Cut", "Copy", "Paste", "Select all"})
      EXPECT_EQ(t.exists(byText(label)), c.shown.contains(label)) << label;
    if (!c.shown.isEmpty()) {
      // Elevated as the field is, though built in the navigator's overlay outside its surface.
      auto* route = dynamic_cast<AnchoredPopupRoute*>(nav->currentState()->current());
      ASSERT_TRUE(route);
      EXPECT_EQ(route->elevated, c.elevated);
      // Shown in order, one below the other.
      for (int i = 1; i < c.shown.size(); ++i)
        EXPECT_LT(t.globalRect(byText(c.shown[i - 1])).top, t.globalRect(byText(c.shown[i])).top);
      // The popup leaves the focus in the field, which keeps its selection on show.
      EXPECT_TRUE(node.hasFocus());
      EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), &node);
    }
    node.dispose();
  }
}

// Paste reaches the field through the toolkit's clipboard, replacing the selection; the focus
// never leaves the field, and a second right-click after a dismissal opens the menu again.
TEST(TextFieldEditMenu, PasteGoesThroughTheClipboardAndTheFieldKeepsTheFocus) {
  auto clipboard = std::make_shared<tk::FakeClipboard>();
  clipboard->contents = QStringLiteral("8080");
  tk::Clipboard::install(clipboard);
  auto nav = tk::globalKey<tk::NavigatorState>("nav");
  tk::TextEditingController controller("port 7890");
  tk::FocusNode node("field");
  auto field = tk::mk<TextField>(&controller);
  field->focusNode = &node;
  field->decoration = InputDecoration{};
  Tester t;
  t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, -1, field)), nav));
  const tk::Offset at = t.center(byType<tk::EditableText>());
  t.tapAt(at);
  t.pump();
  controller.setSelection(tk::TextSelection{5, 9});
  t.pump();
  t.tapAt(at, tk::kSecondaryButton);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byText("Paste")));
  EXPECT_EQ(tk::FocusManager::instance().primaryFocus(), &node);
  // Keys still reach the field while the menu shows.
  t.sendKey(Qt::Key_End);
  t.pump();
  EXPECT_EQ(controller.selection(), tk::TextSelection::collapsed(9));
  controller.setSelection(tk::TextSelection{5, 9});
  t.pump();
  t.tap(byText("Paste"));
  t.pumpAndSettle();
  EXPECT_EQ(controller.text(), QStringLiteral("port 8080"));
  EXPECT_FALSE(t.exists(byType<PopupMenu>()));
  EXPECT_TRUE(node.hasFocus());
  // Dismissed by a press outside, then asked for again: it opens again.
  t.tapAt(at, tk::kSecondaryButton);
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(byType<PopupMenu>()));
  t.tapAt({700, 500});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byType<PopupMenu>()));
  t.tapAt(at, tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byType<PopupMenu>()));
  // Escape closes it and the field keeps the keyboard; a second Escape is left to what is around
  // the field (going back).
  EXPECT_TRUE(t.sendKeyDown(Qt::Key_Escape));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byType<PopupMenu>()));
  EXPECT_EQ(nav->currentState()->history().size(), 1u);
  EXPECT_TRUE(node.hasPrimaryFocus());
  EXPECT_FALSE(t.sendKeyDown(Qt::Key_Escape));
  tk::Clipboard::install(nullptr);
  node.dispose();
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// Selectable text draws its span's own styles and has the kit's menu: select all, then copy of
// the plain text through the clipboard.
TEST(SelectableTextMenu, DrawsTheSpansStylesAndCopiesItsPlainText) {
  auto clipboard = std::make_shared<tk::FakeClipboard>();
  tk::Clipboard::install(clipboard);
  auto nav = tk::globalKey<tk::NavigatorState>("nav");
  tk::TextSpan span(QStringLiteral("Core "));
  tk::TextStyle red;
  red.color = tk::colors::red;
  red.fontSize = 24;
  span.children.push_back(tk::TextSpan(QStringLiteral("FAILED"), red));
  tk::TextSpan link(QStringLiteral(" details"));
  link.onTap = [] {};
  span.children.push_back(link);
  auto text = tk::mk<SelectableText>(QString());
  text->textSpan = span;
  Tester t;
  t.pumpView(appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(400, -1, text)), nav));
  const tk::Rect box = t.globalRect(byType<tk::EditableText>());
  QImage img = t.renderToImage();
  img.save(testing::galleryDir() + "/selectable-text-span.png");
  EXPECT_GT(tk::test::fractionMatching(img, box, tk::colors::red, 0.15), 0.01);
  // The larger child sets the line: its lower half is inside the box too.
  EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{box.left, box.center().dy, box.right, box.bottom}, tk::colors::red, 0.15), 0.005);
  t.tapAt(box.center(), tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Copy")));
  EXPECT_FALSE(t.exists(byText("Paste")));
  ASSERT_TRUE(t.exists(byText("Select all")));
  t.tap(byText("Select all"));
  t.pumpAndSettle();
  t.tapAt(box.center(), tk::kSecondaryButton);
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byText("Select all")));
  ASSERT_TRUE(t.exists(byText("Copy")));
  t.tap(byText("Copy"));
  t.pumpAndSettle();
  EXPECT_EQ(clipboard->contents, std::optional<QString>(QStringLiteral("Core FAILED details")));
  tk::Clipboard::install(nullptr);
}

}  // namespace
}  // namespace tessel
