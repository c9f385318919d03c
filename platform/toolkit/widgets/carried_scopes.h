#pragma once
// Popups, menus, dialogs and sheets built under a navigator far from where they open: the scopes
// around the opening place that the navigator does not see (a nested theme) go with them.
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace tk {

class ModalRoute;
class NavigatorState;

// Makes a scope again around a subtree built elsewhere.
using ScopeCarrier = std::function<ViewPtr(const InheritedView& scope, ViewPtr child)>;

// Scopes of the inherited view type `type` are carried (the kit's theme registers itself).
void carryScopesOfType(std::type_index type, ScopeCarrier carrier);

// The carried scopes around a place that a navigator's own subtree lacks, nearest first.
class CapturedScopes {
 public:
  static CapturedScopes capture(BuildContext& from, BuildContext& to);
  ViewPtr wrap(ViewPtr child) const;
  bool empty() const { return scopes_.empty(); }

 private:
  struct Held {
    std::shared_ptr<const View> view;
    const ScopeCarrier* carrier;
  };
  std::vector<Held> scopes_;
};

// Before `route` is pushed onto `nav`: its page and barrier get the scopes around `from` that
// `nav` lacks.
void carryScopesFrom(ModalRoute& route, BuildContext& from, NavigatorState& nav);
// What a route carries; empty when nothing was captured for it.
CapturedScopes carriedScopesOf(const ModalRoute& route);

}  // namespace tk
