/*
 * Keeps a fixed row of focus nodes, which take no focus themselves, under one parent in slot
 * order, so that views wrapped by index follow that order and not the order of mounting.
 */
#include "verdane/ui/focus_order.h"

#include "platform/toolkit/widgets/focus_scope.h"

#include <algorithm>

namespace ks::ui {

FocusOrder::FocusOrder(int count) {
  for (int i = 0; i < count; ++i) {
    auto n = std::make_unique<tk::FocusNode>(QStringLiteral("focus order %1").arg(i));
    n->canRequestFocus = false;
    n->skipTraversal = true;
    slots_.push_back(std::move(n));
  }
}

FocusOrder::~FocusOrder() {
  // Must run before the vector frees the nodes.
  for (auto& n : slots_) n->dispose();
}

void FocusOrder::seat(tk::BuildContext& ctx) {
  tk::FocusNode* parent = tk::Focus::maybeOf(ctx);
  if (!parent) parent = &tk::FocusManager::instance().rootScope();
  // In order when each slot sits under `parent` after the one before it.
  auto inOrder = [&] {
    const auto& kids = parent->children();
    long last = -1;
    for (const auto& n : slots_) {
      auto it = std::find(kids.begin(), kids.end(), n.get());
      if (it == kids.end()) return false;
      const long at = it - kids.begin();
      if (at < last) return false;
      last = at;
    }
    return true;
  };
  if (inOrder()) return;
  for (auto& n : slots_) {
    // Reparenting could disturb a focus held inside a slot, so the order is left for a later call.
    if (n->hasFocus()) return;
  }
  // All are detached first, so the second loop alone sets the order.
  for (auto& n : slots_) n->reparent(nullptr);
  for (auto& n : slots_) n->reparent(parent);
}

tk::ViewPtr FocusOrder::wrap(int i, tk::ViewPtr child) const {
  // The node stays owned here and must outlive the view; at() throws on an index out of range.
  return tk::mk<tk::Focus>(std::move(child), slots_.at(size_t(i)).get());
}

}  // namespace ks::ui
