/*
 * Keeps the app's downloadable resources fresh along two paths. Geo files are fetched by the core:
 * a request records a token and whether to announce success, and the outcome comes later through
 * handleCoreUpdate, which ends the updating mark and shows the banner. Icon sets, rule providers
 * and scripts are fetched by the app itself, each under an updating mark that ends with its own
 * coroutine. autoUpdate walks the due items one after another and logs failures, while updateAll
 * starts everything together and returns the failures.
 */
#include "verdane/providers/action_resources.h"
#include "platform/base/logger.h"
#include "platform/base/text_utils.h"
#include "platform/base/time_text.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/config/config_enums.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/action_scripts.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <QFileInfo>
#include <QUrl>

namespace ks {

QString geoUpdatingKey(GeoResource resource) { return geoResourceUpdatingKey(resource); }

namespace {

// Due when never updated, or when the last update plus the interval lies before now.
bool isDue(const std::optional<QDateTime>& last, int64_t intervalHours) {
  // A stored but invalid date counts as never updated. With an interval of 24, 86400 seconds are
  // added, so an item updated on Monday at 08:00 is due once Tuesday 08:00 has passed.
  if (!last || !last->isValid()) return true;
  return DateTimeExtension::isBeforeNow(last->addSecs(intervalHours * 3600));
}

}  // namespace

// ---- geo files ----

Unit GeoResourceAction::build(sc::Ref ref) {
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, const CoreStatus& status) {
    // Any status but connected drops the tracking, since no outcome is awaited from that
    // connection any more. The next startUpdating then takes a fresh token instead of returning
    // one from before the break.
    if (status == CoreStatus::connected) return;
    announced_.clear();
    tokens_.clear();
  });
  return {};
}

void GeoResourceAction::updateGeoResourceUrl(GeoResource resource, const QString& newUrl) {
  // Checked before the settings are read, so a bad text leaves them untouched.
  if (!isUrl(newUrl))
    throw ArgumentError(QStringLiteral("Not a valid URL"), Json{{"name", "newUrl"}, {"value", newUrl.toStdString()}});
  auto settings = ref().notifier(patchClashConfigProvider);
  // The whole config is copied, one entry replaced and the result set back, which keeps the other
  // geo URLs and settings.
  PatchClashConfig next = settings->state();
  next.geoXUrl.insert(resource, newUrl);
  settings->setValue(std::move(next));
}

// Can be called repeatedly: both the request and the core's progress event come through here, and
// the second gets the token already held. A second token would overwrite the first, which could
// then no longer be stopped.
int64_t GeoResourceAction::startUpdating(GeoResource resource) {
  auto it = tokens_.find(resource);
  if (it != tokens_.end()) return it->second;
  const int64_t token = ref().notifier(updatingKeysProvider)->start(geoUpdatingKey(resource), UpdatingScope::core);
  tokens_[resource] = token;
  return token;
}

// With a token, stops the mark if that token is still the held one; without, stops whatever is
// held. If a request took token 5, the core reconnected and a new update holds 6, the late failure
// of the first request passes 5 and leaves 6 alone.
void GeoResourceAction::stopUpdating(GeoResource resource, std::optional<int64_t> token) {
  auto it = tokens_.find(resource);
  if (it == tokens_.end() || (token && *token != it->second)) return;
  // Copied out first, because erasing invalidates the iterator.
  const int64_t held = it->second;
  tokens_.erase(it);
  ref().notifier(updatingKeysProvider)->stop(geoUpdatingKey(resource), held);
}

QCoro::Task<void> GeoResourceAction::updateGeoResource(GeoResource resource, bool announceSuccess) {
  auto self = guard();
  // Must be read before startUpdating, which adds the entry and would make this true every time.
  const bool tracked = tokens_.count(resource) > 0;
  std::optional<bool> previous;
  if (auto it = announced_.find(resource); it != announced_.end()) previous = it->second;
  // Recorded before the request goes out, so that a progress event arriving during the await
  // already finds it. On success the entry and the mark stay until handleCoreUpdate reports the
  // end.
  announced_[resource] = announceSuccess;
  const int64_t token = startUpdating(resource);
  try {
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    auto call = core->handler().updateGeoData(enumName(resource));
    co_await std::move(call);
  } catch (...) {
    if (self) {
      // A refused request puts back what an earlier, still running update had recorded, and ends
      // the mark only if this call began it.
      if (previous) announced_[resource] = *previous;
      else announced_.erase(resource);
      if (!tracked) stopUpdating(resource, token);
    }
    throw;
  }
}

void GeoResourceAction::handleCoreUpdate(const QString& type, bool updating, bool skipped,
                                         const std::optional<QString>& error) {
  const GeoResource resource = geoResourceFromJson(type.toLower());
  // The end of an update uses up its announcement entry, so one request leads to at most one
  // banner. An update the app did not ask for has no entry and ends silently.
  if (!updating) {
    std::optional<bool> announce;
    if (auto it = announced_.find(resource); it != announced_.end()) {
      announce = it->second;
      announced_.erase(it);
    }
    AppDialogs* dialogs = ref().read(appDialogsProvider);
    const AppLocalizations& texts = currentAppLocalizations();
    // Errors are shown even when success was not to be announced: after updateAll, which passes
    // false, a failed file shows a banner and an updated one shows nothing. An empty error text
    // counts as success.
    if (announce && error && !error->isEmpty()) {
      dialogs->showBanner(*error, BannerLevel::error);
    } else if (announce && *announce) {
      const QString name = enumName(resource);
      dialogs->showBanner(skipped ? texts.geoSkipped(name) : texts.geoUpdated(name), BannerLevel::info);
    }
  }
  // Updates begun by the core itself get a mark here too; for requested ones this finds the token
  // already held.
  if (updating) startUpdating(resource);
  else stopUpdating(resource);
}

// ---- stored resources ----

QCoro::Task<void> ResourcesAction::track(QString key, std::function<QCoro::Task<void>()> action) {
  // Runs the action under the updating mark of the key. The failure is held back so that one stop
  // serves both outcomes, then rethrown; the notifier is fetched up front, so nothing after the
  // await needs ref().
  auto keys = ref().notifier(updatingKeysProvider);
  const int64_t token = keys->start(key);
  std::exception_ptr failure;
  try {
    auto run = action();
    co_await std::move(run);
  } catch (...) {
    failure = std::current_exception();
  }
  keys->stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ResourcesAction::updateIconSet(IconSet iconSet) {
  auto sets = ref().notifier(iconSetsActionProvider);
  // This lambda is a coroutine, and its captures live in the closure, not in the coroutine frame.
  // track keeps the closure as its own parameter until the run has ended.
  std::function<QCoro::Task<void>()> action = [sets, iconSet]() -> QCoro::Task<void> {
    auto sync = sets->sync(iconSet);
    co_await std::move(sync);
  };
  auto run = track(iconSet.updatingKey(), std::move(action));
  co_await std::move(run);
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider) {
  auto providers = ref().notifier(clashProvidersActionProvider);
  std::function<QCoro::Task<void>()> action = [providers, provider]() -> QCoro::Task<void> {
    auto put = providers->putProvider(provider, std::nullopt, provider, true);
    co_await std::move(put);
  };
  auto run = track(provider.updatingKey(), std::move(action));
  co_await std::move(run);
}

QCoro::Task<void> ResourcesAction::updateScript(Script script) {
  // Not wrapped in track, because ScriptsAction::updateScript starts and stops the mark itself.
  auto scripts = ref().notifier(scriptsActionProvider);
  auto run = scripts->updateScript(std::move(script));
  co_await std::move(run);
}

QCoro::Task<void> ResourcesAction::tryUpdate(QString name, std::function<QCoro::Task<void>()> action) {
  // The action is also called inside the try, so a failure before its first suspension is logged
  // as well and the caller's loop goes on to the next item.
  try {
    auto run = action();
    co_await std::move(run);
  } catch (...) {
    commonPrint().log(QStringLiteral("auto update ") + name + QStringLiteral(": ") +
                          core::compactError(std::current_exception()),
                      LogLevel::warning);
  }
}

QCoro::Task<void> ResourcesAction::autoUpdate() {
  auto self = guard();
  const PatchClashConfig patch = ref().read(patchClashConfigProvider);
  if (!patch.geoAutoUpdate || autoUpdating_) co_return;
  // Raised before the first await, so a second call made while this one is suspended returns at
  // once.
  autoUpdating_ = true;
  const int64_t interval = patch.geoUpdateInterval;
  std::exception_ptr failure;
  try {
    db::AppDatabase* database = ref().read(appDatabaseProvider);
    auto readSets = database->run([](db::Database& d) { return d.iconSetsDao().queryWithoutIcons(); });
    const QList<IconSet> sets = co_await std::move(readSets);
    for (const auto& set : sets) {
      // The action may have been disposed during the previous await; then neither ref() nor a
      // member may be touched.
      if (!self) co_return;
      if (set.url.isEmpty() || !isDue(set.lastUpdateTime, interval)) continue;
      auto run = tryUpdate(set.name, [this, set] { return updateIconSet(set); });
      co_await std::move(run);
    }
    auto readScripts = database->run([](db::Database& d) { return d.scriptsDao().query(); });
    const QList<Script> scripts = co_await std::move(readScripts);
    for (const auto& script : scripts) {
      if (!self) co_return;
      if (!script.url || script.url->isEmpty() || !isDue(script.lastUpdateTime, interval)) continue;
      auto run = tryUpdate(script.label, [this, script] { return updateScript(script); });
      co_await std::move(run);
    }
    auto readProviders = database->run([](db::Database& d) { return d.clashProvidersDao().query(); });
    const QList<ClashProvider> providers = co_await std::move(readProviders);
    for (const auto& provider : providers) {
      if (!self) co_return;
      // Asked again before each provider, since the core can disconnect during the run. The break
      // leaves the loop, not the function, so the flag below is still lowered.
      if (ref().read(coreStatusProvider) != CoreStatus::connected) break;
      if (provider.url.isEmpty()) continue;
      const QFileInfo file(ClashProvidersAction::sourcePath(provider));
      // Providers are dated by their file on disk, not by a stored time; a missing file counts as
      // never updated.
      const std::optional<QDateTime> modified =
          file.exists() ? std::optional<QDateTime>(file.lastModified()) : std::nullopt;
      if (!isDue(modified, interval)) continue;
      auto run = tryUpdate(provider.label, [this, provider] { return updateRuleProvider(provider); });
      co_await std::move(run);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Also reached when a database read fails, so a failed run does not block later ones. The early
  // returns above skip it only when the action is gone.
  if (self) autoUpdating_ = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QList<UpdatingMessage>> ResourcesAction::updateAll() {
  auto self = guard();
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto readSets = database->run([](db::Database& d) { return d.iconSetsDao().queryWithoutIcons(); });
  auto readScripts = database->run([](db::Database& d) { return d.scriptsDao().query(); });
  auto readProviders = database->run([](db::Database& d) { return d.clashProvidersDao().query(); });
  const QList<IconSet> sets = co_await std::move(readSets);
  const QList<Script> scripts = co_await std::move(readScripts);
  const QList<ClashProvider> providers = co_await std::move(readProviders);

  auto failures = std::make_shared<QList<UpdatingMessage>>();
  std::vector<rt::Future<void>> runs;
  // A copy taken before any run starts, so the marks set by the runs below do not influence what
  // is skipped.
  const OrderedSet<QString> marked = ref().read(updatingKeysProvider);
  auto update = [&](const QString& key, const QString& label, std::function<QCoro::Task<void>()> action) {
    if (marked.contains(key)) return;
    // Captures nothing and takes its data by value: parameters are copied into the coroutine
    // frame, whereas this closure is gone as soon as update returns.
    auto body = [](QString label, std::function<QCoro::Task<void>()> action,
                   std::shared_ptr<QList<UpdatingMessage>> failures) -> QCoro::Task<void> {
      try {
        auto run = action();
        co_await std::move(run);
      } catch (...) {
        // Appended as each run fails, so the list follows the order of failure, not that of the
        // items.
        failures->append({label, userFacingErrorMessage(std::current_exception(), currentAppLocalizations())});
      }
    };
    runs.push_back(rt::toFuture<void>(body(label, std::move(action), failures)));
  };
  auto geo = ref().notifier(geoResourceActionProvider);
  // These runs end when the core has answered the request. An error reported later by a progress
  // event becomes a banner and is not in the returned list.
  for (const GeoResource r : {GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP, GeoResource::GEOSITE})
    update(geoUpdatingKey(r), enumName(r), [geo, r] { return geo->updateGeoResource(r, false); });
  for (const auto& set : sets)
    if (!set.url.isEmpty()) update(set.updatingKey(), set.name, [this, set] { return updateIconSet(set); });
  for (const auto& provider : providers)
    if (!provider.url.isEmpty())
      update(provider.updatingKey(), provider.label, [this, provider] { return updateRuleProvider(provider); });
  for (const auto& script : scripts)
    if (script.url && !script.url->isEmpty())
      update(script.updatingKey(), script.label, [this, script] { return updateScript(script); });
  // Each body catches its own failure, so one bad item does not cut short the wait for the others.
  for (auto& r : runs) co_await r;
  co_return *failures;
}

}  // namespace ks
