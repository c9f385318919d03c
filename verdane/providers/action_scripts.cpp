/*
 * Maintains the stored scripts and icon sets, from download to row. A script is fetched, saved and
 * put into its list, and the current profile is applied again if it uses that script; deleting one
 * also unlinks the profiles. Icon sets arrive as a file or from a URL, are parsed in the
 * background and then stored. Since a download takes time, sync compares the stored row before and
 * after it, so that edits made meanwhile are respected.
 */
#include "verdane/providers/action_scripts.h"
#include "platform/base/background.h"
#include "platform/base/text_utils.h"
#include "verdane/common/storage/ids.h"
#include "verdane/database/daos.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace ks {

// ---- scripts ----

bool isScriptUrl(const QString& url) {
  // Strict parsing rejects malformed addresses instead of repairing them. The scheme matches in
  // any letter case; plain http fails, and so does https without a host.
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  return u.isValid() && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !u.host().isEmpty();
}

void ScriptsAction::applyIfInUse(int64_t id) {
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  // A profile without a script has an empty scriptId, which equals no id. The debounced request
  // lets several changes in a row share one apply.
  if (current && current->scriptId == id) ref().read(setupRequestsProvider)->applyProfileDebounce(false);
}

void ScriptsAction::putScript(const Script& script) {
  // Stored first, so the apply that may follow comes after the change.
  ref().notifier(scriptsProvider)->put(script);
  applyIfInUse(script.id);
}

QCoro::Task<void> ScriptsAction::updateScript(Script script) {
  auto self = guard();
  auto keys = ref().notifier(updatingKeysProvider);
  const QString key = script.updatingKey();
  // The mark starts before the URL checks; their exceptions are caught below like download
  // failures, so every path reaches the stop.
  const int64_t token = keys->start(key);
  std::exception_ptr failure;
  try {
    if (!script.url || script.url->isEmpty())
      throw StateError(QStringLiteral("A script without a URL cannot be updated"));
    // Profiles run what arrives: only a verified https origin may supply it.
    if (!isScriptUrl(*script.url)) throw files::MessageException(currentAppLocalizations().scriptHttpsOnly());
    files::HttpClient* client = ref().read(httpClientProvider);
    GlobalState* global = ref().read(globalStateProvider);
    const QString agent = global->hasContainer() ? global->ua() : QString();
    auto fetch = files::getTextResponseForUrl(*client, *script.url, agent);
    const QString text = co_await std::move(fetch);
    auto saving = files::saveScript(script, text);
    const Script saved = co_await std::move(saving);
    // If the action was disposed during the download, the list is left alone, though saveScript
    // has already run.
    if (self) putScript(saved);
  } catch (...) {
    failure = std::current_exception();
  }
  keys->stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

void ScriptsAction::deleteScript(int64_t id) {
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  // Worked out before the unlinking below, which clears the very scriptId it compares.
  const bool used = current && current->scriptId == id;
  ref().notifier(scriptsProvider)->del(id);
  ref().notifier(profilesProvider)->updateWhere([id](const Profile& p) { return p.scriptId == id; },
                                               [](const Profile& p) {
                                                 Profile next = p;
                                                 next.scriptId.reset();
                                                 return next;
                                               });
  // Requested last, when the profile no longer refers to the script.
  if (used) ref().read(setupRequestsProvider)->applyProfileDebounce(false);
}

// ---- icon sets ----

QString iconSetNameOf(const QString& given, const QString& parsed, const QString& fallback) {
  // Given " ", " Flags " and "icons", the result is "Flags": the blank first text is passed over
  // and the second is trimmed.
  for (const QString* t : {&given, &parsed, &fallback})
    if (!t->trimmed().isEmpty()) return t->trimmed();
  return currentAppLocalizations().iconSets();
}

namespace {

// Parsed off the UI thread: a set of a million icons takes seconds. A document that is not a set
// fails with "Not a valid icon set".
QCoro::Task<ParsedIconSet> parsed(QString text) {
  // The task gets its own copy of the text, so it does not depend on this coroutine's frame.
  QFuture<ParsedIconSet> parsing = runInBackground([text] { return parseIconSet(text); });
  std::optional<ParsedIconSet> set;
  try {
    set = co_await parsing;
  } catch (const FormatError&) {
  } catch (const Json::exception&) {
  }
  if (!set) throw files::MessageException(currentAppLocalizations().invalidIconSet());
  ParsedIconSet out = std::move(*set);
  co_return out;
}

}  // namespace

IconSet IconSetsAction::put(IconSet set) {
  ref().notifier(iconSetsProvider)->put(set);
  return set;
}

QCoro::Task<std::optional<IconSet>> IconSetsAction::stored(int64_t id) {
  auto list = ref().notifier(iconSetsProvider);
  // Once the list is loaded it decides alone, and an id absent from it means there is no such set.
  // The database is asked only while the list has no value.
  if (list->state().hasValue()) {
    for (const auto& s : list->value())
      if (s.id == id) co_return s;
    co_return std::nullopt;
  }
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto row = database->run([id](db::Database& d) { return d.iconSetsDao().find(id); });
  co_return co_await std::move(row);
}

QCoro::Task<ParsedIconSet> IconSetsAction::download(QString url) {
  files::HttpClient* client = ref().read(httpClientProvider);
  GlobalState* global = ref().read(globalStateProvider);
  const QString agent = global->hasContainer() ? global->ua() : QString();
  auto fetch = files::getTextResponseForUrl(*client, url, agent);
  const QString text = co_await std::move(fetch);
  auto parsing = parsed(text);
  co_return co_await std::move(parsing);
}

QCoro::Task<IconSet> IconSetsAction::sync(IconSet set) {
  auto self = guard();
  // Read before the download to have something to compare with afterwards. If nothing is stored
  // under the id, the given set is stored with the downloaded icons.
  auto readBefore = stored(set.id);
  const std::optional<IconSet> before = co_await std::move(readBefore);
  auto fetch = download(set.url);
  const ParsedIconSet downloaded = co_await std::move(fetch);
  IconSet next = set;
  if (before) {
    auto readAfter = stored(set.id);
    const std::optional<IconSet> after = co_await std::move(readAfter);
    // Deleted during the download: the set is returned but not stored, which would bring it back.
    if (!after) co_return set;
    // The URL was changed during the download, so these icons belong to the old address and are
    // dropped.
    if (after->url != before->url) co_return *after;
    next = *after;
    // If the caller passes the name stored before, it asked for no rename and the current name
    // stays: stored "A", passed "A", now "B" gives "B". Passing "C" instead gives "C".
    next.name = set.name == before->name ? after->name : set.name;
    next.url = set.url;
  }
  next.icons = downloaded.icons;
  next.lastUpdateTime = QDateTime::currentDateTime();
  if (!self) co_return next;
  co_return put(next);
}

QCoro::Task<IconSet> IconSetsAction::importContent(QString fileName, QString text) {
  auto self = guard();
  auto parsing = parsed(std::move(text));
  const ParsedIconSet set = co_await std::move(parsing);
  IconSet next;
  // Each import gets a new id, so importing the same file twice makes two sets. No URL is set, and
  // automatic updates skip such sets.
  next.id = snowflake().id();
  next.name = iconSetNameOf(QString(), set.name, fileStem(fileName));
  next.icons = set.icons;
  next.lastUpdateTime = QDateTime::currentDateTime();
  co_return self ? put(next) : next;
}

QCoro::Task<IconSet> IconSetsAction::importUrl(QString url, QString name) {
  auto self = guard();
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  auto rows = database->run([](db::Database& d) { return d.iconSetsDao().queryWithoutIcons(); });
  std::optional<IconSet> existing;
  // The address must match exactly; if several sets share it, the first one is refreshed.
  for (const auto& s : co_await std::move(rows))
    if (!existing && s.url == url) existing = s;
  if (!existing) {
    auto fetch = download(url);
    const ParsedIconSet downloaded = co_await std::move(fetch);
    IconSet next;
    next.id = snowflake().id();
    next.name = iconSetNameOf(name, downloaded.name, fileStem(urlFileName(url)));
    next.url = url;
    next.icons = downloaded.icons;
    next.lastUpdateTime = QDateTime::currentDateTime();
    co_return self ? put(next) : next;
  }
  // The new name differs from the stored one, so sync takes it as the caller's rename. An empty
  // name keeps the stored one.
  if (!name.isEmpty()) existing->name = name;
  auto refresh = sync(*existing);
  co_return co_await std::move(refresh);
}

}  // namespace ks
