/*
 * Looks up the tree for an action that matches an intent and runs it. Actions views only hold the
 * map; find() walks from the caller's own element through its parents, and invoke() builds on it.
 */
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <typeinfo>
#include <utility>

namespace tk {
namespace {
class ActionsElement : public ProxyElement {
 public:
  using ProxyElement::ProxyElement;
};
}  // namespace

std::unique_ptr<Element> Actions::createElement() const { return std::make_unique<ActionsElement>(*this); }
Action* Actions::find(BuildContext& ctx, const Intent& i) {
  for (Element* e = &ctx.element(); e; e = e->parent()) {
    if (auto* a = dynamic_cast<const Actions*>(&e->view())) {
      // The key is the intent's dynamic type, matched exactly: an action listed for a base type is
      // not found. A disabled action does not end the search, so an outer enabled one can still
      // answer.
      auto it = a->actions.find(typeid(i));
      if (it != a->actions.end() && it->second->isEnabled(i)) return it->second.get();
    }
  }
  return nullptr;
}

bool Actions::invoke(BuildContext& ctx, const Intent& i) {
  Action* a = find(ctx, i);
  if (!a) return false;
  guarded("widgets", "while invoking an action", [&] { a->invoke(i); });
  return true;
}

}  // namespace tk
