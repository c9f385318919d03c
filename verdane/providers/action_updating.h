#pragma once
// The sweep of updating marks: a mark of work the core does is dropped once the sweep has seen
// it for 180 s, since such work can be lost with the core. Marks of the app's own work stay.
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include <QHash>

namespace ks {

// Owned by its provider; owns the sweep timer, which runs only while some key is marked.
class UpdatingAction final : public sc::Notifier<Unit> {
 public:
  static constexpr rt::Millis kSweepPeriod{30000};
  static constexpr rt::Millis kStaleAfter{180000};

  Unit build(sc::Ref ref) override;

 private:
  void sweep();
  void cancelSweep() { sweepTimer_.cancel(); }

  rt::Timer sweepTimer_;
  QHash<QString, rt::Millis> ages_;
};
inline constexpr sc::NotifierProvider<UpdatingAction> updatingActionProvider{"updatingActionProvider", sc::keepAlive};

}  // namespace ks
