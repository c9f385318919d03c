#pragma once
// Views that put focus nodes and scopes in the tree.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

struct KeyEvent;

// Puts a focus node in the tree; descendants attach below it.
class Focus : public StatefulView {
 public:
  Focus(ViewPtr child, FocusNode* node = nullptr) : child(std::move(child)), focusNode(node) {}
  ViewPtr child;
  FocusNode* focusNode;  // owned by the caller; null: the view owns one
  bool autofocus = false;
  std::optional<bool> canRequestFocus, skipTraversal;
  bool isScope = false;
  std::function<KeyEventResult(FocusNode&, const KeyEvent&)> onKeyEvent;
  std::function<void(bool)> onFocusChange;
  QString debugLabel;
  std::unique_ptr<StateBase> createState() const override;
  // The nearest node above `ctx`.
  static FocusNode* of(BuildContext& ctx);
  static FocusNode* maybeOf(BuildContext& ctx);
};

// Puts a focus scope in the tree.
class FocusScope : public Focus {
 public:
  FocusScope(ViewPtr child, FocusScopeNode* node = nullptr) : Focus(std::move(child), node) { isScope = true; }
};

// Keeps Tab order inside the subtree (it is a focus scope without its own node focus).
class FocusTraversalGroup : public FocusScope {
 public:
  using FocusScope::FocusScope;
};

// Stops the subtree from taking focus.
class ExcludeFocus : public StatelessView {
 public:
  ExcludeFocus(ViewPtr child, bool excluding = true) : child(std::move(child)), excluding(excluding) {}
  ViewPtr build(BuildContext& ctx) const override;
  ViewPtr child;
  bool excluding;
};

}  // namespace tk
