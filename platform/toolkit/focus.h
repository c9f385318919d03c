#pragma once
// Keyboard focus: nodes and scopes, the focus manager, traversal, shortcuts and actions.
#include "platform/toolkit/element.h"
#include <QKeySequence>
#include <typeindex>

namespace tk {

struct KeyEvent {
  enum class Type { down, repeat, up } type = Type::down;
  int key = 0;                  // logical key (Qt::Key)
  quint32 physicalKey = 0;      // native scan code
  QString character;
  Qt::KeyboardModifiers modifiers;
  bool keypad = false;          // numpad Enter is Enter with this flag
  Duration timeStamp{0};
  bool isDownOrRepeat() const { return type != Type::up; }
  bool ctrl() const { return modifiers & Qt::ControlModifier; }
  bool shift() const { return modifiers & Qt::ShiftModifier; }
  bool alt() const { return modifiers & Qt::AltModifier; }
  bool meta() const { return modifiers & Qt::MetaModifier; }
};

enum class KeyEventResult { handled, ignored, skipRemainingHandlers };
enum class TraversalDirection { up, right, down, left };
enum class FocusHighlightMode { touch, traditional };

class FocusScopeNode;
class FocusManager;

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
};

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
  std::vector<FocusNode*> history;
  // Directional history: the node that was left in each direction, so that going back returns.
  std::vector<std::pair<TraversalDirection, FocusNode*>> directionalHistory;
};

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
  // Called by a node that goes away.
  void nodeRemoved(FocusNode* n);
  std::function<void(FocusNode*)> onPrimaryFocusChanged;
  std::function<void(Rect)> onRevealRequested;  // scroll-into-view of a newly focused node

 private:
  FocusScopeNode root_{"root"};
  FocusNode* primary_ = nullptr;
  FocusHighlightMode mode_ = FocusHighlightMode::traditional;
};

// ---------------------------------------------------------------- views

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

// ---------------------------------------------------------------- intents and actions

class Intent {
 public:
  virtual ~Intent() = default;
};
struct ActivateIntent : Intent {};
struct ButtonActivateIntent : Intent {};
struct DismissIntent : Intent {};
struct DoNothingIntent : Intent {};
struct NextFocusIntent : Intent {};
struct PreviousFocusIntent : Intent {};
struct DirectionalFocusIntent : Intent {
  explicit DirectionalFocusIntent(TraversalDirection d) : direction(d) {}
  TraversalDirection direction;
};
using IntentPtr = std::shared_ptr<const Intent>;

class Action {
 public:
  virtual ~Action() = default;
  virtual bool isEnabled(const Intent&) const { return true; }
  virtual bool consumesKey(const Intent&) const { return true; }
  virtual void invoke(const Intent& i) = 0;
};
template <class I>
class CallbackAction : public Action {
 public:
  explicit CallbackAction(std::function<void(const I&)> f, std::function<bool()> enabled = {})
      : f_(std::move(f)), enabled_(std::move(enabled)) {}
  bool isEnabled(const Intent&) const override { return !enabled_ || enabled_(); }
  void invoke(const Intent& i) override { f_(static_cast<const I&>(i)); }

 private:
  std::function<void(const I&)> f_;
  std::function<bool()> enabled_;
};
using ActionPtr = std::shared_ptr<Action>;

class Actions : public ProxyView {
 public:
  Actions(std::map<std::type_index, ActionPtr> actions, ViewPtr child) : ProxyView(std::move(child)), actions(std::move(actions)) {}
  std::map<std::type_index, ActionPtr> actions;
  std::unique_ptr<Element> createElement() const override;
  // The nearest enabled action for the intent's type, looking up from `ctx`.
  static Action* find(BuildContext& ctx, const Intent& i);
  // Invokes it; false when none is enabled.
  static bool invoke(BuildContext& ctx, const Intent& i);
};
template <class I>
std::pair<std::type_index, ActionPtr> action(std::function<void(const I&)> f, std::function<bool()> enabled = {}) {
  return {typeid(I), std::make_shared<CallbackAction<I>>(std::move(f), std::move(enabled))};
}

// Keys with modifiers; Num Lock is ignored.
struct SingleActivator {
  int key = 0;
  bool control = false, shift = false, alt = false, meta = false;
  bool includeRepeats = true;
  bool accepts(const KeyEvent& e) const;
};
struct CharacterActivator {
  QString character;
  bool control = false, alt = false, meta = false;
  bool accepts(const KeyEvent& e) const;
};
struct ShortcutActivator {
  std::variant<SingleActivator, CharacterActivator> v;
  ShortcutActivator(SingleActivator s) : v(s) {}
  ShortcutActivator(CharacterActivator c) : v(std::move(c)) {}
  bool accepts(const KeyEvent& e) const {
    return std::visit([&](auto& a) { return a.accepts(e); }, v);
  }
};

class Shortcuts : public StatelessView {
 public:
  Shortcuts(std::vector<std::pair<ShortcutActivator, IntentPtr>> map, ViewPtr child)
      : shortcuts(std::move(map)), child(std::move(child)) {}
  std::vector<std::pair<ShortcutActivator, IntentPtr>> shortcuts;
  ViewPtr child;
  ViewPtr build(BuildContext& ctx) const override;
};

// Focus, activation (Enter, Space) and hover for a control.
class FocusableActionDetector : public StatefulView {
 public:
  explicit FocusableActionDetector(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  bool enabled = true;
  bool autofocus = false;
  FocusNode* focusNode = nullptr;
  std::map<std::type_index, ActionPtr> actions;
  std::vector<std::pair<ShortcutActivator, IntentPtr>> shortcuts;
  std::function<void(bool)> onShowFocusHighlight;
  std::function<void(bool)> onShowHoverHighlight;
  std::function<void(bool)> onFocusChange;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
