#include "verdane/providers/action_updating.h"
#include "platform/base/logger.h"
#include "verdane/providers/runtime_state.h"

namespace ks {

Unit UpdatingAction::build(sc::Ref ref) {
  ref.onDispose([this] { cancelSweep(); });
  ref.listen(updatingKeysProvider, [this](const std::optional<OrderedSet<QString>>&, const OrderedSet<QString>& keys) {
    for (auto it = ages_.begin(); it != ages_.end();) {
      if (keys.contains(it.key())) ++it;
      else it = ages_.erase(it);
    }
    if (keys.isEmpty()) {
      cancelSweep();
      return;
    }
    if (!sweepTimer_.isActive()) sweepTimer_ = rt::Timer::periodic(kSweepPeriod, [this] { sweep(); });
  });
  return {};
}

void UpdatingAction::sweep() {
  auto keys = ref().notifier(updatingKeysProvider);
  QStringList stale;
  for (const QString& key : keys->state()) {
    if (keys->scopes().value(key, UpdatingScope::local) != UpdatingScope::core) continue;
    const rt::Millis age = ages_.value(key, 0) + kSweepPeriod;
    ages_.insert(key, age);
    if (age >= kStaleAfter) stale << key;
  }
  if (stale.isEmpty()) return;
  commonPrint().log(QStringLiteral("discard stale updating state: ") + stale.join(QStringLiteral(", ")),
                    LogLevel::warning);
  keys->stopKeys(stale);
}

}  // namespace ks
