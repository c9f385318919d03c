/*
 * Adds, downloads, refreshes, imports and deletes profiles, answers which profiles use a proxy or
 * group, and clears the panel's subscription. New content passes through the file helpers with a
 * validator backed by the core; the resulting profile is then put into the shared list, and a
 * changed current profile is applied through the setup requests. The list can change during any
 * wait, so the longer operations look entries up again by id and test their guard before going on.
 * The panel's subscription has one fixed id and is handled apart from the others: adding a link
 * reuses it, and the automatic update skips it.
 */
#include "verdane/providers/action_profiles.h"
#include "platform/base/throw_stacks.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/cached_user.h"
#include "verdane/common/storage/ids.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/database/daos.h"
#include "verdane/models/config/references.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/action_resources.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/shared_batch.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace ks {

// The default when no prompt is installed. It answers none, which makes withAgeSecretKey rethrow
// the original error. The object is static, so the returned pointer stays valid.
AgeKeyPrompt* noAgeKeyPrompt(sc::Ref) {
  struct None final : AgeKeyPrompt {
    QCoro::Task<std::optional<QString>> askAgeSecretKey() override { co_return std::nullopt; }
  };
  static None none;
  return &none;
}

// The default picker answers as if nothing was chosen, so a file import ends without a change.
ProfileFilePicker* noProfileFilePicker(sc::Ref) {
  struct None final : ProfileFilePicker {
    QCoro::Task<std::optional<Picked>> pickFile() override { co_return std::nullopt; }
  };
  static None none;
  return &none;
}

namespace {

// Returns a copy, so callers may keep or edit it while the list changes underneath.
std::optional<Profile> findProfile(const QList<Profile>& list, int64_t id) {
  for (const auto& p : list)
    if (p.id == id) return p;
  return std::nullopt;
}

// The same subscription: equal addresses once surrounding blanks and a trailing slash are gone.
QString subscriptionKey(const QString& url) {
  // Scheme and host are lowered while path and query keep their case, so a path ending in "Sub//"
  // matches one ending in "Sub" but not one ending in "sub". Text that is no valid address with a
  // scheme is compared as written, without surrounding blanks.
  QUrl parsed(url.trimmed());
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return url.trimmed();
  parsed.setScheme(parsed.scheme().toLower());
  parsed.setHost(parsed.host().toLower());
  QString text = parsed.toString(QUrl::FullyEncoded);
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return text;
}

// A scope without a controller (a test, or one built before the app's services) checks nothing
// and says so, rather than pass a file unchecked.
AppException noCoreController() {
  return AppException(QStringLiteral("core"), QStringLiteral("No core controller to check the configuration"));
}
// Path and key are taken by value because they must live in the coroutine's frame. A missing core
// shows up as an exception when the check is awaited, not when the validator is made.
QCoro::Task<std::optional<QString>> validateProfileWith(core::CoreController* core, QString path, QString ageSecretKey) {
  if (!core) throw noCoreController();
  auto run = core->validateProfile(std::move(path), std::move(ageSecretKey));
  co_return co_await std::move(run);
}
}  // namespace

// The core is looked up now and its pointer kept in the returned function, so one validator uses
// the same core for every check it makes.
files::ProfileValidator ProfilesAction::validator() {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  return [core](QString path, QString ageSecretKey) { return validateProfileWith(core, std::move(path), std::move(ageSecretKey)); };
}

void ProfilesAction::showProfiles() {
  // The profiles page lies under the root's first route: whatever is stacked above it goes.
  ref().read(appDialogsProvider)->popToFirstRoute();
  ref().notifier(currentPageLabelProvider)->toProfiles();
}

// Gathers what a download needs. The agents and the user id are functions, evaluated when the
// download asks, so a configuration loaded on the way is seen by the next call.
std::shared_ptr<files::SubscriptionContext> ProfilesAction::subscriptionContext() {
  GlobalState* global = ref().read(globalStateProvider);
  auto context = std::make_shared<files::SubscriptionContext>();
  context->client = ref().read(httpClientProvider);
  // The operator's agent as written decides whether the configuration is loaded first; the
  // download sends the subscription agent made of it (the user's own agent is the core's).
  const RemoteConfigSource* remote = ref().read(remoteConfigSourceProvider);
  context->remoteUserAgent = [remote]() -> std::optional<QString> {
    const std::optional<RemoteConfig> config = remote ? remote->current() : std::nullopt;
    // A blank agent counts as none.
    if (!config || config->subscribeUa.trimmed().isEmpty()) return std::nullopt;
    return config->subscribeUa.trimmed();
  };
  context->ensureRemoteConfigLoaded = [remote]() -> QCoro::Task<void> {
    if (!remote) co_return;
    auto loading = remote->ensureLoaded();
    co_await std::move(loading);
  };
  context->userAgent = [global] { return global->subscriptionAgent(); };
  context->cachedUserId = cachedUserId();
  return context;
}

// The panel is read once, its secure store at each call. Without either there is no id, and the
// function returns none instead of failing.
std::function<std::optional<QString>()> ProfilesAction::cachedUserId() {
  AccountPanel* panel = ref().read(accountPanelProvider);
  return [panel]() -> std::optional<QString> {
    storage::SecurePreferences* store = panel ? panel->secureStore() : nullptr;
    if (!store) return std::nullopt;
    return storage::resolveCachedUserUuid(*store);
  };
}

// Returns the downloaded profile without putting it into the list; storing or merging it is left
// to the caller.
QCoro::Task<Profile> ProfilesAction::download(Profile profile) {
  auto self = guard();
  auto context = subscriptionContext();
  auto run = files::updateProfile(std::move(profile), validator(), *context);
  co_return co_await std::move(run);
}

// None means that nothing had to be fetched: the profile has no address to load from or its file
// is already there. Otherwise the caller gets the refreshed profile and has to store it.
QCoro::Task<std::optional<Profile>> ProfilesAction::refreshMissingFile(Profile profile) {
  auto self = guard();
  // Most starts find the file: no download client is needed for them.
  if (profile.type != ProfileType::url || QFileInfo::exists(files::profileFile(profile, false))) co_return std::nullopt;
  auto context = subscriptionContext();  // lives in this frame for the whole download
  auto run = files::checkAndUpdateAndCopy(std::move(profile), validator(), *context);
  std::optional<Profile> refreshed = co_await std::move(run);
  co_return refreshed;
}

// Runs `body` once with the profile as it is and, if a secret key is required, a second time with
// the key the user enters. There is no third round: an error from the second run goes to the
// caller.
QCoro::Task<Profile> ProfilesAction::withAgeSecretKey(Profile profile, std::function<QCoro::Task<Profile>(Profile)> body) {
  auto self = guard();
  std::exception_ptr missing;
  try {
    auto first = body(profile);
    co_return co_await std::move(first);
  } catch (const core::AgeSecretKeyRequiredException&) {
    // The error is kept because a coroutine cannot await inside a catch block. It is also what the
    // caller gets when the user cancels or enters a blank key.
    missing = std::current_exception();
  }
  AgeKeyPrompt* prompt = ref().read(ageKeyPromptProvider);
  auto ask = prompt->askAgeSecretKey();
  const std::optional<QString> answer = co_await std::move(ask);
  if (!answer || answer->trimmed().isEmpty()) std::rethrow_exception(missing);
  profile.ageSecretKey = answer->trimmed();
  auto second = body(profile);
  co_return co_await std::move(second);
}

QCoro::Task<void> ProfilesAction::addProfileFromLink(QString url) {
  auto self = guard();
  showProfiles();
  const std::optional<Profile> existing = findProfile(ref().read(profilesProvider), Profile::kPanelSubscriptionId);
  Profile target;
  // An existing subscription keeps its label and other settings and gets the new address; its id
  // stays the same, so no second entry appears.
  if (existing) {
    target = *existing;
    target.type = ProfileType::url;
    target.url = url;
  } else {
    target = Profile::normal(Profile::kPanelSubscriptionId, QString(), url);
    target.type = ProfileType::url;
  }
  GlobalState* global = ref().read(globalStateProvider);
  RunOptions options = GlobalState::loadingDefaults();
  options.title = currentAppLocalizations().addProfile();
  std::function<QCoro::Task<Profile>()> op = [this, target]() { return download(target); };
  auto run = global->loadingRun<Profile>(std::move(op), LoadingTag::profiles, std::move(options));
  const std::optional<Profile> done = co_await std::move(run);
  // Without a result the list keeps the old entry, address included, since nothing was stored
  // before the download.
  if (!done || !self) co_return;
  // The re-pointed profile may be the one the core runs: like a refresh, its new content is applied
  // (a profile that only now becomes current is set up by the change of the current id).
  const bool running = ref().read(currentProfileIdProvider) == done->id;
  putProfile(*done);
  if (running) ref().read(setupRequestsProvider)->applyProfileDebounce(false);
}

QCoro::Task<void> ProfilesAction::addProfileFormFile() {
  auto self = guard();
  GlobalState* global = ref().read(globalStateProvider);
  ProfileFilePicker* picker = ref().read(profileFilePickerProvider);
  using Picked = std::optional<ProfileFilePicker::Picked>;
  std::function<QCoro::Task<Picked>()> pick = [picker]() { return picker->pickFile(); };
  auto dialog = global->safeRun<Picked>(std::move(pick));
  const std::optional<Picked> picked = co_await std::move(dialog);
  // Two levels of none: the outer means that the run gave no result, the inner that no file was
  // picked.
  if (!self || !picked || !*picked) co_return;
  const ProfileFilePicker::Picked file = **picked;
  std::function<QCoro::Task<QByteArray>()> read = [file]() -> QCoro::Task<QByteArray> {
    QFuture<QByteArray> reading = files::readProfileImportFileTask(file.path);
    const QByteArray bytes = co_await reading;
    co_return bytes;
  };
  auto reading = global->safeRun<QByteArray>(std::move(read));
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (!self || !bytes) co_return;
  auto add = addProfileFromBytes(file.name, *bytes);
  co_await std::move(add);
}

QCoro::Task<void> ProfilesAction::addProfileFromBytes(QString label, QByteArray bytes) {
  auto self = guard();
  showProfiles();
  GlobalState* global = ref().read(globalStateProvider);
  RunOptions options = GlobalState::loadingDefaults();
  options.title = currentAppLocalizations().addProfile();
  // Each import gets a fresh id, so adding the same file twice gives two profiles.
  const Profile profile = Profile::normal(snowflake().id(), label);
  files::ProfileValidator validate = validator();
  // Holds its own copies of the bytes and the validator, because withAgeSecretKey may call it a
  // second time after the user has entered a key.
  std::function<QCoro::Task<Profile>(Profile)> body = [bytes, validate, userId = cachedUserId()](Profile p) {
    return files::saveProfileFile(std::move(p), bytes, validate, userId());
  };
  std::function<QCoro::Task<Profile>()> op = [this, profile, body]() { return withAgeSecretKey(profile, body); };
  auto run = global->loadingRun<Profile>(std::move(op), LoadingTag::profiles, std::move(options));
  const std::optional<Profile> done = co_await std::move(run);
  if (done && self) putProfile(*done);
}

// Nothing is written to disk or validated here; the returned id lets the caller go on with the new
// entry.
int64_t ProfilesAction::addCustomProfile(const QString& label) {
  const Profile profile = Profile::custom(snowflake().id(), label);
  putProfile(profile);
  return profile.id;
}

// When no profile is current, the one stored here becomes it, so the first profile added is
// selected without a further step. An existing choice is left alone.
void ProfilesAction::putProfile(const Profile& profile) {
  ref().notifier(profilesProvider)->put(profile);
  auto current = ref().notifier(currentProfileIdProvider);
  if (!current->state()) current->setValue(profile.id);
}

// Stores the given profile, downloads it and merges the result into whatever the list holds by
// then. Does nothing before initialisation is done. Failures are rethrown after the loading mark
// is removed.
QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading) {
  auto self = guard();
  if (!ref().read(initProvider)) co_return;
  auto keys = ref().notifier(updatingKeysProvider);
  const QString key = profile.updatingKey();
  // Set when the loading mark is shown; it pairs this start with the stop below. The key is
  // computed once, so both calls use the same one.
  std::optional<int64_t> token;
  if (showLoading) token = keys->start(key);
  std::exception_ptr failure;
  try {
    // Stored before the download, so that edits made by the caller survive a failed one.
    ref().notifier(profilesProvider)->put(profile);
    auto fetch = download(profile);
    const Profile downloaded = co_await std::move(fetch);
    if (self) {
      // The entry is read again because the user may have edited or deleted it during the
      // download.
      const std::optional<Profile> stored = findProfile(ref().read(profilesProvider), profile.id);
      if (!stored) {
        // The profile was deleted meanwhile, but the download may have written its file again, so
        // files and core state are cleared once more.
        auto clear = clearEffect(profile.id);
        co_await std::move(clear);
      } else {
        // The stored entry is the base; the download contributes the subscription info, the date
        // and, for a blank label, the name. A profile renamed to "Work" during the download
        // therefore keeps "Work".
        Profile merged = *stored;
        if (merged.label.trimmed().isEmpty()) merged.label = downloaded.label;
        merged.subscriptionInfo = downloaded.subscriptionInfo;
        merged.lastUpdateDate = downloaded.lastUpdateDate;
        auto list = ref().notifier(profilesProvider);
        list->put(merged);
        const std::optional<int64_t> currentId = ref().read(currentProfileIdProvider);
        // The current profile is applied as a whole. Any other can matter to the core just as a
        // proxy provider that the running profile refers to by its label, so that case is handed
        // to the providers' action.
        if (currentId == merged.id) {
          ref().read(setupRequestsProvider)->applyProfileDebounce(false);
        } else {
          auto providers = ref().notifier(clashProvidersActionProvider);
          auto apply = providers->applyIfReferenced(ProviderKind::proxy, {list->labeled(merged).realLabel()}, true);
          co_await std::move(apply);
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached on success and on failure alike, because the exception was caught and kept; otherwise
  // the profile would go on showing as loading.
  if (token) keys->stop(key, *token);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles() {
  auto self = guard();
  if (!ref().read(initProvider)) co_return;
  // The ids are copied first and each profile is looked up again in its turn, since the updates
  // run one after another and the list may change during each.
  QList<int64_t> ids;
  for (const auto& p : ref().read(profilesProvider)) ids << p.id;
  for (const int64_t id : ids) {
    if (!self) co_return;
    const std::optional<Profile> profile = findProfile(ref().read(profilesProvider), id);
    if (!profile || !profile->autoUpdate || profile->id == Profile::kPanelSubscriptionId) continue;
    // A profile without a date has never been updated and is due at once. With a last update at
    // 10:00 and an interval of one hour it is due after 11:00; at exactly 11:00 it is still
    // skipped.
    if (profile->lastUpdateDate) {
      const QDateTime due = profile->lastUpdateDate->addMSecs(
          std::chrono::duration_cast<std::chrono::milliseconds>(profile->autoUpdateDuration).count());
      if (!(due < QDateTime::currentDateTimeUtc())) continue;
    }
    if (profile->type != ProfileType::url) continue;
    // A failure is logged and the next profile gets its turn.
    try {
      auto run = updateProfile(*profile);
      co_await std::move(run);
    } catch (...) {
      commonPrint().log(QStringLiteral("auto update profile ") + profile->realLabel() + QStringLiteral(": ") +
                            core::compactError(std::current_exception()),
                        LogLevel::warning);
    }
  }
}

QCoro::Task<void> ProfilesAction::deleteProfile(int64_t id) {
  auto self = guard();
  auto list = ref().notifier(profilesProvider);
  // The entry leaves the list before its file is removed: a download still running in
  // updateProfile then finds no entry and clears up what it wrote.
  auto del = list->del(id);
  co_await std::move(del);
  auto clear = clearEffect(id);
  co_await std::move(clear);
  if (!self) co_return;
  auto current = ref().notifier(currentProfileIdProvider);
  // The selection changes only when the deleted profile was the current one. The first remaining
  // profile takes its place; with none left the selection is emptied and the core is asked to
  // stop.
  if (current->state() != id) co_return;
  const QList<Profile> rest = ref().read(profilesProvider);
  if (!rest.isEmpty()) {
    current->setValue(rest.first().id);
    co_return;
  }
  current->setValue(std::nullopt);
  auto stop = ref().read(setupRequestsProvider)->setRunning(false);
  co_await std::move(stop);
}

// Removes the profile's file and then lets the core forget it. A missing file is no error, but one
// that cannot be deleted throws before the core is told. A failure of the core is just logged.
QCoro::Task<void> ProfilesAction::clearEffect(int64_t id) {
  auto self = guard();
  const QString profilesDir = storage::appPath().profilesPath();
  const QString file = storage::profileDiskPath(profilesDir, id);
  if (QFileInfo::exists(file) && !QFile::remove(file))
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot delete ") + file);
  // The panel's subscription may also have a file under a second path, which has to go as well.
  if (id == Profile::kPanelSubscriptionId) {
    const QString legacy = storage::legacySubscriptionProfileDiskPath(profilesDir);
    if (QFileInfo::exists(legacy) && !QFile::remove(legacy))
      throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot delete ") + legacy);
  }
  try {
    // Without a core (not started, or gone at exit) there is nothing in it to forget.
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    if (!core) co_return;
    auto call = core->handler().clearEffect(id);
    co_await std::move(call);
  } catch (...) {
    const auto error = std::current_exception();
    commonPrint().log(QStringLiteral("clearEffect(") + QString::number(id) + QStringLiteral(") failed: ") +
                          core::failureText(error),
                      core::coreFailureLogLevel(error));
  }
}

// An id that is not in the list is ignored.
void ProfilesAction::touchProfile(int64_t id) {
  auto list = ref().notifier(profilesProvider);
  std::optional<Profile> profile = findProfile(list->state(), id);
  if (!profile) return;
  profile->lastUpdateDate = QDateTime::currentDateTimeUtc();
  list->put(*profile);
}

void ProfilesAction::cleanupDuplicateSubscriptionProfiles() {
  // The loop walks a copy, so the deletions it starts do not disturb it.
  const QList<Profile> list = ref().read(profilesProvider);
  const std::optional<Profile> subscription = findProfile(list, Profile::kPanelSubscriptionId);
  if (!subscription || subscription->url.trimmed().isEmpty()) return;
  const QString key = subscriptionKey(subscription->url);
  for (const auto& p : list) {
    // The subscription itself and profiles without an address are kept; the rest go when their
    // normalised address equals the subscription's.
    if (p.id == subscription->id || p.url.trimmed().isEmpty() || subscriptionKey(p.url) != key) continue;
    commonPrint().log(QStringLiteral("remove duplicate subscription profile ") + QString::number(p.id), LogLevel::info);
    // Deletions are started and not awaited, so the duplicates may still be in the list when this
    // method returns.
    rt::spawn(deleteProfile(p.id), QStringLiteral("duplicate subscription cleanup"));
  }
}

void ProfilesAction::updateCurrentSelectedMap(const QString& groupName, const QString& proxyName) {
  std::optional<Profile> current = ref().read(currentProfileProvider);
  if (!current) return;
  const QString* picked = current->selectedMap.find(groupName);
  // Choosing the proxy that is already selected writes nothing, which spares the list a needless
  // change.
  if (picked && *picked == proxyName) return;
  current->selectedMap.insert(groupName, proxyName);
  ref().notifier(profilesProvider)->put(*current);
}

// Finds the profiles that refer to this one as a proxy provider, by its displayed label. A custom
// profile is not offered as a provider here and gives an empty list; the profile itself is left
// out of its own users.
QCoro::Task<QList<Profile>> ProfilesAction::providerUsers(Profile profile) {
  if (profile.type == ProfileType::custom) co_return QList<Profile>{};
  auto providers = ref().notifier(clashProvidersActionProvider);
  auto run = providers->profilesReferencing(ProviderKind::proxy, profile.realLabel());
  QList<Profile> users = co_await std::move(run);
  users.removeIf([&profile](const Profile& p) { return p.id == profile.id; });
  co_return users;
}

namespace {

// A hash set has no fixed order; sorting gives the same input, and so the same result, each time.
QStringList sorted(const QSet<QString>& set) {
  QStringList out(set.begin(), set.end());
  out.sort();
  return out;
}

}  // namespace

// Collects the custom profiles whose rules, dialers, groups or overrides name one of the proxies.
// Rule and dialer targets are read once for all profiles, groups for each profile in turn.
QCoro::Task<QList<Profile>> ProfilesAction::proxyUsers(QSet<QString> names) {
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto readRules = database->run([names](db::Database& d) { return d.rulesDao().targetsNaming(names); });
  auto readDialers = database->run([names](db::Database& d) { return d.proxyDialersDao().targetsNaming(names); });
  const QMap<int64_t, QSet<QString>> ruleTargets = co_await std::move(readRules);
  const QMap<int64_t, QSet<QString>> dialerTargets = co_await std::move(readDialers);
  QList<Profile> users;
  for (const auto& p : ref().read(profilesProvider)) {
    if (p.type != ProfileType::custom) continue;
    const int64_t id = p.id;
    auto readGroups = database->run([id](db::Database& d) { return d.proxyGroupsDao().query(id); });
    const QList<ProxyGroup> groups = co_await std::move(readGroups);
    QSet<QString> candidates = names;
    // Within a profile a group hides a proxy of the same name. Asked for A and B, a profile with a
    // group named A is checked for B alone.
    for (const auto& g : groups) candidates.remove(g.name);
    if (!proxyNamesInUse(sorted(candidates), sorted(dialerTargets.value(id)), groups, p.overrides,
                         sorted(ruleTargets.value(id)))
             .isEmpty())
      users << p;
  }
  co_return users;
}

// Tells which of the given groups are still named by something in the profile outside the set, for
// instance before they are deleted together.
QCoro::Task<QStringList> ProfilesAction::groupsInUse(int64_t profileId, QSet<int64_t> groupIds) {
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto readGroups = database->run([profileId](db::Database& d) { return d.proxyGroupsDao().query(profileId); });
  const QList<ProxyGroup> groups = co_await std::move(readGroups);
  QStringList names;
  QList<ProxyGroup> remaining;
  for (const auto& g : groups) {
    // The given groups supply the names to look for, the others are possible users. References
    // among the given groups do not count, since those groups are left out of `remaining`.
    if (groupIds.contains(g.id)) names << g.name;
    else remaining << g;
  }
  const QSet<QString> asked(names.begin(), names.end());
  auto readRules = database->run([asked](db::Database& d) { return d.rulesDao().targetsNaming(asked); });
  auto readDialers = database->run([asked](db::Database& d) { return d.proxyDialersDao().targetsNaming(asked); });
  const QMap<int64_t, QSet<QString>> ruleTargets = co_await std::move(readRules);
  const QMap<int64_t, QSet<QString>> dialerTargets = co_await std::move(readDialers);
  const std::optional<Profile> profile = findProfile(ref().read(profilesProvider), profileId);
  // A profile that is not in the list is checked with empty overrides; its rows in the database
  // still count.
  const ProfileOverrides overrides = profile ? profile->overrides : ProfileOverrides{};
  co_return proxyNamesInUse(names, sorted(dialerTargets.value(profileId)), remaining, overrides,
                            sorted(ruleTargets.value(profileId)));
}

QCoro::Task<std::optional<QString>> ProfilesAction::validateConfigWithData(QByteArray bytes) {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  if (!core) throw noCoreController();
  auto run = core->validateConfigWithData(std::move(bytes));
  co_return co_await std::move(run);
}

// Reads all the app data the parser compares against, then parses in a worker that gets it as one
// input. The worker therefore needs neither the providers nor the database. Nothing is stored
// here; importCustomProfile does that with the result.
QCoro::Task<CustomProfileImport> ProfilesAction::readCustomImport(int64_t profileId, QByteArray bytes) {
  auto self = guard();
  const QList<Profile> profiles = ref().read(profilesProvider);
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto readProviders = database->run([](db::Database& d) { return d.clashProvidersDao().query(); });
  auto readProxies = database->run([](db::Database& d) { return d.customProxiesDao().query(); });
  auto readNames = database->run([profileId](db::Database& d) { return d.proxyGroupsDao().names(profileId); });
  const QList<ClashProvider> providers = co_await std::move(readProviders);
  const QList<CustomProxy> proxies = co_await std::move(readProxies);
  const QStringList names = co_await std::move(readNames);

  CustomImportInput input;
  input.bytes = std::move(bytes);
  CustomImportApp& app = input.app;
  app.groupNames = QSet<QString>(names.begin(), names.end());
  // Both the stored label and the displayed one count as taken, as the two can differ.
  for (const auto& p : profiles) {
    app.profileLabels.insert(p.label);
    app.profileLabels.insert(p.realLabel());
    // Sources are keyed by secret key and address together: the same address with another key is a
    // different source. Rule providers have no key and use an empty one below.
    if (p.type == ProfileType::url) app.profileSources.insert(ImportSource{p.ageSecretKey, p.url}, p.realLabel());
  }
  for (const auto& p : proxies) app.proxies << p.definition;
  for (const auto& p : providers) {
    app.ruleProviderLabels.insert(p.label);
    if (!p.url.isEmpty()) app.ruleProviderSources.insert(ImportSource{QString(), p.url}, p.label);
  }
  try {
    auto read = rt::inWorker(&readCustomProfileImport, std::move(input));
    co_return co_await std::move(read);
  } catch (const CustomImportException& e) {
    const AppLocalizations& texts = currentAppLocalizations();
    // Parser errors become messages in the user's language; those about one entry name it. Other
    // exceptions are not caught here and pass through unchanged.
    switch (e.issue()) {
      case CustomImportIssue::unreadable:
        throw files::MessageException(texts.importConfigInvalid());
      case CustomImportIssue::ruleType:
        throw files::MessageException(texts.failedItem(e.key(), texts.ruleTextInvalid()));
      case CustomImportIssue::entry:
        throw files::MessageException(texts.failedItem(e.key(), e.detail()));
    }
    // Reached by an issue the switch does not name; the original exception goes on.
    throw;
  }
}

// Works in two stages: first all entries, groups, rules, dialers and overrides are put into their
// lists, then the downloads and file writes collected on the way run as one batch. A slow or
// failing source thus does not hold back the structure that refers to it.
QCoro::Task<void> ProfilesAction::importCustomProfile(int64_t profileId, CustomProfileImport result) {
  auto self = guard();
  // Dialers may name stored proxies: they are read from the database, since the proxies' list
  // need not be loaded while the editor imports. Read first, so that the writes below run in one
  // turn and the lists they use stay built.
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto readStored = database->run([](db::Database& d) { return d.customProxiesDao().query(); });
  const QList<CustomProxy> stored = co_await std::move(readStored);
  if (!self) co_return;
  // One piece of deferred work with the label the batch shows for it.
  struct Load {
    QString label;
    std::function<QCoro::Task<void>()> run;
  };
  QList<Load> loads;
  auto profilesList = ref().notifier(profilesProvider);
  files::ProfileValidator validate = validator();
  for (const auto& entry : result.profiles) {
    Profile p = Profile::normal(snowflake().id(), entry.label, entry.url);
    // An entry without an address carries its content in the import itself and becomes a file
    // profile.
    p.type = entry.url.isEmpty() ? ProfileType::file : ProfileType::url;
    p.ageSecretKey = entry.ageSecretKey;
    // Listed before its content exists, so that updateProfile later finds the entry to merge into.
    profilesList->put(p);
    if (!entry.url.isEmpty()) {
      loads << Load{entry.label, [this, p]() { return updateProfile(p, true); }};
    } else {
      const QByteArray bytes = entry.content.toUtf8();
      loads << Load{entry.label, [this, p, bytes, validate]() -> QCoro::Task<void> {
                      auto save = files::saveProfileFile(p, bytes, validate, cachedUserId()());
                      const Profile saved = co_await std::move(save);
                      ref().notifier(profilesProvider)->put(saved);
                    }};
    }
  }
  auto providersList = ref().notifier(clashProvidersProvider);
  // Same pattern as for the profiles: list the provider now, and either download it or store its
  // inline content in the batch.
  for (const auto& entry : result.ruleProviders) {
    const ClashProvider p = ClashProvider::create(snowflake().id(), entry.label, entry.url);
    providersList->put(p);
    if (!entry.url.isEmpty()) {
      loads << Load{entry.label, [this, p]() { return ref().notifier(resourcesActionProvider)->updateRuleProvider(p); }};
    } else {
      const QByteArray bytes = entry.content.toUtf8();
      loads << Load{entry.label, [this, p, bytes]() -> QCoro::Task<void> {
                      auto put = ref().notifier(clashProvidersActionProvider)->putProvider(p, bytes);
                      co_await std::move(put);
                    }};
    }
  }
  auto customProxies = ref().notifier(customProxiesProvider);
  QList<CustomProxy> added;
  for (const Json& definition : result.proxies) {
    CustomProxy proxy;
    proxy.id = snowflake().id();
    proxy.definition = definition;
    added << proxy;
  }
  if (!added.isEmpty()) customProxies->putAll(added);
  // Maps proxy names to ids for the dialers. A later insert replaces an earlier one, so the live
  // list wins over the rows read before the import: with A stored as id 5 and listed as id 9, a
  // dialer for A goes to 9.
  QHash<QString, int64_t> idOf;
  for (const QList<CustomProxy>& known : {stored, customProxies->value()})
    for (const auto& proxy : known) idOf.insert(proxy.name(), proxy.id);
  QList<ProxyGroup> groups;
  // Groups, and the rules below, get fresh ids and this profile's id, so they cannot clash with
  // rows of the profile they were exported from.
  for (ProxyGroup g : result.groups) {
    g.id = snowflake().id();
    g.profileId = profileId;
    groups << g;
  }
  ref().notifier(proxyGroupsProvider(profileId))->setAll(groups);
  QList<Rule> rules;
  for (Rule r : result.rules) {
    r.id = snowflake().id();
    r.profileId = profileId;
    rules << r;
  }
  ref().notifier(profileRulesProvider(profileId))->setAll(rules);
  OrderedMap<int64_t, QString> dialers;
  // A dialer whose proxy name is in neither list has no id to attach to and is dropped.
  for (const auto& [proxyName, target] : result.dialers)
    if (idOf.contains(proxyName)) dialers.insert(idOf.value(proxyName), target);
  ref().notifier(proxyDialersProvider(profileId))->setAll(dialers);
  const ProfileOverrides overrides = result.overrides;
  // Changes the overrides on the entry as it is stored now, leaving its other fields as they are.
  profilesList->updateProfile(profileId, [overrides](const Profile& p) {
    Profile next = p;
    next.overrides = overrides;
    return next;
  });
  GlobalState* global = ref().read(globalStateProvider);
  std::function<QCoro::Task<void>(Load)> run = [](Load load) { return load.run(); };
  std::function<QString(const Load&)> labelOf = [](const Load& load) { return load.label; };
  // Starts last, when the lists above have been filled.
  auto batch = batchRun<Load>(*global, loads, std::move(run), std::move(labelOf));
  co_await std::move(batch);
}

// Clears the panel's subscription in three stages: displayed groups and delays, the running core,
// then the profile with its files. Exceptions in any stage are logged and do not reach the caller.
QCoro::Task<> clearPanelSubscriptionProfile(sc::Container& container) {
  // Called inside a catch: the error, a line feed and the failure's stack.
  auto failed = [](const char* what) {
    commonPrint().log(QLatin1String(what) + currentExceptionText() + QStringLiteral("\n") +
                          failureStackTrace(std::current_exception()),
                      LogLevel::warning);
  };
  try {
    container.notifier(groupsProvider)->setValue(QList<Group>{});
    container.notifier(delayDataSourceProvider)->setValue(DelayMap{});
  } catch (...) {
    failed("clearSubscriptionProfile failed: ");
    // If even the displayed state cannot be reset, the later stages are not tried.
    co_return;
  }
  // Has its own catch so that a failed stop does not prevent the deletion below.
  try {
    auto stopping = container.notifier(setupActionProvider)->setRunning(false);
    co_await std::move(stopping);
  } catch (...) {
    failed("clearSubscriptionProfile stop failed: ");
  }
  try {
    bool stored = false;
    for (const Profile& p : container.read(profilesProvider)) stored = stored || p.id == Profile::kPanelSubscriptionId;
    auto profiles = container.notifier(profilesActionProvider);
    // deleteProfile also moves the selection on to a remaining profile.
    if (stored) {
      auto deleting = profiles->deleteProfile(Profile::kPanelSubscriptionId);
      co_await std::move(deleting);
      commonPrint().log(QStringLiteral("已清除订阅配置文件"), LogLevel::info);
    } else {
      // Files and core effects of the subscription may outlive its list entry.
      auto clearing = profiles->clearEffect(Profile::kPanelSubscriptionId);
      co_await std::move(clearing);
    }
    // Catches a selection that still points at the subscription, as when the id was current but
    // had no list entry and deleteProfile was not called.
    if (container.read(currentProfileIdProvider) == Profile::kPanelSubscriptionId)
      container.notifier(currentProfileIdProvider)->setValue(std::nullopt);
  } catch (...) {
    failed("clearSubscriptionProfile failed: ");
  }
}

}  // namespace ks
