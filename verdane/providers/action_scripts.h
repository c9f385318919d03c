#pragma once
// The scripts and icon-sets actions. A user script fetched again from its URL does not replace
// the text profiles run until the user has looked at the change and accepted it; scripts run
// only through the sandboxed evaluator of the setup.
#include "verdane/common/shared/text_helpers.h"  // fileStem
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/models/app/stored_items.h"
#include <QSet>

namespace ks {

// Whether scripts may be downloaded from the address: https with a host (the download client
// verifies TLS).
bool isScriptUrl(const QString& url);

// A fetched script text that differs from the one in use, waiting for the user.
struct ScriptChange {
  int64_t scriptId = 0;
  QString current;
  QString proposed;
  KS_RECORD(ScriptChange, KS_F(scriptId), KS_F(current), KS_F(proposed))
};

// The ids of scripts with a fetched change the user has not accepted or dropped yet.
class PendingScriptChanges final : public sc::Notifier<QSet<int64_t>> {
 public:
  QSet<int64_t> build(sc::Ref ref) override;
};
inline constexpr sc::NotifierProvider<PendingScriptChanges> pendingScriptChangesProvider{
    "pendingScriptChangesProvider", sc::keepAlive};

// Owned by its provider; holds no state beyond the pending files in the scripts folder.
class ScriptsAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Fetches the script's URL under its updating mark. A first text is stored at once; a text that
  // differs from the stored one waits as a pending change. Rethrows failures.
  QCoro::Task<void> updateScript(Script script);
  // Stores the script row; re-applies when the current profile uses it.
  void putScript(const Script& script);
  // Removes the row (and any pending change) and unlinks it from every profile.
  void deleteScript(int64_t id);
  // The pending change of a script to show the user; none without one.
  QCoro::Task<std::optional<ScriptChange>> pendingChange(int64_t id);
  // Installs the change the user has seen (only when the pending text is still `proposed`).
  QCoro::Task<bool> acceptChange(ScriptChange change);
  void dropChange(int64_t id);

  // Where a fetched change waits.
  static QString pendingPath(int64_t id);

 private:
  void applyIfInUse(int64_t id);
};
inline constexpr sc::NotifierProvider<ScriptsAction> scriptsActionProvider{"scriptsActionProvider", sc::keepAlive};

// Owned by its provider; holds no state.
class IconSetsAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Downloads the set again; a rename made meanwhile survives, a deletion or new URL wins. The
  // set's own icons are not read (it may come without them): the downloaded ones replace them.
  QCoro::Task<IconSet> sync(IconSet set);
  // Throws MessageException "Not a valid icon set" for content that is not one.
  QCoro::Task<IconSet> importContent(QString fileName, QString text);
  // Refreshes the set already stored for the URL instead of adding a second one.
  QCoro::Task<IconSet> importUrl(QString url, QString name);

 private:
  QCoro::Task<ParsedIconSet> download(QString url);
  IconSet put(IconSet set);
  QCoro::Task<std::optional<IconSet>> stored(int64_t id);
};
inline constexpr sc::NotifierProvider<IconSetsAction> iconSetsActionProvider{"iconSetsActionProvider", sc::keepAlive};

// The first non-blank of the three, trimmed; "Icon sets" when all are blank.
QString iconSetNameOf(const QString& given, const QString& parsed, const QString& fallback);

}  // namespace ks
