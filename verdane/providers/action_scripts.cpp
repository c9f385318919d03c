#include "verdane/providers/action_scripts.h"
#include "platform/base/background.h"
#include "platform/base/text_utils.h"
#include "verdane/common/storage/file_helpers.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace ks {

namespace {

std::optional<QString> readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

Script scriptWithId(int64_t id) {
  Script s;
  s.id = id;
  return s;
}

}  // namespace

// ---- scripts ----

bool isScriptUrl(const QString& url) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  return u.isValid() && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !u.host().isEmpty();
}

QSet<int64_t> PendingScriptChanges::build(sc::Ref) {
  // Changes fetched in an earlier run still wait for the user.
  QSet<int64_t> ids;
  const QString dir = QFileInfo(ScriptsAction::pendingPath(0)).absolutePath();
  for (const QString& name : QDir(dir).entryList({QStringLiteral("*.js.pending")}, QDir::Files)) {
    bool ok = false;
    const int64_t id = name.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (ok) ids.insert(id);
  }
  return ids;
}

QString ScriptsAction::pendingPath(int64_t id) { return files::scriptPath(scriptWithId(id)) + QStringLiteral(".pending"); }

void ScriptsAction::applyIfInUse(int64_t id) {
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  if (current && current->scriptId == id) ref().read(setupRequestsProvider)->applyProfileDebounce(false);
}

void ScriptsAction::putScript(const Script& script) {
  ref().notifier(scriptsProvider)->put(script);
  applyIfInUse(script.id);
}

QCoro::Task<void> ScriptsAction::updateScript(Script script) {
  auto self = guard();
  auto keys = ref().notifier(updatingKeysProvider);
  const QString key = script.updatingKey();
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
    if (self) {
      const std::optional<QString> current = readText(files::scriptPath(script));
      Script stamped = script;
      stamped.lastUpdateTime = QDateTime::currentDateTime();
      if (!current) {
        putScript(files::saveScript(script, text));
      } else if (*current == text) {
        QFile::remove(pendingPath(script.id));
        ref().notifier(pendingScriptChangesProvider)->update([&](QSet<int64_t> ids) {
          ids.remove(script.id);
          return ids;
        });
        ref().notifier(scriptsProvider)->put(stamped);
      } else {
        // Profiles keep running the text in use until the user accepts this one.
        storage::writeAsStringAtomically(pendingPath(script.id), text);
        ref().notifier(pendingScriptChangesProvider)->update([&](QSet<int64_t> ids) {
          ids.insert(script.id);
          return ids;
        });
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  keys->stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<ScriptChange>> ScriptsAction::pendingChange(int64_t id) {
  const std::optional<QString> proposed = readText(pendingPath(id));
  if (!proposed) co_return std::nullopt;
  co_return ScriptChange{id, readText(files::scriptPath(scriptWithId(id))).value_or(QString()), *proposed};
}

QCoro::Task<bool> ScriptsAction::acceptChange(ScriptChange change) {
  auto self = guard();
  // Only the text the user was shown is installed; a newer fetch needs a new look.
  const std::optional<QString> proposed = readText(pendingPath(change.scriptId));
  if (!proposed || *proposed != change.proposed) co_return false;
  std::optional<Script> script;
  for (const auto& s : ref().notifier(scriptsProvider)->value())
    if (s.id == change.scriptId) script = s;
  if (!script) {
    db::AppDatabase* database = ref().read(appDatabaseProvider);
    auto rows = database->run([](db::Database& d) { return d.scriptsDao().query(); });
    for (const auto& s : co_await std::move(rows))
      if (s.id == change.scriptId) script = s;
  }
  if (!script || !self) co_return false;
  putScript(files::saveScript(*script, change.proposed));
  dropChange(change.scriptId);
  co_return true;
}

void ScriptsAction::dropChange(int64_t id) {
  QFile::remove(pendingPath(id));
  ref().notifier(pendingScriptChangesProvider)->update([id](QSet<int64_t> ids) {
    ids.remove(id);
    return ids;
  });
}

void ScriptsAction::deleteScript(int64_t id) {
  const std::optional<Profile> current = ref().read(currentProfileProvider);
  const bool used = current && current->scriptId == id;
  ref().notifier(scriptsProvider)->del(id);
  dropChange(id);
  ref().notifier(profilesProvider)->updateWhere([id](const Profile& p) { return p.scriptId == id; },
                                               [](const Profile& p) {
                                                 Profile next = p;
                                                 next.scriptId.reset();
                                                 return next;
                                               });
  if (used) ref().read(setupRequestsProvider)->applyProfileDebounce(false);
}

// ---- icon sets ----

QString iconSetNameOf(const QString& given, const QString& parsed, const QString& fallback) {
  for (const QString* t : {&given, &parsed, &fallback})
    if (!t->trimmed().isEmpty()) return t->trimmed();
  return currentAppLocalizations().iconSets();
}

namespace {

// Parsed off the UI thread: a set of a million icons takes seconds. A document that is not a set
// fails with "Not a valid icon set".
QCoro::Task<ParsedIconSet> parsed(QString text) {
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
  auto readBefore = stored(set.id);
  const std::optional<IconSet> before = co_await std::move(readBefore);
  auto fetch = download(set.url);
  const ParsedIconSet downloaded = co_await std::move(fetch);
  IconSet next = set;
  if (before) {
    auto readAfter = stored(set.id);
    const std::optional<IconSet> after = co_await std::move(readAfter);
    if (!after) co_return set;
    if (after->url != before->url) co_return *after;
    next = *after;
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
  if (!name.isEmpty()) existing->name = name;
  auto refresh = sync(*existing);
  co_return co_await std::move(refresh);
}

}  // namespace ks
