#pragma once
// Guards the route it is in against being popped.
#include "platform/toolkit/widgets/element.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// Asks the enclosing route for permission to pop.
class PopScope : public StatefulView {
 public:
  PopScope(ViewPtr child, std::function<bool()> canPop, std::function<void(bool)> onPopInvoked = {})
      : child(std::move(child)), canPop(std::move(canPop)), onPopInvoked(std::move(onPopInvoked)) {}
  ViewPtr child;
  std::function<bool()> canPop;
  std::function<void(bool)> onPopInvoked;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
