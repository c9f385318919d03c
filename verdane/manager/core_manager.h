#pragma once
// The manager of the root view that reacts to the core: every push event becomes a state change
// or an action call, new connections are batched, the log stream follows the settings and the
// configuration is re-applied when the inputs of a setup change.
#include "platform/toolkit/widgets/element.h"
#include <functional>

namespace ks {

namespace core {
class CoreEventManager;
}

// Listens to `events` (not owned; it outlives the view) from its set-up to its disposal.
// `inForeground` answers whether the app's window is in the foreground (resumed); without it the
// binding's lifecycle state is read.
class CoreManager : public tk::StatefulView {
 public:
  CoreManager(core::CoreEventManager& events, tk::ViewPtr child, std::function<bool()> inForeground = {})
      : events(events), child(std::move(child)), inForeground(std::move(inForeground)) {}
  core::CoreEventManager& events;
  tk::ViewPtr child;
  std::function<bool()> inForeground;
  std::unique_ptr<tk::StateBase> createState() const override;

  // At most this many new connections wait for a flush, for at most kRequestBatchWait.
  static constexpr int kRequestBatchSize = 100;
  static constexpr int kRequestBatchWaitMs = 300;
};

}  // namespace ks
