#include "verdane/providers/action_store.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/orphan_sweep.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include "verdane/providers/action_system.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include <QDir>
#include <QSet>
#include <qcoro/qcorofuture.h>
#include <vector>

namespace ks {

namespace {

struct StoredIds {
  QList<int64_t> profiles, scripts;
  QStringList providerFiles;
};

QCoro::Task<void> clearEffectLogged(core::CoreController* core, int64_t id) {
  try {
    auto call = core->handler().clearEffect(id);
    co_await std::move(call);
  } catch (...) {
    const auto error = std::current_exception();
    commonPrint().log(QStringLiteral("clearEffect(") + QString::number(id) + QStringLiteral(") failed: ") +
                          core::failureText(error),
                      LogLevel::warning);
  }
}

}  // namespace

StorePort* noStorePort(sc::Ref ref) {
  auto* port = new StorePort();
  ref.onDispose([port] { delete port; });
  return port;
}

QList<int64_t> providerFolderProfileIds(const QString& providersRoot) {
  QList<int64_t> ids;
  const QFileInfoList entries = QDir(providersRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& e : entries) {
    bool ok = false;
    const qint64 id = e.fileName().toLongLong(&ok);
    if (ok && id >= 1) ids << id;
  }
  return ids;
}

void StoreAction::setClearing(bool clearing) {
  clearing_ = clearing;
  StorePort* port = ref().read(storePortProvider);
  if (port->setClearing) port->setClearing(clearing);
}

QCoro::Task<void> StoreAction::shakingStore() {
  auto self = guard();
  storage::ShakeArgs args;
  for (const Profile& p : ref().read(profilesProvider)) args.profileIds.insert(p.id);
  auto scriptsRead = ref().container().future(scriptsProvider);
  const QList<Script> scripts = co_await std::move(scriptsRead);
  for (const Script& s : scripts) args.scriptIds.insert(s.id);
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  if (database) {
    auto reading = database->run([](db::Database& d) {
      return StoredIds{d.profilesDao().ids(), d.scriptsDao().ids(), d.clashProvidersDao().fileNames()};
    });
    const StoredIds stored = co_await std::move(reading);
    for (int64_t id : stored.profiles) args.profileIds.insert(id);
    for (int64_t id : stored.scripts) args.scriptIds.insert(id);
    for (const QString& name : stored.providerFiles) args.providerFileNames.insert(name);
  }
  if (!self) co_return;
  auto listing = storage::shakingProfileTask(std::move(args));
  const QStringList orphans = co_await std::move(listing);
  // All deletions start at once; every orphan is deleted even when one cannot be, and the sweep
  // then fails with the first error.
  std::vector<QCoro::Task<>> deletions;
  deletions.reserve(orphans.size());
  for (const QString& path : orphans) deletions.push_back(storage::safeDeletePathAsync(path));
  std::exception_ptr failed;
  for (auto& deleting : deletions) {
    try {
      co_await std::move(deleting);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

QCoro::Task<void> StoreAction::handleClear() {
  auto self = guard();
  setClearing(true);
  try {
    QSet<int64_t> ids;
    for (const Profile& p : ref().read(profilesProvider)) ids.insert(p.id);
    for (int64_t id : providerFolderProfileIds(storage::appPath().getProvidersRootPath())) ids.insert(id);
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    std::vector<rt::Future<void>> clears;
    for (int64_t id : ids) clears.push_back(rt::toFuture(clearEffectLogged(core, id)));
    for (auto& c : clears) co_await c;
    StorePort* port = ref().read(storePortProvider);
    if (port->clearAppData) {
      auto clearing = port->clearAppData();
      co_await std::move(clearing);
    }
    if (port->setClearing) port->setClearing(true);  // drops a save scheduled meanwhile
    if (port->clearPreferences) port->clearPreferences();
  } catch (...) {
    if (self) setClearing(false);
    throw;
  }
  if (!self) co_return;
  rt::spawn([](std::shared_ptr<SystemAction> system) -> QCoro::Task<void> {
    auto exiting = system->handleExit();
    co_await exiting;
  }(ref().notifier(systemActionProvider)), QStringLiteral("exit after clear"));
}

}  // namespace ks
