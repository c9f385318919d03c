/*
 * Keeps the focus tree in step with the view tree. A Focus state uses the node it was given or
 * makes its own, hangs it below the node published by the nearest marker above, or else below the
 * root scope, and publishes it in turn for the views underneath. View settings are copied onto the
 * node at the start and on updates, and a listener on the node reports focus changes back to the
 * view. Work put off to the frame's end checks a shared flag first, as the state may be gone by
 * then.
 */
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include <QRectF>
#include <algorithm>
#include <memory>
#include <utility>

namespace tk {
namespace {
class FocusMarker : public InheritedView {
 public:
  FocusMarker(FocusNode* n, ViewPtr child) : InheritedView(std::move(child)), node(n) {}
  FocusNode* node;
  // A rebuild with the same node counts as no change; only a swapped node does, since the nodes
  // below must then move under the new one.
  bool updateShouldNotify(const InheritedView& old) const override { return static_cast<const FocusMarker&>(old).node != node; }
};

class FocusState : public State<Focus> {
 public:
  void initState() override {
    if (!view().focusNode) {
      if (view().isScope) own_ = std::make_unique<FocusScopeNode>(view().debugLabel);
      else own_ = std::make_unique<FocusNode>(view().debugLabel);
    }
    apply();
    token_ = node()->addListener([this] { nodeChanged(); });
  }
  // Tells the view when the focus entered or left the node or one below it.
  void nodeChanged() {
    // A node is also notified when the focus moves between it and a node below. Going from this
    // node to its child, hasFocus() stays true, equals hadFocus_, and the view hears nothing.
    bool f = node()->hasFocus();
    if (f != hadFocus_) {
      hadFocus_ = f;
      if (view().onFocusChange) view().onFocusChange(f);
      if (mounted()) setState();
    }
  }
  FocusNode* node() const { return view().focusNode ? view().focusNode : own_.get(); }
  void apply() {
    FocusNode* n = node();
    // An unset option leaves the node's present value alone, so a node given from outside keeps
    // its own settings.
    if (view().canRequestFocus) n->canRequestFocus = *view().canRequestFocus;
    if (view().skipTraversal) n->skipTraversal = *view().skipTraversal;
    if (view().onKeyEvent) n->onKeyEvent = view().onKeyEvent;
    n->context = &context();
    n->rectGetter = [this] {
      auto* b = dynamic_cast<RenderBox*>(context().findRenderObject());
      if (!b || !b->hasSize()) return Rect();
      return Rect::fromQt(b->getTransformTo(nullptr).mapRect(QRectF(0, 0, b->size.width, b->size.height)));
    };
  }
  void didChangeDependencies() override {
    FocusNode* parent = nullptr;
    if (auto* m = context().dependOn<FocusMarker>()) parent = m->node;
    if (!parent) parent = &FocusManager::instance().rootScope();
    node()->reparent(parent);
    if (view().autofocus && !autofocused_) {
      autofocused_ = true;
      FocusNode* n = node();
      Scheduler::instance().addPostFrameCallback([n, alive = alive_](Duration) {
        // With the focus already held elsewhere, autofocus still takes it if the enclosing scope
        // has no focused node to return to, as in a newly opened scope.
        if (*alive && !FocusManager::instance().primaryFocus()) n->requestFocus();
        else if (*alive && n->enclosingScope() && !n->enclosingScope()->focusedChild()) n->requestFocus();
      });
    }
  }
  void didUpdateView(const View& old) override {
    auto& o = static_cast<const Focus&>(old);
    if (o.focusNode != view().focusNode) {
      FocusNode* prev = o.focusNode ? o.focusNode : own_.get();
      if (prev) prev->removeListener(token_);
      if (!view().focusNode && !own_) own_ = std::make_unique<FocusNode>(view().debugLabel);
      // Read before release(), which may clear it; the new node takes over the same place in the
      // tree.
      FocusNode* parent = prev ? prev->parent() : nullptr;
      if (prev && prev != own_.get()) release(prev);
      node()->reparent(parent ? parent : &FocusManager::instance().rootScope());
      token_ = node()->addListener([this] { nodeChanged(); });
    }
    apply();
  }
  void deactivate() override {}
  void dispose() override {
    *alive_ = false;
    // Goes first, because reparent(nullptr) notifies a node that held the focus, and the listener
    // would then call into a view being disposed.
    node()->removeListener(token_);
    if (own_) own_->dispose();
    else {
      if (view().focusNode->context == &context()) view().focusNode->reparent(nullptr);
      view().focusNode->onKeyEvent = view().focusNode->onKeyEvent;
    }
  }
  ViewPtr build(BuildContext&) override { return mk<FocusMarker>(node(), view().child); }

 private:
  // Lets go of a node given from outside. Two views may trade nodes in one frame (a part moving
  // ahead in the Tab order takes the other's slot): a node another view has taken stays where it
  // is, and one holding the focus waits for the frame's end, so the trade never drops the focus.
  void release(FocusNode* prev) {
    // When A and B trade, A claims B's node through apply(); B then finds A's context here and
    // leaves the node attached.
    if (prev->context != &context()) return;
    if (!prev->hasFocus()) {
      prev->reparent(nullptr);
      return;
    }
    Scheduler::instance().addPostFrameCallback([this, prev, alive = alive_](Duration) {
      if (!*alive) return;
      const std::vector<FocusNode*> nodes = FocusManager::instance().rootScope().descendants();
      // The search compares addresses only, so prev is not dereferenced until it is known to be in
      // the tree.
      if (std::find(nodes.begin(), nodes.end(), prev) == nodes.end()) return;  // gone meanwhile
      if (prev->context == &context() && prev != node()) prev->reparent(nullptr);
    });
  }

  std::unique_ptr<FocusNode> own_;
  int token_ = 0;
  bool hadFocus_ = false;
  bool autofocused_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<StateBase> Focus::createState() const { return std::make_unique<FocusState>(); }
FocusNode* Focus::maybeOf(BuildContext& ctx) {
  auto* m = ctx.dependOn<FocusMarker>();
  return m ? m->node : nullptr;
}

FocusNode* Focus::of(BuildContext& ctx) {
  FocusNode* n = maybeOf(ctx);
  return n ? n : &FocusManager::instance().rootScope();
}

ViewPtr ExcludeFocus::build(BuildContext&) const {
  // A node that lets no descendant take focus while excluding.
  struct Excluder : StatefulView {
    ViewPtr child;
    bool excluding;
    Excluder(ViewPtr c, bool e) : child(std::move(c)), excluding(e) {}
    std::unique_ptr<StateBase> createState() const override {
      struct S : State<Excluder> {
        FocusNode node{"exclude"};
        ViewPtr build(BuildContext&) override {
          // The node itself never takes the focus. focusable() and traversable() ask every
          // ancestor, so the two descendant flags below switch the whole subtree at once.
          node.canRequestFocus = false;
          node.skipTraversal = true;
          node.descendantsAreFocusable = !view().excluding;
          node.descendantsAreTraversable = !view().excluding;
          auto f = mk<Focus>(view().child, &node);
          return f;
        }
      };
      return std::make_unique<S>();
    }
  };
  return mk<Excluder>(child, excluding);
}

}  // namespace tk
