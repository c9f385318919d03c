#include "verdane/providers/action_mitm.h"
#include "platform/base/logger.h"
#include "verdane/common/modules/mitm_builders.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/common/storage/ids.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/services.h"
#include "verdane/providers/state_global.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

namespace ks {

MitmModuleContent parseMitmModuleJob(const MitmModuleSource& source) {
  return parseMitmModule(source.content, source.arguments, source.resources);
}

MitmModule withMitmContent(MitmModule module, const MitmModuleContent& content) {
  // Scripts whose source is not stored yet are listed only as declared; they count all the same.
  module.scripts = std::max(content.scripts.size(), content.declaredScripts.size());
  module.asksConsent = content.asksConsent();
  const bool needsConsent = module.scripts > 0 || module.asksConsent;
  // An answer covers what its dialog showed; anything else to run or change is asked again.
  if (needsConsent && module.accepted && module.consentDigest != content.consentDigest()) {
    module.enabled = false;
    module.accepted.reset();
  }
  if (module.enabled && !module.accepted.value_or(false) && needsConsent) {
    module.enabled = false;
    module.accepted.reset();
  }
  return module;
}

QString MitmModulesAction::modulePath(const MitmModule& module) {
  return storage::appPath().mitmModulesDirPath() + QLatin1Char('/') + module.fileName();
}
QString MitmModulesAction::resourcePath(const QString& name) {
  return storage::appPath().mitmResourcesDirPath() + QLatin1Char('/') + name;
}

std::optional<MitmModule> MitmModulesAction::current(int64_t id) const {
  for (const auto& m : ref().notifier(mitmModulesProvider)->value())
    if (m.id == id) return m;
  return std::nullopt;
}

void MitmModulesAction::putModule(const MitmModule& module, bool first) {
  ref().notifier(mitmModulesProvider)->put(module, first);
}

void MitmModulesAction::release(const QStringList& names) {
  for (const QString& n : names) pendingNames_.removeOne(n);
}

QCoro::Task<QString> MitmModulesAction::storeResource(QString key, QByteArray bytes) {
  const QString name = mitmResourceName(key, bytes);
  pendingNames_ << name;  // before the write: a sweep meanwhile keeps it
  const QString path = resourcePath(name);
  if (!QFileInfo::exists(path)) {
    auto write = storage::writeAtomicallyAsync(path, std::move(bytes));
    co_await std::move(write);
  }
  co_return name;
}

QCoro::Task<OrderedMap<QString, QString>> MitmModulesAction::download(OrderedSet<QString> urls,
                                                                      std::shared_ptr<QStringList> kept,
                                                                      OrderedMap<QString, QString> previous) {
  auto self = guard();
  files::HttpClient* client = ref().read(httpClientProvider);
  GlobalState* global = ref().read(globalStateProvider);
  // Module resources come as subscriptions do, with the subscription agent.
  const QString agent = global->subscriptionAgent();
  // Every download starts at once; their results are stored in the set's order.
  std::vector<rt::Future<files::HttpReply>> fetches;
  for (const QString& url : urls) fetches.push_back(rt::toFuture(files::getFileResponseForUrl(*client, url, agent)));
  OrderedMap<QString, QString> out;
  size_t i = 0;
  for (const QString& url : urls) {
    auto fetch = fetches[i++];
    try {
      const files::HttpReply reply = co_await fetch;
      if (reply.body.size() > kResourceLimit)
        throw AppException(QStringLiteral("too_large"), QStringLiteral("too large"));
      auto store = storeResource(url, reply.body);
      const QString name = co_await std::move(store);
      *kept << name;
      out.insert(url, name);
    } catch (...) {
      commonPrint().log(QStringLiteral("MITM resource ") + url + QStringLiteral(": ") +
                            core::compactError(std::current_exception()),
                        LogLevel::warning);
      if (const QString* old = previous.find(url)) {
        *kept << *old;
        pendingNames_ << *old;
        if (QFileInfo::exists(resourcePath(*old))) out.insert(url, *old);
      }
    }
  }
  co_return out;
}

QCoro::Task<MitmModule> MitmModulesAction::save(MitmModule module, QString text, bool added, bool first) {
  auto self = guard();
  auto parse = rt::inWorker(&parseMitmModuleJob, MitmModuleSource{text, module.arguments, {}});
  const MitmModuleContent content = co_await std::move(parse);
  // A text that reads as nothing is stored all the same, new or edited: it is the user's text.
  auto kept = std::make_shared<QStringList>();
  pendingNames_ << module.fileName();
  *kept << module.fileName();
  std::exception_ptr failure;
  MitmModule result = module;
  try {
    auto fetch = download(content.resourceUrls, kept, module.resources);
    const OrderedMap<QString, QString> downloaded = co_await std::move(fetch);
    OrderedMap<QString, QString> inlined;
    for (const auto& [key, value] : content.inlineResources) {
      auto store = storeResource(key, value.toUtf8());
      const QString name = co_await std::move(store);
      *kept << name;
      inlined.insert(key, name);
    }
    auto write = storage::writeAtomicallyAsync(modulePath(module), text.toUtf8());
    co_await std::move(write);
    const std::optional<MitmModule> base = added ? std::optional<MitmModule>(module) : (self ? current(module.id) : std::nullopt);
    if (self && base) {
      OrderedMap<QString, QString> resources = mitmAttachments(base->url, base->resources);
      for (const auto& [k, v] : downloaded) resources.insert(k, v);
      for (const auto& [k, v] : inlined) resources.insert(k, v);
      // Read again with the stored files, as consent reads it: scripts are named by their files.
      auto resolve = rt::inWorker(&parseMitmModuleJob, MitmModuleSource{text, base->arguments, resources});
      const MitmModuleContent resolved = co_await std::move(resolve);
      MitmModule next = withMitmContent(*base, resolved);
      next.name = content.name && !content.name->isEmpty() ? *content.name : base->name;
      next.description = content.description.value_or(QString());
      next.system = content.system;
      next.lastUpdateTime = QDateTime::currentDateTime();
      next.resources = resources;
      if (self) putModule(next, first);
      result = next;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  release(*kept);
  if (self) {
    rt::Future<void> sweep = clean();
    sweep.onSettled([sweep] {
      if (sweep.hasError())
        commonPrint().log(QStringLiteral("MITM module clean: ") + core::compactError(sweep.error()), LogLevel::warning);
    });
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<MitmModule> MitmModulesAction::create(QString text) {
  MitmModule module;
  module.id = snowflake().id();
  module.name = currentAppLocalizations().mitmModule();
  module.enabled = true;
  module.lastUpdateTime = QDateTime::currentDateTime();
  auto run = save(module, std::move(text), true, true);
  co_return co_await std::move(run);
}

QCoro::Task<MitmModule> MitmModulesAction::edit(MitmModule module, QString text) {
  auto run = save(std::move(module), std::move(text), false, false);
  co_return co_await std::move(run);
}

QCoro::Task<void> MitmModulesAction::attach(MitmModule module, QString name, QByteArray bytes) {
  auto self = guard();
  if (bytes.size() > kResourceLimit)
    throw files::MessageException(currentAppLocalizations().mitmFileTooLarge(kResourceLimit / (1024 * 1024)));
  auto store = storeResource(name, bytes);
  const QString stored = co_await std::move(store);
  std::exception_ptr failure;
  try {
    // Once the action is gone the file stays written but no module record changes.
    if (std::optional<MitmModule> found = self ? current(module.id) : std::nullopt) {
      found->resources.insert(name, stored);
      putModule(*found);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  release({stored});
  if (failure) std::rethrow_exception(failure);
  co_return;
}

QCoro::Task<void> MitmModulesAction::recordConsent(int64_t id, bool asksConsent, std::optional<bool> agreed,
                                                  std::optional<QString> digest) {
  std::optional<MitmModule> found = current(id);
  if (!found) co_return;
  found->enabled = agreed.value_or(true);
  found->asksConsent = asksConsent;
  if (agreed) found->accepted = agreed;
  found->consentDigest = std::move(digest);
  putModule(*found);
}

rt::Future<void> MitmModulesAction::clean() {
  auto self = guard();
  std::optional<rt::Future<void>> previous = deletions_;
  auto body = [](MitmModulesAction* action, sc::Guard self, std::optional<rt::Future<void>> previous) -> QCoro::Task<void> {
    if (previous) {
      try {
        co_await *previous;
      } catch (...) {
        // a failed sweep never blocks the next
      }
    }
    if (!self) co_return;
    auto run = action->sweep();
    co_await std::move(run);
  };
  deletions_ = rt::toFuture<void>(body(this, self, previous));
  return *deletions_;
}

QCoro::Task<void> MitmModulesAction::sweep() {
  auto self = guard();
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto rows = database->run([](db::Database& d) { return d.mitmModulesDao().query(); });
  QList<MitmModule> modules = co_await std::move(rows);
  if (!self) co_return;
  modules << ref().notifier(mitmModulesProvider)->value();
  QSet<QString> texts, resources;
  for (const auto& m : modules) {
    texts.insert(m.fileName());
    for (const auto& [key, name] : m.resources) resources.insert(name);
  }
  static const QRegularExpression atomicTemp(QStringLiteral("\\.\\d+\\.tmp$"));
  auto sweepDir = [&](const QString& path, const QSet<QString>& referenced) {
    namespace fs = std::filesystem;
    const fs::path dir = path.toStdU16String();
    std::error_code error;
    if (!fs::exists(dir, error)) return;
    // A folder that cannot be listed fails the sweep rather than passing as empty.
    QStringList files;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
      if (it->is_regular_file()) files << QString::fromStdU16String(it->path().filename().u16string());
    if (error)
      throw AppException(QStringLiteral("file_system"),
                         QStringLiteral("Cannot list %1: %2").arg(path, QString::fromStdString(error.message())));
    for (const QString& name : files) {
      if (!self) return;
      // A temporary file of an atomic write counts as its target.
      const QString target = QString(name).remove(atomicTemp);
      if (!pendingNames_.contains(target) && !referenced.contains(target)) QFile::remove(path + QLatin1Char('/') + name);
    }
  };
  sweepDir(storage::appPath().mitmModulesDirPath(), texts);
  sweepDir(storage::appPath().mitmResourcesDirPath(), resources);
}

}  // namespace ks
