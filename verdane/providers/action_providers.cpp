/*
 * Keeps three things in step for rule providers: the cache files on disk, the stored rows and what
 * the running core has loaded. A change is compiled by the core into the cache first, then its row
 * is stored, then the core is told, with a reload of the one provider or a re-apply of the setup.
 * That last step runs when the current profile is a custom one that refers to the provider by
 * label. Rows can change during the waits, so results are checked against the stored row or the
 * guard before they are used. The re-apply requests go through a small forwarder to the setup
 * action.
 */
#include "verdane/providers/action_providers.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/database/daos.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ks {

// The returned pointer lives as long as the provider's cell: disposal deletes it, so a caller must
// not keep it beyond that. The setup action is looked up on each call, not held.
SetupRequests* setupActionRequests(sc::Ref ref) {
  // Owned by the provider's cell; forwards to the setup action of the same container.
  struct Forward final : SetupRequests {
    explicit Forward(sc::Ref r) : ref(std::move(r)) {}
    void applyProfileDebounce(bool force) override { ref.notifier(setupActionProvider)->applyProfileDebounce(force); }
    QCoro::Task<bool> setRunning(bool run) override {
      auto action = ref.notifier(setupActionProvider);
      auto task = action->setRunning(run);
      co_return co_await std::move(task);
    }
    sc::Ref ref;
  };
  auto* forward = new Forward(ref);
  ref.onDispose([forward] { delete forward; });
  return forward;
}

namespace {

void removeIfExists(const QString& path) {
  if (QFileInfo::exists(path)) QFile::remove(path);
}

// Replaces target by source; the target keeps its old content when the rename fails.
void installFile(const QString& source, const QString& target) {
  const QString aside = target + QStringLiteral(".old");
  // QFile::rename does not overwrite, so an .old file left by an interrupted replacement would
  // make the next step fail.
  removeIfExists(aside);
  const bool hadTarget = QFileInfo::exists(target);
  if (hadTarget && !QFile::rename(target, aside))
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot replace ") + target);
  if (!QFile::rename(source, target)) {
    // The source could not be moved in, so the old file goes back under its name before the error
    // is thrown.
    if (hadTarget) QFile::rename(aside, target);
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot install ") + target);
  }
  removeIfExists(aside);
}

}  // namespace

QString ClashProvidersAction::sourcePath(const ClashProvider& provider) {
  return storage::appPath().getProviderCachePath(provider.fileName());
}
QString ClashProvidersAction::compiledPath(const ClashProvider& provider) {
  // The suffix is appended, not swapped: a source at dir/x has its compiled form at dir/x.mrs, so
  // both are found from the one file name.
  return sourcePath(provider) + QStringLiteral(".mrs");
}
QString ClashProvidersAction::corePath(const ClashProvider& provider) { return provider.corePath(sourcePath(provider)); }

// Files that don't exist are skipped, so this also suits a provider that was never downloaded or
// compiled.
void clearProviderCache(const ClashProvider& provider) {
  removeIfExists(ClashProvidersAction::sourcePath(provider));
  removeIfExists(ClashProvidersAction::compiledPath(provider));
}

void ClashProvidersAction::reapply(bool force) { ref().read(setupRequestsProvider)->applyProfileDebounce(force); }

// Answers from the loaded list when there is one; an id missing there means none, without asking
// the database. The database is queried while the list has no value yet.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::stored(int64_t id) {
  auto self = guard();
  auto list = ref().notifier(clashProvidersProvider);
  if (list->state().hasValue()) {
    for (const auto& p : list->value())
      if (p.id == id) co_return p;
    co_return std::nullopt;
  }
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto rows = database->run([](db::Database& d) { return d.clashProvidersDao().query(); });
  const QList<ClashProvider> all = co_await std::move(rows);
  for (const auto& p : all)
    if (p.id == id) co_return p;
  co_return std::nullopt;
}

// Returns a copy carrying the behavior and format the core found, and stores no row: the callers
// compare the copy with what they had and decide. Without download the address passed is empty and
// the core works on the file already in the cache. Core failures reach the caller.
QCoro::Task<ClashProvider> ClashProvidersAction::compile(ClashProvider provider, bool download) {
  auto self = guard();
  const QString path = sourcePath(provider);
  QDir().mkpath(QFileInfo(path).absolutePath());
  // With the address the core downloads the set itself and stores it under the name.
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  auto call = core->handler().compileRuleSet(provider.fileName(), download ? provider.url : QString());
  const core::CompiledRuleSet found = co_await std::move(call);
  ClashProvider result = provider;
  result.behavior = found.behavior;
  result.format = found.format;
  // A set that has no compiled form must not keep an .mrs file from earlier content under the same
  // name.
  if (!result.isCompiled()) removeIfExists(compiledPath(result));
  co_return result;
}

// Compiles a staged copy, so content the core rejects throws before the installed files are
// touched. For a file name x the staged pair is x.new and x.new.mrs, which become x and x.mrs.
QCoro::Task<ClashProvider> ClashProvidersAction::compileContent(ClashProvider provider, QByteArray bytes) {
  auto self = guard();
  // Beside the cache file, under a name the core resolves in the same folder.
  const QString staging =
      storage::appPath().ruleProviderCacheDirPath() + QLatin1Char('/') + provider.fileName() + QStringLiteral(".new");
  const QString stagingCompiled = staging + QStringLiteral(".mrs");
  std::exception_ptr failure;
  ClashProvider result = provider;
  try {
    auto write = storage::writeAtomicallyAsync(staging, bytes);
    co_await std::move(write);
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    auto call = core->handler().compileRuleSet(provider.fileName() + QStringLiteral(".new"), QString());
    const core::CompiledRuleSet found = co_await std::move(call);
    result.behavior = found.behavior;
    result.format = found.format;
    if (result.isCompiled()) {
      // Tested before the first install, so a missing compiled file leaves the previous pair in
      // place.
      if (!QFileInfo::exists(stagingCompiled))
        throw AppException(QStringLiteral("file_system"), QStringLiteral("The core wrote no compiled rule set"));
      installFile(stagingCompiled, compiledPath(result));
    } else {
      removeIfExists(compiledPath(result));
    }
    installFile(staging, sourcePath(result));
  } catch (...) {
    // Held back so that the staged files are removed on failure as well as on success; it is
    // rethrown below.
    failure = std::current_exception();
  }
  removeIfExists(staging);
  removeIfExists(stagingCompiled);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// Makes sure the file the core reads exists before it is needed. A failure of the compile or the
// write is logged and the provider comes back as it was passed, so one broken set doesn't stop the
// caller.
QCoro::Task<ClashProvider> ClashProvidersAction::prepare(ClashProvider provider) {
  auto self = guard();
  try {
    if (QFileInfo::exists(corePath(provider))) co_return provider;
    // Downloads when a remote source is missing; a source that is present is compiled from disk
    // without the network.
    const bool download = provider.isRemote() && !QFileInfo::exists(sourcePath(provider));
    auto step = compile(provider, download);
    const ClashProvider compiled = co_await std::move(step);
    // The row is rewritten when the core reports another behavior or format than the one stored,
    // since the path the core reads is derived from the provider.
    if (!(compiled == provider)) {
      db::AppDatabase* database = ref().read(appDatabaseProvider);
      auto write = database->run([compiled](db::Database& d) { d.clashProvidersDao().put(compiled); });
      co_await std::move(write);
    }
    co_return compiled;
  } catch (...) {
    commonPrint().log(QStringLiteral("prepare rule set ") + provider.label + QStringLiteral(": ") +
                          core::failureText(std::current_exception()),
                      LogLevel::warning);
  }
  co_return provider;
}

// Here previous is the caller's version from before the edit, while before is the row found at the
// start. The compile may take long, so the row is read again afterwards and merged. Compile
// failures are thrown before anything is stored.
QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, std::optional<QByteArray> content,
                                                             std::optional<ClashProvider> previous, bool refresh) {
  auto self = guard();
  auto readBefore = stored(provider.id);
  const std::optional<ClashProvider> before = co_await std::move(readBefore);
  // A remote provider is fetched on request, when new, or when its file name changed. Editing just
  // the label, with refresh false and the file name the same, stores the row without a download.
  const bool fetch = provider.isRemote() && (refresh || !previous || previous->fileName() != provider.fileName());
  ClashProvider result = provider;
  // Given content wins over a download, even when fetch is true.
  if (content) {
    auto step = compileContent(provider, *content);
    result = co_await std::move(step);
  } else if (fetch) {
    auto step = compile(provider, true);
    result = co_await std::move(step);
  }
  // The guard is tested after the waits; when it no longer holds, nothing is stored and the core
  // isn't told.
  if (!self) co_return result;
  if (before) {
    auto readAfter = stored(provider.id);
    const std::optional<ClashProvider> after = co_await std::move(readAfter);
    if (!after || after->fileName() != before->fileName()) {
      // Deleted or re-pointed while compiling: what was just written belongs to nobody.
      if (!after || after->fileName() != result.fileName()) clearProviderCache(result);
      co_return after ? *after : result;
    }
    // A rename made meanwhile survives unless this edit renames too. With A before and B now, a
    // result still called A is stored as B, while a result called C stays C. The order is taken
    // from the current row as well, so a move in the list isn't undone.
    const QString label = result.label == before->label ? after->label : result.label;
    result.id = after->id;
    result.order = after->order;
    result.label = label;
  }
  ref().notifier(clashProvidersProvider)->put(result);
  // The old files go once the new row is put, and are kept when the file name is unchanged, as
  // they are then the new ones.
  if (previous && previous->fileName() != result.fileName()) clearProviderCache(*previous);
  const bool changed = fetch || content.has_value();
  // The file was rewritten but the row is identical, so reloading this provider in the core is
  // enough and the setup needn't be applied again.
  if (changed && before && result == *before) {
    rt::spawn(reloadIfReferenced(result), QStringLiteral("rule provider reload"));
    co_return result;
  }
  // After a rename, rules may refer to the old label or the new one, so both are looked for.
  QSet<QString> labels{result.label};
  if (previous) labels.insert(previous->label);
  rt::spawn(applyIfReferenced(ProviderKind::rule, labels, changed), QStringLiteral("rule provider apply"));
  co_return result;
}

// Returns at once; the deletion runs as a spawned task with its own copy of the provider.
void ClashProvidersAction::delProvider(const ClashProvider& provider) {
  rt::spawn(deleteProvider(provider), QStringLiteral("delete a rule provider"));
}

QCoro::Task<void> ClashProvidersAction::deleteProvider(ClashProvider provider) {
  auto self = guard();
  auto removing = ref().notifier(clashProvidersProvider)->delAsync(provider.id);
  co_await std::move(removing);
  // Only once the row is gone: a local provider's file is its only copy of the rules.
  clearProviderCache(provider);
}

// Downloads the set again. True means the core found the same behavior and format, so no row was
// written and no re-apply started. False means the row was rewritten and a forced re-apply was
// requested if the provider is in use. Compile failures reach the caller.
QCoro::Task<bool> ClashProvidersAction::syncRemote(ClashProvider provider) {
  auto self = guard();
  auto step = compile(provider, true);
  const ClashProvider compiled = co_await std::move(step);
  if (compiled == provider) co_return true;
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto write = database->run([compiled](db::Database& d) { d.clashProvidersDao().put(compiled); });
  co_await std::move(write);
  if (self) rt::spawn(applyIfReferenced(ProviderKind::rule, {compiled.label}, true), QStringLiteral("rule provider apply"));
  co_return false;
}

// Maps a provider reported by the core back to its row by comparing paths, as the core is given a
// file and not the address. The path must equal corePath exactly, and rows without an address are
// passed over.
QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::remoteProviderOf(core::ExternalProvider provider) {
  if (provider.type != QLatin1String("Rule") || provider.vehicleType != QLatin1String("File") || !provider.path)
    co_return std::nullopt;
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto rows = database->run([](db::Database& d) { return d.clashProvidersDao().query(); });
  const QList<ClashProvider> all = co_await std::move(rows);
  for (const auto& p : all)
    if (!p.url.isEmpty() && corePath(p) == *provider.path) co_return p;
  co_return std::nullopt;
}

// For proxy providers the profile's groups are searched through their use lists. For rule
// providers the overrides, already in memory, come before the query for the rules. A profile that
// isn't found has its overrides skipped, but its rules are still searched.
QCoro::Task<bool> ClashProvidersAction::isReferenced(int64_t profileId, ProviderKind kind, QSet<QString> labels) {
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  if (kind == ProviderKind::proxy) {
    auto rows = database->run([profileId](db::Database& d) { return d.proxyGroupsDao().query(profileId); });
    const QList<ProxyGroup> groups = co_await std::move(rows);
    for (const auto& g : groups)
      for (const auto& use : g.use.value_or(QStringList{}))
        if (labels.contains(use)) co_return true;
    co_return false;
  }
  const std::optional<Profile> profile = ref().read(profileProvider(profileId));
  if (profile)
    for (const auto& name : ProfileOverridesReferences::ruleSets(profile->overrides))
      if (labels.contains(name)) co_return true;
  auto rows = database->run([profileId](db::Database& d) { return d.rulesDao().queryProfileRules(profileId); });
  const QList<Rule> rules = co_await std::move(rows);
  for (const auto& rule : rules)
    for (const auto& name : RuleReferences::ruleSets(rule))
      if (labels.contains(name)) co_return true;
  co_return false;
}

QCoro::Task<void> ClashProvidersAction::applyIfReferenced(ProviderKind kind, QSet<QString> labels, bool force) {
  auto self = guard();
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  if (!current || current->type != ProfileType::custom) co_return;
  auto test = isReferenced(current->id, kind, labels);
  const bool uses = co_await std::move(test);
  // The query was a wait, so the guard is tested again before ref() is used.
  if (uses && self) reapply(force);
}

// Looks at proxies named directly as group members, not at those reached through a group's use
// list. The first match ends the search, so a call requests at most one re-apply.
QCoro::Task<void> ClashProvidersAction::applyIfProxiesNamed(QSet<QString> names) {
  auto self = guard();
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  if (!current || current->type != ProfileType::custom) co_return;
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  const int64_t id = current->id;
  auto rows = database->run([id](db::Database& d) { return d.proxyGroupsDao().query(id); });
  const QList<ProxyGroup> groups = co_await std::move(rows);
  for (const auto& g : groups)
    for (const auto& member : g.proxies.value_or(QStringList{}))
      if (names.contains(member)) {
        if (self) reapply(false);
        co_return;
      }
}

// Has the core reload one provider by its label. If that fails, the error is logged and a forced
// re-apply takes its place, so the new content can still reach the core.
QCoro::Task<void> ClashProvidersAction::reloadIfReferenced(ClashProvider provider) {
  auto self = guard();
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  if (!current || current->type != ProfileType::custom) co_return;
  auto test = isReferenced(current->id, ProviderKind::rule, {provider.label});
  if (!co_await std::move(test)) co_return;
  try {
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    auto call = core->handler().updateExternalProvider(provider.label);
    co_await std::move(call);
  } catch (...) {
    const auto error = std::current_exception();
    commonPrint().log(QStringLiteral("reload ") + provider.label + QStringLiteral(" failed: ") + core::failureText(error),
                      core::coreFailureLogLevel(error));
    if (self) reapply(true);
  }
}

// The database supplies the ids of profiles whose rules or groups use the label. Overrides are
// part of the profile itself, so they are checked in memory, for custom profiles and rule
// providers. The result follows the order of the profile list, and an id missing from that list is
// dropped.
QCoro::Task<QList<Profile>> ClashProvidersAction::profilesReferencing(ProviderKind kind, QString label) {
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  QSet<int64_t> ids;
  if (kind == ProviderKind::rule) {
    auto rows = database->run([label](db::Database& d) { return d.rulesDao().profileIdsUsingRuleProvider(label); });
    ids = co_await std::move(rows);
  } else {
    auto rows = database->run([label](db::Database& d) { return d.proxyGroupsDao().profileIdsUsing(label); });
    const QList<int64_t> list = co_await std::move(rows);
    ids = QSet<int64_t>(list.begin(), list.end());
  }
  QList<Profile> out;
  for (const auto& p : ref().read(profilesProvider)) {
    if (ids.contains(p.id) || (kind == ProviderKind::rule && p.type == ProfileType::custom &&
                               ProfileOverridesReferences::ruleSets(p.overrides).contains(label)))
      out << p;
  }
  co_return out;
}

// The search goes by the label passed in, so after an unsaved rename the old label is the one that
// finds the users.
QCoro::Task<QList<Profile>> ClashProvidersAction::profilesUsing(ClashProvider provider) {
  auto run = profilesReferencing(ProviderKind::rule, provider.label);
  co_return co_await std::move(run);
}

}  // namespace ks
