#pragma once
// The store action: upkeep of local storage. It removes the files that no stored item owns and
// clears all of the app's data; while a clear runs no settings are saved. The settings' debounced
// save itself is start-up's settings saver (one path writes them). Owned by its provider.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include <functional>
#include <qcoro/qcorotask.h>

namespace ks {

// What the store action needs of start-up: the settings saver's clearing switch (a pending save is
// dropped when it turns on) and the removal of the app's data (preferences, database, profile
// files) and of the preferences alone. The default does nothing.
struct StorePort {
  std::function<void(bool clearing)> setClearing;
  std::function<QCoro::Task<void>()> clearAppData;
  std::function<void()> clearPreferences;
};
StorePort* noStorePort(sc::Ref ref);
inline constexpr sc::Provider<StorePort*> storePortProvider{"storePortProvider", sc::keepAlive, &noStorePort};

class StoreAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Deletes the profile, provider, provider-cache and script files that belong to no profile,
  // provider or script of the state or the database. Failures reach the caller.
  QCoro::Task<void> shakingStore();
  // Asks the core to clear what each profile left (failures logged), clears the app's data and
  // starts the exit. A failure turns saving back on and reaches the caller.
  QCoro::Task<void> handleClear();
  bool isClearing() const { return clearing_; }

 private:
  void setClearing(bool clearing);
  bool clearing_ = false;
};
inline constexpr sc::NotifierProvider<StoreAction> storeActionProvider{"storeActionProvider", sc::keepAlive};

// The profile ids of the providers root's folders: names that read as a whole number of at least 1.
QList<int64_t> providerFolderProfileIds(const QString& providersRoot);

}  // namespace ks
