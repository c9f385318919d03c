#pragma once
// Maps the semantics tree to Qt's accessibility interfaces.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
#include <QWindow>
#include <map>

namespace tk {

struct SemanticsConfiguration;
class SemanticsNode;
class SemanticsOwner;

class Binding;

// Serves the binding's semantics tree to Qt's accessibility for one window and sends the changes
// after each update; the binding and the window outlive it.
class AccessibilityBridge {
 public:
  // Turns semantics on for `binding` and answers for `window`.
  AccessibilityBridge(Binding& binding, QWindow* window);
  ~AccessibilityBridge();
  QAccessibleInterface* rootInterface();
  QAccessibleInterface* interfaceFor(int nodeId);
  SemanticsOwner* owner() const;
  QWindow* window() const { return window_; }
  static AccessibilityBridge* forWindow(QObject* w);
  static QAccessible::Role roleOf(const SemanticsConfiguration& c);

 private:
  void updated(SemanticsOwner& o);
  // The first focused node below `n` (depth first); 0 for none.
  static int focusedNode(const SemanticsNode* n);
  Binding& binding_;
  QWindow* window_;
  std::map<int, QAccessible::Id> ids_;
  // The states last told, by node id, and the node last told to have the focus.
  std::map<int, QAccessible::State> states_;
  int focusedId_ = 0;
};

}  // namespace tk
