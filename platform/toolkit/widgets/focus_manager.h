#pragma once
// Keyboard focus: nodes, scopes and the focus manager.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tk {

class BuildContext;
struct KeyEvent;

// What a key handler did with an event.
enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

// Directions for moving the focus by geometry.
enum class TraversalDirection { up, right, down, left };

// Whether focus highlights show (keyboard use) or not (touch).
enum class FocusHighlightMode { touch, traditional };
class FocusScopeNode;
class FocusManager;

// A place that can hold the keyboard focus; the Focus view attaches it below the nearest node.
// Whoever made a node owns it and disposes it.
class FocusNode : public ChangeNotifier {
 public:
  explicit FocusNode(QString label = {}) : debugLabel(std::move(label)) {}
  ~FocusNode() override;
  QString debugLabel;
  bool canRequestFocus = true;
  bool skipTraversal = false;
  bool descendantsAreFocusable = true;
  bool descendantsAreTraversable = true;
  std::function<KeyEventResult(FocusNode&, const KeyEvent&)> onKeyEvent;
  // The node's rectangle in global coordinates (set by the Focus view).
  std::function<Rect()> rectGetter;
  BuildContext* context = nullptr;

  FocusNode* parent() const { return parent_; }
  const std::vector<FocusNode*>& children() const { return children_; }
  FocusScopeNode* enclosingScope() const;
  virtual bool isScope() const { return false; }
  bool hasPrimaryFocus() const;
  bool hasFocus() const;
  // Focusable: it and every ancestor allow it.
  bool focusable() const;
  bool traversable() const;
  void requestFocus();
  void unfocus();
  Rect rect() const { return rectGetter ? rectGetter() : Rect(); }
  void reparent(FocusNode* parent);
  void detach();
  void dispose() override;
  std::vector<FocusNode*> descendants() const;
  std::vector<FocusNode*> traversalDescendants() const;

 protected:
  friend class FocusManager;
  friend class FocusScopeNode;
  FocusNode* parent_ = nullptr;
  std::vector<FocusNode*> children_;
  // Some scope's history may hold it: only then does its removal walk the tree's scopes.
  bool remembered_ = false;
};

// A node that groups its descendants and remembers which of them had the focus last.
class FocusScopeNode : public FocusNode {
 public:
  using FocusNode::FocusNode;
  bool isScope() const override { return true; }
  // The most recently focused descendant that still belongs to this scope.
  FocusNode* focusedChild() const;
  void forget(FocusNode* n);
  void remember(FocusNode* n);
  // At the last node Tab wraps around; otherwise it hands over to the enclosing scope.
  bool traversalEdgeLoops = true;
  std::vector<FocusNode*> history;  // filled through remember()
  // Directional history: the node that was left in each direction, so that going back returns.
  std::vector<std::pair<TraversalDirection, FocusNode*>> directionalHistory;
};

// The process-wide focus tree: the primary focus, key dispatch up from it, and traversal.
class FocusManager {
 public:
  FocusManager();
  ~FocusManager();
  static FocusManager& instance();
  FocusScopeNode& rootScope() { return root_; }
  FocusNode* primaryFocus() const { return primary_; }
  void setPrimaryFocus(FocusNode* n);
  FocusHighlightMode highlightMode() const { return mode_; }
  void setHighlightMode(FocusHighlightMode m);
  std::vector<std::function<void(FocusHighlightMode)>> highlightListeners;
  // Handlers that see every key first and never consume it.
  std::vector<std::function<void(const KeyEvent&)>> globalKeyHandlers;
  // From the primary focus up; true when some node handled it.
  bool handleKeyEvent(const KeyEvent& e);
  bool nextFocus();
  bool previousFocus();
  bool focusInDirection(TraversalDirection d);
  // How Tab, Shift+Tab and the arrow keys focus a node: then every scrollable around the node that
  // got the focus scrolls as little as shows it whole (to its end when it lay past the end, to its
  // start when before), so that focus never lands out of sight.
  void requestFocusByTraversal(FocusNode& n);
  // Called by a node that goes away.
  void nodeRemoved(FocusNode* n);
  std::function<void(FocusNode*)> onPrimaryFocusChanged;
  // Notifies after every change of the primary focus or of the highlight mode.
  ChangeNotifier changes;

 private:
  FocusScopeNode root_{"root"};
  FocusNode* primary_ = nullptr;
  FocusHighlightMode mode_ = FocusHighlightMode::traditional;
};

}  // namespace tk
