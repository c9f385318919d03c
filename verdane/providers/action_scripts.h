#pragma once
// The scripts and icon-sets actions. A user script fetched again from its URL replaces the stored
// text at once; scripts run only through the sandboxed evaluator of the setup.
#include "verdane/common/shared/text_helpers.h"  // fileStem
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/models/app/stored_items.h"

namespace ks {

// Whether scripts may be downloaded from the address: https with a host (the download client
// verifies TLS).
bool isScriptUrl(const QString& url);

// Owned by its provider; holds no state.
class ScriptsAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Fetches the script's URL under its updating mark and stores the text it gets, re-applying when
  // the current profile uses the script. Rethrows failures.
  QCoro::Task<void> updateScript(Script script);
  // Stores the script row; re-applies when the current profile uses it.
  void putScript(const Script& script);
  // Removes the row and unlinks it from every profile.
  void deleteScript(int64_t id);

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
