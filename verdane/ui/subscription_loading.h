#pragma once
// What the home view asks of the subscription loader: the home view hands it the panel refresh
// signals and the start-up check, and hears from it when to show the loading overlay. The loader
// implements it; the app gives the home page a factory for it.
#include "verdane/providers/shared_panel.h"

#include <functional>
#include <memory>

namespace sc {
class Container;
}

namespace ks::ui {

// One loader per home view, owned by the view's state and disposed with it.
class SubscriptionLoading {
 public:
  virtual ~SubscriptionLoading() = default;
  // A panel refresh signal the home view has not handled before.
  virtual void handlePanelRefresh(const PanelRefresh& signal) = 0;
  // Fetches and applies the subscription when needed (`force`: always).
  virtual void checkAndLoad(bool force) = 0;
  // Hides the loading overlay when what it waits for has arrived (the proxy groups changed).
  virtual void tryDismissLoading() = 0;
};

// What the home view gives its loader: whether the view is still there, and the overlay switch.
struct SubscriptionLoadingHooks {
  std::function<bool()> isMounted;
  std::function<void(bool loading)> onLoadingChanged;
};

// Makes the loader of a home view over the app's container; empty: the home view has none.
using SubscriptionLoadingFactory =
    std::function<std::unique_ptr<SubscriptionLoading>(sc::Container& container, SubscriptionLoadingHooks hooks)>;

}  // namespace ks::ui
