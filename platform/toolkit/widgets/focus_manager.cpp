#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scrollable.h"
#include <Qt>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace tk {
namespace {
bool g_managerAlive = false;  // false again once the manager is being destroyed at exit
}  // namespace

FocusNode::~FocusNode() { detach(); }
void FocusNode::dispose() {
  detach();
  ChangeNotifier::dispose();
}

FocusScopeNode* FocusNode::enclosingScope() const {
  for (FocusNode* p = parent_; p; p = p->parent_)
    if (p->isScope()) return static_cast<FocusScopeNode*>(p);
  return nullptr;
}

bool FocusNode::hasPrimaryFocus() const { return FocusManager::instance().primaryFocus() == this; }
bool FocusNode::hasFocus() const {
  for (FocusNode* n = FocusManager::instance().primaryFocus(); n; n = n->parent_)
    if (n == this) return true;
  return false;
}

bool FocusNode::focusable() const {
  if (!canRequestFocus) return false;
  for (FocusNode* p = parent_; p; p = p->parent_)
    if (!p->descendantsAreFocusable) return false;
  return true;
}

bool FocusNode::traversable() const {
  if (!focusable() || skipTraversal) return false;
  for (FocusNode* p = parent_; p; p = p->parent_)
    if (!p->descendantsAreTraversable) return false;
  return true;
}

namespace {
// The keyboard stays where it was when the focused node went away from under `formerParent` (a
// sheet whose page went, a page whose pressed button went): the scope around it takes the focus
// after the frame, when nothing took it meanwhile. The scope is looked up again then by address,
// as it may be gone too.
void keepFocusNear(FocusNode* formerParent) {
  auto& fm = FocusManager::instance();
  if (fm.primaryFocus()) return;
  FocusScopeNode* scope = nullptr;
  for (FocusNode* p = formerParent; p && !scope; p = p->parent())
    if (p->isScope() && p != &fm.rootScope()) scope = static_cast<FocusScopeNode*>(p);
  if (!scope) return;
  Scheduler::instance().addPostFrameCallback([scope](Duration) {
    if (!g_managerAlive) return;
    auto& m = FocusManager::instance();
    if (m.primaryFocus()) return;
    const std::vector<FocusNode*> nodes = m.rootScope().descendants();
    if (std::find(nodes.begin(), nodes.end(), scope) == nodes.end() || !scope->focusable()) return;
    scope->requestFocus();
  }, true);
}
}  // namespace

void FocusNode::reparent(FocusNode* parent) {
  if (parent == parent_) return;
  bool had = hasFocus();
  FocusNode* former = parent_;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (had && !parent_) {
    // The focus left the tree with this node: the nodes that showed it, here and above, hear so.
    FocusManager::instance().nodeRemoved(this);
    notifyListeners();
    for (FocusNode* p = former; p; p = p->parent_) p->notifyListeners();
    keepFocusNear(former);
  } else if (had) {
    // The focus moved with the node: the ancestors it left and those it reached hear of it, or a
    // ring drawn for the old place stays on.
    std::vector<FocusNode*> before, after;
    for (FocusNode* p = former; p; p = p->parent_) before.push_back(p);
    for (FocusNode* p = parent_; p; p = p->parent_) after.push_back(p);
    std::vector<FocusNode*> changed;
    for (FocusNode* x : before)
      if (std::find(after.begin(), after.end(), x) == after.end()) changed.push_back(x);
    for (FocusNode* x : after)
      if (std::find(before.begin(), before.end(), x) == before.end()) changed.push_back(x);
    for (FocusNode* x : changed) x->notifyListeners();
  }
}

void FocusNode::detach() {
  FocusNode* former = parent_;
  if (parent_) std::erase(parent_->children_, this);
  parent_ = nullptr;
  const bool held = g_managerAlive && hasFocus();
  // Told while the children still hang here, so that a focus below this node is found and lost.
  if (g_managerAlive) FocusManager::instance().nodeRemoved(this);
  for (auto* c : std::vector<FocusNode*>(children_)) c->parent_ = nullptr;
  children_.clear();
  if (!g_managerAlive) return;
  if (!held) return;
  for (FocusNode* p = former; p; p = p->parent_) p->notifyListeners();
  keepFocusNear(former);
}

void FocusNode::requestFocus() {
  if (isScope()) {
    auto* s = static_cast<FocusScopeNode*>(this);
    if (FocusNode* c = s->focusedChild()) return c->requestFocus();
  }
  if (!focusable()) return;
  FocusManager::instance().setPrimaryFocus(this);
}

void FocusNode::unfocus() {
  if (!hasFocus()) return;
  FocusScopeNode* scope = enclosingScope();
  if (scope) scope->forget(this);
  FocusManager::instance().setPrimaryFocus(scope && scope != &FocusManager::instance().rootScope() ? scope : nullptr);
}

std::vector<FocusNode*> FocusNode::descendants() const {
  std::vector<FocusNode*> out;
  std::function<void(const FocusNode*)> walk = [&](const FocusNode* n) {
    for (auto* c : n->children_) {
      out.push_back(c);
      walk(c);
    }
  };
  walk(this);
  return out;
}

std::vector<FocusNode*> FocusNode::traversalDescendants() const {
  std::vector<FocusNode*> out;
  std::function<void(const FocusNode*)> walk = [&](const FocusNode* n) {
    if (!n->descendantsAreTraversable || !n->descendantsAreFocusable) return;
    for (auto* c : n->children_) {
      if (!c->isScope() && c->traversable()) out.push_back(c);
      walk(c);
    }
  };
  walk(this);
  return out;
}

FocusNode* FocusScopeNode::focusedChild() const {
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    // Still below this scope?
    for (FocusNode* p = (*it)->parent(); p; p = p->parent())
      if (p == this) return *it;
  }
  return nullptr;
}

void FocusScopeNode::forget(FocusNode* n) { std::erase(history, n); }
void FocusScopeNode::remember(FocusNode* n) {
  n->remembered_ = true;
  std::erase(history, n);
  history.push_back(n);
}

FocusManager::FocusManager() { g_managerAlive = true; }

// Runs before the root scope is destroyed, so that nodes going away at exit do not call back.
FocusManager::~FocusManager() { g_managerAlive = false; }

FocusManager& FocusManager::instance() {
  static FocusManager m;
  return m;
}

void FocusManager::setPrimaryFocus(FocusNode* n) {
  if (n == primary_) return;
  std::vector<FocusNode*> before, after;
  for (FocusNode* p = primary_; p; p = p->parent_) before.push_back(p);
  for (FocusNode* p = n; p; p = p->parent_) after.push_back(p);
  primary_ = n;
  for (FocusNode* p = n ? n->parent_ : nullptr; p; p = p->parent_)
    if (p->isScope()) static_cast<FocusScopeNode*>(p)->remember(n);
  // Nodes whose focus changed (and both primaries) notify, each once.
  std::vector<FocusNode*> changed;
  for (auto* x : before)
    if (std::find(after.begin(), after.end(), x) == after.end()) changed.push_back(x);
  for (auto* x : after)
    if (std::find(before.begin(), before.end(), x) == before.end()) changed.push_back(x);
  if (!before.empty() && std::find(changed.begin(), changed.end(), before.front()) == changed.end()) changed.push_back(before.front());
  if (!after.empty() && std::find(changed.begin(), changed.end(), after.front()) == changed.end()) changed.push_back(after.front());
  for (auto* x : changed) x->notifyListeners();
  if (onPrimaryFocusChanged) onPrimaryFocusChanged(n);
  changes.notifyListeners();
}

void FocusManager::setHighlightMode(FocusHighlightMode m) {
  if (m == mode_) return;
  mode_ = m;
  for (auto& l : highlightListeners) l(m);
  changes.notifyListeners();
}

bool FocusManager::handleKeyEvent(const KeyEvent& e) {
  for (auto& h : globalKeyHandlers) guarded("services", "in a global key handler", [&] { h(e); });
  setHighlightMode(FocusHighlightMode::traditional);
  for (FocusNode* n = primary_; n; n = n->parent_) {
    if (!n->onKeyEvent) continue;
    KeyEventResult r = KeyEventResult::ignored;
    guarded("services", "in a key handler", [&] { r = n->onKeyEvent(*n, e); });
    if (r == KeyEventResult::handled) return true;
    if (r == KeyEventResult::skipRemainingHandlers) return false;
  }
  if (e.isDownOrRepeat() && e.key == Qt::Key_Tab && !e.ctrl() && !e.alt()) return e.shift() ? previousFocus() : nextFocus();
  if (e.isDownOrRepeat() && e.key == Qt::Key_Backtab) return previousFocus();
  return false;
}

void FocusManager::requestFocusByTraversal(FocusNode& n) {
  n.requestFocus();
  // A scope hands the focus to a node of its own: that one is shown.
  FocusNode* focused = primary_;
  if (!focused || !focused->context || !focused->context->mounted()) return;
  (void)Scrollable::ensureVisible(*focused->context, 0, Duration(0), curves::ease, true);
}

static FocusScopeNode* traversalScope(FocusNode* from, FocusScopeNode& root) {
  FocusScopeNode* s = from ? (from->isScope() ? static_cast<FocusScopeNode*>(from) : from->enclosingScope()) : &root;
  return s ? s : &root;
}

static bool moveFocus(FocusManager& m, bool forward) {
  FocusNode* from = m.primaryFocus();
  FocusScopeNode* scope = traversalScope(from, m.rootScope());
  while (scope) {
    auto order = scope->traversalDescendants();
    if (!order.empty()) {
      auto it = std::find(order.begin(), order.end(), from);
      if (it == order.end()) {
        m.requestFocusByTraversal(*(forward ? order.front() : order.back()));
        return true;
      }
      long idx = it - order.begin() + (forward ? 1 : -1);
      if (idx >= 0 && idx < long(order.size())) {
        m.requestFocusByTraversal(*order[size_t(idx)]);
        return true;
      }
      if (scope->traversalEdgeLoops || !scope->enclosingScope()) {
        m.requestFocusByTraversal(*(forward ? order.front() : order.back()));
        return true;
      }
    }
    // Hand over to the enclosing scope, continuing after this one.
    from = scope;
    FocusScopeNode* up = scope->enclosingScope();
    if (!up) return false;
    auto outer = up->traversalDescendants();
    // Continue from the last (or first) member of the inner scope within the outer order.
    auto inner = scope->traversalDescendants();
    if (!inner.empty()) from = forward ? inner.back() : inner.front();
    auto it = std::find(outer.begin(), outer.end(), from);
    if (it != outer.end()) {
      long idx = it - outer.begin() + (forward ? 1 : -1);
      if (idx >= 0 && idx < long(outer.size())) {
        m.requestFocusByTraversal(*outer[size_t(idx)]);
        return true;
      }
    }
    scope = up;
  }
  return false;
}

bool FocusManager::nextFocus() { return moveFocus(*this, true); }
bool FocusManager::previousFocus() { return moveFocus(*this, false); }
bool FocusManager::focusInDirection(TraversalDirection d) {
  FocusNode* from = primary_;
  FocusScopeNode* scope = traversalScope(from, root_);
  // Going back the way we came returns to the node we left.
  TraversalDirection opposite = d == TraversalDirection::up ? TraversalDirection::down
                                : d == TraversalDirection::down ? TraversalDirection::up
                                : d == TraversalDirection::left ? TraversalDirection::right
                                                                : TraversalDirection::left;
  if (!scope->directionalHistory.empty() && scope->directionalHistory.back().first == opposite) {
    FocusNode* back = scope->directionalHistory.back().second;
    scope->directionalHistory.pop_back();
    auto all = scope->traversalDescendants();
    if (std::find(all.begin(), all.end(), back) != all.end()) {
      requestFocusByTraversal(*back);
      return true;
    }
  }
  if (!from) return nextFocus();
  Rect fr = from->rect();
  FocusNode* best = nullptr;
  double bestScore = kInfinity;
  for (auto* n : scope->traversalDescendants()) {
    if (n == from) continue;
    Rect r = n->rect();
    double dist;
    bool ok;
    switch (d) {
      case TraversalDirection::down: ok = r.top >= fr.bottom - 1; dist = r.top - fr.bottom; break;
      case TraversalDirection::up: ok = r.bottom <= fr.top + 1; dist = fr.top - r.bottom; break;
      case TraversalDirection::right: ok = r.left >= fr.right - 1; dist = r.left - fr.right; break;
      default: ok = r.right <= fr.left + 1; dist = fr.left - r.right; break;
    }
    if (!ok) continue;
    bool vertical = d == TraversalDirection::up || d == TraversalDirection::down;
    double cross = vertical ? std::abs(r.center().dx - fr.center().dx) : std::abs(r.center().dy - fr.center().dy);
    double score = dist * dist + cross * cross * 4;
    if (score < bestScore) { bestScore = score; best = n; }
  }
  if (!best) return false;
  from->remembered_ = true;
  scope->directionalHistory.push_back({d, from});
  requestFocusByTraversal(*best);
  return true;
}

void FocusManager::nodeRemoved(FocusNode* n) {
  std::function<void(FocusScopeNode*)> clean = [&](FocusScopeNode* s) {
    s->forget(n);
    std::erase_if(s->directionalHistory, [n](auto& p) { return p.second == n; });
  };
  // Most nodes (every card scrolled away) were never focused: no history to clean.
  if (n->remembered_) {
    clean(&root_);
    for (auto* d : root_.descendants())
      if (d->isScope()) clean(static_cast<FocusScopeNode*>(d));
  }
  bool lost = false;
  std::vector<FocusNode*> below;  // the nodes under `n` that held the focus with it
  for (FocusNode* p = primary_; p; p = p->parent_) {
    if (p == n) {
      lost = true;
      break;
    }
    below.push_back(p);
  }
  if (lost) {
    primary_ = nullptr;
    // Their rings and highlights go, or they would stay drawn after the focus went elsewhere.
    for (FocusNode* x : below) x->notifyListeners();
    if (onPrimaryFocusChanged) onPrimaryFocusChanged(nullptr);
    changes.notifyListeners();
  }
}

}  // namespace tk
