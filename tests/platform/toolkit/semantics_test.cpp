// The semantics tree (merging, exclusion, offstage, actions) and its mapping to Qt's
// accessibility interfaces (roles, names, text and editable text, focus and states).
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/host/accessibility.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/offstage.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include <QAccessible>
#include <QWindow>
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {
ViewPtr button(QString label, std::function<void()> onTap) {
  SemanticsConfiguration c;
  c.isButton = true;
  c.label = std::move(label);
  c.isEnabled = true;
  c.actions[SemanticsAction::tap] = std::move(onTap);
  return mk<Semantics>(c, mk<SizedBox>(80, 30));
}
}  // namespace

TEST(SemanticsTree, MergeExcludeAndOffstage) {
  Tester t({300, 300});
  int taps = 0;
  t.pumpView(mk<Column>(Views{
      button("Save", [&] { ++taps; }),
      MergeSemantics(mk<Row>(Views{mk<Text>("Proxy"), mk<Text>("On")})),
      ExcludeSemantics(mk<Text>("hidden text")),
      mk<Offstage>(true, mk<Text>("offstage text")),
  }));
  QString dump = t.dumpSemanticsTree();
  EXPECT_TRUE(dump.contains("\"Save\" button")) << dump.toStdString();
  EXPECT_TRUE(dump.contains("\"Proxy\\nOn\"")) << dump.toStdString();
  EXPECT_FALSE(dump.contains("hidden text"));
  EXPECT_FALSE(dump.contains("offstage text"));
  auto* owner = t.binding().semantics();
  SemanticsNode* save = owner->findByLabel("Save");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->rect, Rect::fromLTWH(110, 0, 80, 30));
  EXPECT_TRUE(owner->performAction(save->id, SemanticsAction::tap));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(owner->performAction(save->id, SemanticsAction::increase));
  // Ids are stable across frames; a changed label is reported.
  int id = save->id;
  t.pumpView(mk<Column>(Views{button("Saved", [] {})}));
  ASSERT_NE(owner->findByLabel("Saved"), nullptr);
  EXPECT_EQ(owner->findByLabel("Saved")->id, id);
  EXPECT_NE(std::find(owner->changedIds.begin(), owner->changedIds.end(), id), owner->changedIds.end());
}

TEST(Accessibility, NodesBecomeQtInterfaces) {
  Tester t({300, 300});
  int taps = 0;
  QWindow window;
  window.resize(300, 300);
  AccessibilityBridge bridge(t.binding(), &window);
  SemanticsConfiguration field;
  field.isTextField = true;
  field.label = "Email";
  field.value = "a@b.c";
  SemanticsConfiguration check;
  check.isChecked = true;
  check.label = "Remember me";
  t.pumpView(mk<Column>(Views{button("Sign in", [&] { ++taps; }), mk<Semantics>(field, mk<SizedBox>(100, 20)),
                              mk<Semantics>(check, mk<SizedBox>(20, 20))}));
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Window);
  ASSERT_EQ(root->childCount(), 3);
  struct Case { int index; QAccessible::Role role; QString name; };
  for (auto c : std::vector<Case>{{0, QAccessible::Button, "Sign in"}, {1, QAccessible::EditableText, "Email"},
                                  {2, QAccessible::CheckBox, "Remember me"}}) {
    QAccessibleInterface* i = root->child(c.index);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), c.role);
    EXPECT_EQ(i->text(QAccessible::Name), c.name);
    EXPECT_EQ(i->parent(), root);
  }
  EXPECT_EQ(root->child(1)->text(QAccessible::Value), "a@b.c");
  EXPECT_TRUE(root->child(2)->state().checked);
  // The same node keeps its interface; pressing runs the tap action.
  EXPECT_EQ(root->child(0), root->child(0));
  root->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 1);
  // A node that goes away invalidates nothing that is still there.
  t.pumpView(mk<Column>(Views{button("Sign in", [] {})}));
  EXPECT_EQ(root->childCount(), 1);
}

TEST(Accessibility, FieldsHeadingsAndFocusReachTheReader) {
  Tester t({300, 300});
  QWindow window;
  window.resize(300, 300);
  AccessibilityBridge bridge(t.binding(), &window);
  QString email = "a@b.c", secret = "s3cret";
  auto field = [](const QString& name, QString* text, bool obscured) {
    SemanticsConfiguration c;
    c.isTextField = true;
    c.label = name;
    c.isObscured = obscured;
    if (!obscured) c.value = *text;
    c.onSetText = [text](const QString& s) { *text = s; };
    return mk<Semantics>(c, mk<SizedBox>(100, 20));
  };
  auto page = [&](bool buttonFocused, bool checked) {
    SemanticsConfiguration header;
    header.isHeader = true;
    // A control that hides its parts still tells their focus.
    SemanticsConfiguration control;
    control.isButton = true;
    control.label = "Start";
    control.excludeChildren = true;
    control.isChecked = checked;
    SemanticsConfiguration part;
    part.isFocusable = true;
    part.isFocused = buttonFocused;
    SemanticsConfiguration plain;
    plain.isButton = true;
    return mk<Column>(Views{mk<Semantics>(header, mk<Text>("Welcome back")), field("Email", &email, false),
                            field("Password", &secret, true),
                            mk<Semantics>(control, mk<Semantics>(part, mk<SizedBox>(40, 20))),
                            mk<Semantics>(plain, mk<Text>("Login"))});
  };
  t.pumpView(page(false, false));
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 5);
  // A heading and a button without labels are named by their text.
  QAccessibleInterface* heading = root->child(0);
  EXPECT_EQ(heading->role(), QAccessible::Heading);
  EXPECT_EQ(heading->text(QAccessible::Name), "Welcome back");
  EXPECT_EQ(root->child(4)->text(QAccessible::Name), "Login");

  // Text and editable text: the value reads and is replaced; an obscured field publishes nothing.
  QAccessibleInterface* e = root->child(1);
  ASSERT_NE(e->textInterface(), nullptr);
  ASSERT_NE(e->editableTextInterface(), nullptr);
  EXPECT_EQ(e->textInterface()->text(0, -1), "a@b.c");
  EXPECT_EQ(e->textInterface()->characterCount(), 5);
  e->editableTextInterface()->replaceText(0, 1, "x");
  EXPECT_EQ(email, "x@b.c");
  e->editableTextInterface()->insertText(5, "om");
  EXPECT_EQ(email, "a@b.com");
  QAccessibleInterface* p = root->child(2);
  EXPECT_TRUE(p->state().passwordEdit);
  EXPECT_EQ(p->textInterface()->text(0, -1), "");
  EXPECT_EQ(p->text(QAccessible::Value), "");
  p->editableTextInterface()->replaceText(0, -1, "new pass");
  EXPECT_EQ(secret, "new pass");

  // The focus of the control's hidden part is the control's; its check state follows. (The events
  // a reader hears are seen over AT-SPI in the product's screen-reader test.)
  QAccessibleInterface* start = root->child(3);
  EXPECT_FALSE(start->state().focused);
  EXPECT_TRUE(start->state().focusable);
  t.pumpView(page(true, true));
  EXPECT_TRUE(start->state().focused);
  EXPECT_TRUE(start->state().checked);
}

// What a reader learns of a node's kind: a toggle is a check box that tells its state and offers
// the toggle as its action, a destination of a set tells that it can be selected (a rail's as a
// tab), one choice of a mode is a radio button that is checked, never selected, and a labelled
// container is a group named by its label.
TEST(Accessibility, TogglesDestinationsAndGroupsTellTheirKind) {
  Tester t({300, 300});
  QWindow window;
  window.resize(300, 300);
  AccessibilityBridge bridge(t.binding(), &window);
  int flips = 0;
  auto page = [&](bool running) {
    SemanticsConfiguration toggle;
    toggle.isButton = true;
    toggle.isToggled = running;
    toggle.label = running ? "Stop" : "Start";
    toggle.actions[SemanticsAction::tap] = [&] { ++flips; };
    // One of a set: a selectable button, a rail's entry (no button: a tab, selected or not) or a
    // mode's choice (checked or not, a radio button).
    enum class Kind { button, tab, choice };
    auto destination = [](const QString& label, bool on, Kind kind = Kind::button) {
      SemanticsConfiguration c;
      c.isButton = kind != Kind::tab;
      c.isFocusable = true;
      c.inMutuallyExclusiveGroup = true;
      if (kind == Kind::choice) c.isChecked = on;
      else c.isSelected = on;
      c.label = label;
      c.actions[SemanticsAction::tap] = [] {};
      return mk<Semantics>(c, mk<SizedBox>(40, 20));
    };
    SemanticsConfiguration card;
    card.explicitChildNodes = true;
    card.isSemanticBoundary = true;
    card.label = "Status";
    return mk<Column>(Views{mk<Semantics>(toggle, mk<SizedBox>(40, 40)), destination("Home", true), destination("Plans", false),
                            mk<Semantics>(card, mk<Column>(Views{mk<Text>("Status"), mk<Text>("Running")})),
                            destination("Profiles", true, Kind::tab), destination("More", false, Kind::tab),
                            destination("Smart", true, Kind::choice), destination("Global", false, Kind::choice)});
  };
  t.pumpView(page(false));
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 8) << t.dumpSemanticsTree().toStdString();
  struct Case { int index; QAccessible::Role role; QString name; bool checkable, checked, selectable, selected; };
  for (const Case& c : std::vector<Case>{{0, QAccessible::CheckBox, "Start", true, false, false, false},
                                         {1, QAccessible::Button, "Home", false, false, true, true},
                                         {2, QAccessible::Button, "Plans", false, false, true, false},
                                         {3, QAccessible::Grouping, "Status", false, false, false, false},
                                         {4, QAccessible::PageTab, "Profiles", false, false, true, true},
                                         {5, QAccessible::PageTab, "More", false, false, true, false},
                                         {6, QAccessible::RadioButton, "Smart", true, true, true, false},
                                         {7, QAccessible::RadioButton, "Global", true, false, true, false}}) {
    QAccessibleInterface* i = root->child(c.index);
    ASSERT_NE(i, nullptr);
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(i->role(), c.role);
    EXPECT_EQ(i->text(QAccessible::Name), c.name);
    EXPECT_EQ(bool(i->state().checkable), c.checkable);
    EXPECT_EQ(bool(i->state().checked), c.checked);
    EXPECT_EQ(bool(i->state().selectable), c.selectable);
    EXPECT_EQ(bool(i->state().selected), c.selected);
  }
  // The group keeps its content as nodes of its own.
  EXPECT_EQ(root->child(3)->childCount(), 2);
  QAccessibleActionInterface* actions = root->child(0)->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
  actions->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(flips, 1);
  t.pumpView(page(true));
  EXPECT_TRUE(root->child(0)->state().checked);
  EXPECT_EQ(root->child(0)->text(QAccessible::Name), "Stop");
}
