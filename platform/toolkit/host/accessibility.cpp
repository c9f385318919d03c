/*
 * Shows the toolkit's semantics tree to screen readers through Qt's accessibility interfaces. Qt
 * asks the factory for the window, gets a WindowInterface and walks down from it through the
 * bridge, which creates a NodeInterface when a node is first asked for. Requests come in through
 * these interfaces and end in performAction or a field's onSetText; changes go out through
 * `updated`, which the semantics owner calls. Node id 0 is the root, and the window itself stands
 * for it.
 */
#include "platform/toolkit/host/accessibility.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/binding.h"
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEvent>
#include <QAccessibleInterface>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <algorithm>
#include <map>

namespace tk {
namespace {
// Lets the factory, which is handed just a QObject, find the bridge of a window. The bridge's
// constructor adds the entry and its destructor removes it.
std::map<QObject*, AccessibilityBridge*>& bridges() {
  static std::map<QObject*, AccessibilityBridge*> m;
  return m;
}

// The texts of a node's descendants, in reading order: the name of a header that has no label
// of its own (its text is a child).
QString descendantText(const SemanticsNode& n) {
  // A labelled child gives its label and is not searched further. Children "Inbox" and an
  // unlabelled box holding "3 new" give "Inbox 3 new"; a child without text adds nothing, so no
  // stray spaces appear.
  QStringList parts;
  for (const auto& c : n.children) {
    if (!c->config.label.isEmpty()) parts << c->config.label;
    else if (QString inner = descendantText(*c); !inner.isEmpty()) parts << inner;
  }
  return parts.join(QLatin1Char(' '));
}

// A node's name: its label; a header, button or link without one is named by its content, else
// (an icon button) by its tooltip.
QString nameOf(const SemanticsNode& n) {
  const auto& c = n.config;
  // Nodes of other kinds return their empty label here rather than borrow text from their
  // children, which readers meet as nodes of their own.
  if (!c.label.isEmpty() || !(c.isHeader || c.isButton || c.isLink)) return c.label;
  const QString content = descendantText(n);
  return content.isEmpty() ? c.tooltip : content;
}

// A node's published text: a field's value (an obscured field publishes none).
QString fieldText(const SemanticsNode& n) { return n.config.isObscured ? QString() : n.config.value; }

// Stands for one semantics node. It keeps the id rather than a pointer and looks the node up when
// asked, because the tree can change while a reader holds the interface; once the node is gone,
// the answers are empty or null. QAccessible owns the object after registration, and the bridge
// has it deleted when the node or the bridge goes.
class NodeInterface : public QAccessibleInterface, public QAccessibleActionInterface, public QAccessibleTextInterface,
                      public QAccessibleEditableTextInterface {
 public:
  NodeInterface(AccessibilityBridge* b, int id) : b_(b), id_(id) {}
  SemanticsNode* node() const { return b_->owner() ? b_->owner()->nodeById(id_) : nullptr; }
  bool isValid() const override { return node() != nullptr; }
  // No QObject stands behind a node, so its interface is registered by hand in interfaceFor
  // instead of coming from the factory.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return b_->window(); }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Takes screen coordinates, as rect() gives them. Looks at direct children only, and the first
    // that contains the point is returned.
    for (int i = 0; i < childCount(); ++i)
      if (auto* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QAccessibleInterface* parent() const override {
    SemanticsNode* n = node();
    // The root's children report the window's interface as parent, matching
    // WindowInterface::child; so does a node that is gone.
    if (!n || !n->parent || n->parent->id == 0) return b_->rootInterface();
    return b_->interfaceFor(n->parent->id);
  }
  QAccessibleInterface* child(int index) const override {
    SemanticsNode* n = node();
    if (!n || index < 0 || index >= int(n->children.size())) return nullptr;
    return b_->interfaceFor(n->children[size_t(index)]->id);
  }
  int childCount() const override { return node() ? int(node()->children.size()) : 0; }
  int indexOfChild(const QAccessibleInterface* c) const override {
    // Comparing pointers works because interfaceFor returns the same object for an id as long as
    // it stays registered.
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    SemanticsNode* n = node();
    if (!n) return {};
    switch (t) {
      case QAccessible::Name: return nameOf(*n);
      // Goes through fieldText for a text field so that an obscured one does not reveal its value.
      case QAccessible::Value: return n->config.isTextField ? fieldText(*n) : n->config.value;
      case QAccessible::Description: return n->config.hint.isEmpty() ? n->config.tooltip : n->config.hint;
      case QAccessible::Help: return n->config.tooltip;
      default: return {};
    }
  }
  void setText(QAccessible::Text t, const QString& s) override {
    if (t == QAccessible::Value) replaceAll(s);
  }
  QRect rect() const override {
    SemanticsNode* n = node();
    if (!n || !b_->window()) return {};
    // Rounds outwards so that the whole node is covered: a left edge of 10.4 with width 20 becomes
    // 10 to 31.
    QRect r = n->rect.qt().toAlignedRect();
    return QRect(b_->window()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return node() ? AccessibilityBridge::roleOf(node()->config) : QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State s;
    SemanticsNode* n = node();
    if (!n) return s;
    const auto& c = n->config;
    s.focusable = c.isFocusable || c.isTextField || c.isButton;
    s.focused = c.isFocused;
    // A node that says nothing about being enabled counts as enabled.
    s.disabled = c.isEnabled.has_value() && !*c.isEnabled;
    s.invisible = c.isHidden;
    s.readOnly = c.isReadOnly;
    s.passwordEdit = c.isObscured;
    s.editable = c.isTextField && !c.isReadOnly;
    // Having a value makes a node checkable, even when that value is false.
    s.checkable = c.isChecked.has_value() || c.isToggled.has_value();
    s.checked = c.isChecked.value_or(false) || c.isToggled.value_or(false);
    s.checkStateMixed = c.isCheckStateMixed;
    s.selected = c.isSelected;
    // One of a set chosen by selecting it (navigation destinations, segments): selected or not.
    s.selectable = c.inMutuallyExclusiveGroup;
    s.expandable = c.isExpanded.has_value();
    s.expanded = c.isExpanded.value_or(false);
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // With several base classes, each base can sit at its own address, so the cast must name the
    // requested one before it becomes a void pointer.
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    SemanticsNode* n = node();
    // Only text fields offer the text interfaces, and editing also needs a field that can be
    // written and has onSetText.
    if (!n || !n->config.isTextField) return nullptr;
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface && !n->config.isReadOnly && n->config.onSetText)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
  }

  // The text interface: the field's value, a caret at its end and no selection.
  QString text(int start, int end) const override {
    const QString t = published();
    // `start` is clamped first because it is the lower bound for `end`. On "hello", (1, -1) gives
    // "ello", and (3, 1) gives nothing since `end` is raised to 3.
    start = std::clamp(start, 0, int(t.size()));
    end = end < 0 ? int(t.size()) : std::clamp(end, start, int(t.size()));
    return t.mid(start, end - start);
  }
  int characterCount() const override { return int(published().size()); }
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  // -1 tells Qt that no offset is known for the point; character positions are not published.
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // The editable-text interface: each edit becomes the field's whole new text.
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  // An insertion is the replacement of an empty range.
  void insertText(int offset, const QString& s) override { replaceText(offset, offset, s); }
  void replaceText(int start, int end, const QString& s) override {
    const QString t = published();
    start = std::clamp(start, 0, int(t.size()));
    end = end < 0 ? int(t.size()) : std::clamp(end, start, int(t.size()));
    // Replacing 1 to 3 of "hello" with "u" joins "h", "u" and "lo" and sends "hulo" as the new
    // value.
    replaceAll(t.left(start) + s + t.mid(end));
  }
  QStringList actionNames() const override {
    QStringList a;
    SemanticsNode* n = node();
    if (!n) return a;
    // A tap on a checkable control flips it: readers offer it as the toggle.
    const bool checkable = n->config.isChecked.has_value() || n->config.isToggled.has_value();
    // The names offered here are those doAction understands; a node without a matching semantics
    // action does not list one.
    if (n->config.actions.count(SemanticsAction::tap)) a << (checkable ? toggleAction() : pressAction());
    if (n->config.actions.count(SemanticsAction::increase)) a << increaseAction();
    if (n->config.actions.count(SemanticsAction::decrease)) a << decreaseAction();
    if (n->config.actions.count(SemanticsAction::focus)) a << setFocusAction();
    return a;
  }
  void doAction(const QString& name) override {
    SemanticsNode* n = node();
    if (!n || !b_->owner()) return;
    // Press and toggle are two names for the same tap, so both are accepted whatever kind of node
    // it is.
    if (name == pressAction() || name == toggleAction()) b_->owner()->performAction(id_, SemanticsAction::tap);
    else if (name == increaseAction()) b_->owner()->performAction(id_, SemanticsAction::increase);
    else if (name == decreaseAction()) b_->owner()->performAction(id_, SemanticsAction::decrease);
    else if (name == setFocusAction()) b_->owner()->performAction(id_, SemanticsAction::focus);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QString published() const {
    SemanticsNode* n = node();
    return n ? fieldText(*n) : QString();
  }
  void replaceAll(const QString& s) {
    SemanticsNode* n = node();
    // Setting the value and the range edits all end here. The conditions of interface_cast are
    // tested again, since the node may have changed after the reader got the interface.
    if (!n || !n->config.isTextField || n->config.isReadOnly || !n->config.onSetText) return;
    // The callback is copied because running it may rebuild the tree and destroy the node that
    // holds it.
    auto set = n->config.onSetText;
    set(s);
  }
  // Not owned. The bridge's destructor deletes the registered node interfaces, so they do not
  // outlive it.
  AccessibilityBridge* b_;
  int id_;
};

// The top of the tree for a window with a bridge. It takes the place of the semantics root: the
// root's children appear directly as the window's children, and while there is no root the window
// has none.
class WindowInterface : public QAccessibleInterface {
 public:
  explicit WindowInterface(AccessibilityBridge* b) : b_(b) {}
  bool isValid() const override { return true; }
  QObject* object() const override { return b_->window(); }
  QWindow* window() const override { return b_->window(); }
  SemanticsNode* root() const { return b_->owner() ? b_->owner()->root() : nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (auto* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  // The application's interface is the parent, which links this tree into the one Qt publishes for
  // the process.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  QAccessibleInterface* child(int i) const override {
    SemanticsNode* r = root();
    if (!r || i < 0 || i >= int(r->children.size())) return nullptr;
    return b_->interfaceFor(r->children[size_t(i)]->id);
  }
  int childCount() const override { return root() ? int(root()->children.size()) : 0; }
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? b_->window()->title() : QString(); }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return b_->window()->geometry(); }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override { return {}; }

 private:
  AccessibilityBridge* b_;
};

// Called by Qt for an object that needs an interface. Null for an object without a bridge lets Qt
// go on to its other factories; a returned interface belongs to Qt.
QAccessibleInterface* factory(const QString&, QObject* o) {
  auto* b = AccessibilityBridge::forWindow(o);
  if (!b) return nullptr;
  return new WindowInterface(b);
}
}  // namespace

AccessibilityBridge::AccessibilityBridge(Binding& binding, QWindow* window) : binding_(binding), window_(window) {
  // The factory serves the whole process and finds the bridge by window, so it is installed once
  // however many bridges are created.
  static bool installed = false;
  if (!installed) {
    installed = true;
    QAccessible::installFactory(factory);
  }
  bridges()[window] = this;
  // Must come before the next line, which uses the semantics owner straight away.
  binding_.enableSemantics(true);
  binding_.semantics()->onUpdated = [this](SemanticsOwner& o) { updated(o); };
}

AccessibilityBridge::~AccessibilityBridge() {
  // The interfaces hold a plain pointer to this bridge, and the callback below captures it, so
  // both have to go before the bridge does.
  for (auto& [node, id] : ids_) QAccessible::deleteAccessibleInterface(id);
  ids_.clear();
  if (binding_.semantics()) binding_.semantics()->onUpdated = nullptr;
  bridges().erase(window_);
}

AccessibilityBridge* AccessibilityBridge::forWindow(QObject* w) {
  auto it = bridges().find(w);
  return it == bridges().end() ? nullptr : it->second;
}

SemanticsOwner* AccessibilityBridge::owner() const { return binding_.semantics(); }
QAccessibleInterface* AccessibilityBridge::rootInterface() { return QAccessible::queryAccessibleInterface(window_); }
QAccessibleInterface* AccessibilityBridge::interfaceFor(int nodeId) {
  // One interface per node id: asking again returns the registered one, so readers keep a stable
  // identity for the node and states can be compared between updates.
  auto it = ids_.find(nodeId);
  if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
  auto* iface = new NodeInterface(this, nodeId);
  QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
  ids_[nodeId] = id;
  return iface;
}

// Searches depth first and returns 0 when nothing is focused. A focused node is found before its
// descendants, and the root itself does not count.
int AccessibilityBridge::focusedNode(const SemanticsNode* n) {
  if (!n) return 0;
  if (n->id != 0 && n->config.isFocused) return n->id;
  for (const auto& c : n->children)
    if (int id = focusedNode(c.get())) return id;
  return 0;
}

// The first match wins, so the order is part of the result: a checked segment that is also a
// button becomes a radio button, not a button. `isChecked` and `isToggled` are tested for having a
// value, not for being true; an unchecked box is still a check box.
QAccessible::Role AccessibilityBridge::roleOf(const SemanticsConfiguration& c) {
  if (c.isTextField) return QAccessible::EditableText;
  if (c.isSlider) return QAccessible::Slider;
  // One choice of a set that tells which is on (a segment of a mode): a radio button.
  if (c.inMutuallyExclusiveGroup && c.isChecked) return QAccessible::RadioButton;
  if (c.isChecked || c.isCheckStateMixed) return QAccessible::CheckBox;
  if (c.isToggled) return QAccessible::CheckBox;
  if (c.isLink) return QAccessible::Link;
  if (c.isButton) return QAccessible::Button;
  if (c.isHeader) return QAccessible::Heading;
  if (c.isImage) return QAccessible::Graphic;
  if (c.scopesRoute && c.namesRoute) return QAccessible::Dialog;
  // A destination of a set that is no button (a rail's entry): a tab, selected or not.
  if (c.inMutuallyExclusiveGroup) return QAccessible::PageTab;
  if (c.isTabPanel) return QAccessible::Pane;
  // A scrollable that says how many items it holds.
  if (c.scrollChildCount) return QAccessible::List;
  // A labelled container whose parts are nodes of their own (a card under its heading).
  if (!c.label.isEmpty() && c.explicitChildNodes) return QAccessible::Grouping;
  if (!c.label.isEmpty()) return QAccessible::StaticText;
  return QAccessible::Grouping;
}

void AccessibilityBridge::updated(SemanticsOwner& o) {
  // Nodes that went away lose their interfaces.
  for (auto it = ids_.begin(); it != ids_.end();) {
    // Done before the check for an active reader, so that stale interfaces and states are dropped
    // even when nobody listens.
    if (!o.nodeById(it->first)) {
      QAccessible::deleteAccessibleInterface(it->second);
      states_.erase(it->first);
      it = ids_.erase(it);
    } else {
      ++it;
    }
  }
  if (!QAccessible::isActive()) return;
  for (int id : o.changedIds) {
    // The window stands for the root and has no interface in `ids_`.
    if (id == 0) continue;
    QAccessibleInterface* iface = interfaceFor(id);
    QAccessibleEvent e(iface, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
    // A reader hears each state that flipped; the platform bridges tell one state per event.
    const QAccessible::State now = iface->state();
    // A node seen for the first time has no earlier state to compare; its state is only recorded,
    // and flips are told from the next change on.
    if (auto before = states_.find(id); before != states_.end()) {
      const QAccessible::State was = before->second;
      // Members of QAccessible::State are bit-fields and cannot be pointed to, so a small function
      // sets the one that flipped.
      auto tell = [iface](bool flipped, void (*mark)(QAccessible::State&)) {
        if (!flipped) return;
        QAccessible::State changed;
        mark(changed);
        QAccessibleStateChangeEvent sc(iface, changed);
        QAccessible::updateAccessibility(&sc);
      };
      // The bit says which state changed, not its new value. When a box is unchecked,
      // `changed.checked` is 1 while the interface's own state reports 0.
      tell(was.checked != now.checked, [](QAccessible::State& c) { c.checked = 1; });
      tell(was.selected != now.selected, [](QAccessible::State& c) { c.selected = 1; });
      tell(was.expanded != now.expanded, [](QAccessible::State& c) { c.expanded = 1; });
      tell(was.disabled != now.disabled, [](QAccessible::State& c) { c.disabled = 1; });
    }
    states_[id] = now;
  }
  // The focus moved (Tab, a click, a focus action): the reader follows it.
  const int focused = focusedNode(o.root());
  if (focused != focusedId_) {
    // Stored even when it is 0: if focus leaves node 5 and later returns to it, the change is seen
    // and a Focus event is sent again.
    focusedId_ = focused;
    if (focused > 0) {
      QAccessibleEvent e(interfaceFor(focused), QAccessible::Focus);
      QAccessible::updateAccessibility(&e);
    }
  }
  // Qt 6.4 has no announcement event: a live region sends NameChanged (above) and an Alert.
  for (int id : o.liveRegionChanges) {
    QAccessibleEvent e(interfaceFor(id), QAccessible::Alert);
    QAccessible::updateAccessibility(&e);
  }
}

}  // namespace tk
