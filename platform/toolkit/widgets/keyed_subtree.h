#pragma once
// Gives a subtree a key.
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/widgets/element.h"
#include <utility>

namespace tk {

// Gives its child a key.
class KeyedSubtree : public StatelessView {
 public:
  KeyedSubtree(KeyPtr k, ViewPtr child) : child(std::move(child)) { key = std::move(k); }
  ViewPtr child;
  ViewPtr build(BuildContext&) const override { return child; }
};

}  // namespace tk
