/*
 * Tracks whether the keyboard last moved the focus, and carries arrow-key focus moves across scope
 * edges. An arrow key becomes a directional intent, whose action first lets the focus manager
 * search the current scope and then looks through the enclosing scopes for the nearest node ahead.
 * The flag is separate from that path: it is set by a global key handler and cleared by a global
 * pointer route, both of which act only while something is attached. Page scopes have edge looping
 * turned off, which lets a move leave the page.
 */
#include "tessel_ui/theme/focus_traversal.h"

#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include <Qt>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

#include <algorithm>
#include <cmath>

namespace tessel {

FocusMovedByKey& FocusMovedByKey::instance() {
  // Allocated once and not deleted, so the `this` held by the permanent key handler stays valid to
  // the end of the process.
  static FocusMovedByKey* one = new FocusMovedByKey();
  return *one;
}

void FocusMovedByKey::set(bool v) {
  // Listeners hear of changes only, not of every key or press.
  if (v == moved_) return;
  moved_ = v;
  notifyListeners();
}

void FocusMovedByKey::attach() {
  if (attached_++ > 0) return;
  // Checked apart from the count: attaching again after a full detach must not add a second
  // handler, while the pointer route is added anew each time.
  if (!keyHandlerInstalled_) {
    // Handlers cannot be removed from the focus manager; this one does nothing while detached.
    tk::FocusManager::instance().globalKeyHandlers.push_back([this](const tk::KeyEvent& e) { onKey(e); });
    keyHandlerInstalled_ = true;
  }
  pointerRoute_ = tk::GestureBinding::instance().router.addGlobalRoute([this](const tk::PointerEvent& e) {
    // Only a press clears the flag; moving the pointer leaves it as it is.
    if (e.isDown()) set(false);
  });
}

void FocusMovedByKey::detach() {
  // With two attached, the first detach stops here and the second goes on. A detach without an
  // attach is ignored, so the count does not go below zero.
  if (attached_ == 0 || --attached_ > 0) return;
  tk::GestureBinding::instance().router.removeGlobalRoute(pointerRoute_);
  moved_ = false;
}

namespace {
bool isArrow(int k) { return k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right; }

bool focusInEditableText() {
  tk::FocusNode* n = tk::FocusManager::instance().primaryFocus();
  if (!n || !n->context || !n->context->mounted()) return false;
  // The focus node may sit below the text field's own element, so the whole chain of parents is
  // searched.
  for (tk::Element* e = &n->context->element(); e; e = e->parent())
    if (dynamic_cast<const tk::EditableText*>(&e->view())) return true;
  return false;
}
}  // namespace

void FocusMovedByKey::onKey(const tk::KeyEvent& e) {
  if (attached_ == 0 || moved_ || !e.isDownOrRepeat()) return;
  // Shift+Tab reaches us as Backtab.
  const bool tab = e.key == Qt::Key_Tab || e.key == Qt::Key_Backtab;
  // Arrows inside a text field move the caret rather than the focus, so they do not count there;
  // Tab and the select keys count everywhere.
  if (tab || remoteSelectKeys().count(e.key) || (isArrow(e.key) && !focusInEditableText())) set(true);
}

const std::set<int>& remoteSelectKeys() {
  // Select, Enter and numpad Enter; game pads reach us as none of these.
  static const std::set<int> keys{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter};
  return keys;
}

namespace PageTraversalPolicy {

namespace {

// Strict: a node is not its own ancestor.
bool isAncestor(const tk::FocusNode* maybeAncestor, const tk::FocusNode* n) {
  for (const tk::FocusNode* p = n->parent(); p; p = p->parent())
    if (p == maybeAncestor) return true;
  return false;
}

// Whether `n` is reachable from `s` without passing a scope that skips traversal or a node whose
// descendants are not traversable.
bool uncoveredIn(const tk::FocusNode* n, const tk::FocusNode* s) {
  for (const tk::FocusNode* p = n->parent(); p; p = p->parent()) {
    // Reaching `s` ends the walk before its own skipTraversal is looked at.
    if (p == s) return true;
    if (p->isScope() && p->skipTraversal) return false;
    for (const tk::FocusNode* q = p; q; q = q->parent())
      if (!q->descendantsAreTraversable) return false;
  }
  return true;
}

// Searches the enclosing scopes from the inside out, stopping before the root scope, which is not
// searched. Null when none of them has a node ahead.
tk::FocusNode* findOutside(tk::FocusScopeNode* scope, const tk::Rect& rect, tk::TraversalDirection d) {
  tk::FocusScopeNode* root = &tk::FocusManager::instance().rootScope();
  for (tk::FocusScopeNode* s = scope->enclosingScope(); s && s != root; s = s->enclosingScope()) {
    // A scope that cannot take focus is passed over, but the walk goes on to the scopes around it.
    if (!s->focusable()) continue;
    std::vector<tk::FocusNode*> candidates;
    for (tk::FocusNode* n : s->traversalDescendants()) {
      // Leaves out the scope being left, everything inside it and everything that contains it,
      // since moving to one of those would not leave the scope.
      if (n == scope || isAncestor(scope, n) || isAncestor(n, scope) || !uncoveredIn(n, s)) continue;
      if (n->isScope()) continue;
      candidates.push_back(n);
    }
    // The innermost scope with a match wins, even when an outer one holds a closer node.
    if (auto* best = nearestInDirection(rect, candidates, d)) return best;
  }
  return nullptr;
}

}  // namespace

// Works in two passes: candidates in the band of `rect` are ranked by distance along the
// direction, and only left and right fall back to those outside it.
tk::FocusNode* nearestInDirection(const tk::Rect& rect, const std::vector<tk::FocusNode*>& candidates,
                                  tk::TraversalDirection d) {
  using D = tk::TraversalDirection;
  const bool vertical = d == D::up || d == D::down;
  struct Scored {
    tk::FocusNode* node;
    bool inBand;
    double along, across;
  };
  std::vector<Scored> ahead;
  for (tk::FocusNode* n : candidates) {
    const tk::Rect r = n->rect();
    const tk::Offset c = r.center();
    // A candidate is ahead when its centre is at or past the edge, so slight overlap is allowed.
    // Going down from a bottom of 50, one spanning 45 to 75 has its centre at 60 and counts; its
    // distance of -5 is later raised to 0.
    bool isAhead = false;
    double along = 0;
    switch (d) {
      case D::up: isAhead = c.dy <= rect.top; along = rect.top - r.bottom; break;
      case D::down: isAhead = c.dy >= rect.bottom; along = r.top - rect.bottom; break;
      case D::left: isAhead = c.dx <= rect.left; along = rect.left - r.right; break;
      case D::right: isAhead = c.dx >= rect.right; along = r.left - rect.right; break;
    }
    if (!isAhead) continue;
    // The comparisons are strict, so a candidate that merely touches the band's edge is outside
    // it.
    const bool inBand = vertical ? (r.right > rect.left && r.left < rect.right) : (r.bottom > rect.top && r.top < rect.bottom);
    const double across = vertical ? std::abs(c.dx - rect.center().dx) : std::abs(c.dy - rect.center().dy);
    ahead.push_back({n, inBand, std::max(0.0, along), across});
  }
  const Scored* best = nullptr;
  for (const Scored& s : ahead)
    if (s.inBand && (!best || s.along < best->along || (s.along == best->along && s.across < best->across))) best = &s;
  if (best) return best->node;
  if (vertical) return nullptr;
  // The ranking is reversed here: the sideways offset decides first. Going right, a node 200 away
  // and 60 off centre beats one 10 away and 80 off centre.
  for (const Scored& s : ahead)
    if (!best || s.across < best->across || (s.across == best->across && s.along < best->along)) best = &s;
  return best ? best->node : nullptr;
}

bool inDirection(tk::FocusNode& current, tk::TraversalDirection d) {
  auto& fm = tk::FocusManager::instance();
  // A focused scope is searched as itself, not through the scope around it.
  tk::FocusScopeNode* scope = current.isScope() ? static_cast<tk::FocusScopeNode*>(&current) : current.enclosingScope();
  if (!scope) return fm.focusInDirection(d);
  if (fm.focusInDirection(d)) return true;
  tk::FocusNode* target = findOutside(scope, current.rect(), d);
  if (!target) return false;
  // Directional history is dropped on both sides of the crossing, so no record of earlier moves in
  // either scope carries over it.
  scope->directionalHistory.clear();
  if (tk::FocusScopeNode* targetScope = target->isScope() ? static_cast<tk::FocusScopeNode*>(target) : target->enclosingScope())
    targetScope->directionalHistory.clear();
  fm.requestFocusByTraversal(*target);
  return true;
}

}  // namespace PageTraversalPolicy

namespace {
// Moves the focus from the primary focus; the key counts as handled only when it moved.
class PageDirectionalFocusAction : public tk::Action {
 public:
  // Reports the outcome of the latest invoke, so it is meaningful only after that call.
  bool consumesKey(const tk::Intent&) const override { return moved_; }
  void invoke(const tk::Intent& i) override {
    tk::FocusNode* primary = tk::FocusManager::instance().primaryFocus();
    // The cast relies on this action being registered for DirectionalFocusIntent alone. Without a
    // primary focus nothing moves and the key stays unhandled.
    moved_ = primary && PageTraversalPolicy::inDirection(*primary, static_cast<const tk::DirectionalFocusIntent&>(i).direction);
  }

 private:
  bool moved_ = false;
};
}  // namespace

tk::ViewPtr PageTraversal::build(tk::BuildContext&) const {
  using D = tk::TraversalDirection;
  static const std::vector<std::pair<tk::ShortcutActivator, tk::IntentPtr>> keys{
      {tk::SingleActivator{Qt::Key_Up}, std::make_shared<tk::DirectionalFocusIntent>(D::up)},
      {tk::SingleActivator{Qt::Key_Down}, std::make_shared<tk::DirectionalFocusIntent>(D::down)},
      {tk::SingleActivator{Qt::Key_Left}, std::make_shared<tk::DirectionalFocusIntent>(D::left)},
      {tk::SingleActivator{Qt::Key_Right}, std::make_shared<tk::DirectionalFocusIntent>(D::right)}};
  // Made anew in each build because the action carries state, while the constant key table is
  // shared.
  std::map<std::type_index, tk::ActionPtr> actions{{typeid(tk::DirectionalFocusIntent), std::make_shared<PageDirectionalFocusAction>()}};
  return tk::mk<tk::Actions>(std::move(actions), tk::mk<tk::Shortcuts>(keys, child));
}

namespace {
class PageFocusScopeState : public tk::State<PageFocusScope> {
 public:
  void initState() override { node_.traversalEdgeLoops = false; }
  void dispose() override { node_.dispose(); }
  tk::ViewPtr build(tk::BuildContext&) override { return tk::mk<tk::FocusScope>(view().child, &node_); }

 private:
  // Held by value and lent to the FocusScope by pointer, so the node keeps its identity across
  // rebuilds.
  tk::FocusScopeNode node_{"page"};
};
}  // namespace

std::unique_ptr<tk::StateBase> PageFocusScope::createState() const { return std::make_unique<PageFocusScopeState>(); }

}  // namespace tessel
