#pragma once
// The rewrite-module action: stores modules from their text with the resources they name
// (downloaded, inline or attached) as content-addressed files, records consent, and sweeps the
// module and resource files no module refers to any more.
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "verdane/common/modules/mitm_module.h"
#include "verdane/models/app/stored_items.h"

namespace ks {

// Parses a module's text with its arguments and resources; runs in a background worker.
MitmModuleContent parseMitmModuleJob(const MitmModuleSource& source);

// Owned by its provider; owns the names that saves in progress rely on and the sweep chain.
class MitmModulesAction final : public sc::Notifier<Unit> {
 public:
  static constexpr qint64 kResourceLimit = 16 * 1024 * 1024;

  Unit build(sc::Ref) override { return {}; }

  // A new module at the front of the list, stored with the text.
  QCoro::Task<MitmModule> create(QString text);
  QCoro::Task<MitmModule> edit(MitmModule module, QString text);
  // Stores a file the user attached under `name`; more than 16 MiB is refused.
  QCoro::Task<void> attach(MitmModule module, QString name, QByteArray bytes);
  // Stores the answer (none: nothing was asked) with the digest of what the dialog showed.
  QCoro::Task<void> recordConsent(int64_t id, bool asksConsent, std::optional<bool> agreed = std::nullopt,
                                  std::optional<QString> digest = std::nullopt);
  void putModule(const MitmModule& module, bool first = false);
  // Queues a sweep behind the previous one; fails when that sweep fails.
  rt::Future<void> clean();
  // No module updates in this system: completes at once.
  QCoro::Task<void> autoUpdate() { co_return; }

  static QString modulePath(const MitmModule& module);
  static QString resourcePath(const QString& name);

 private:
  QCoro::Task<MitmModule> save(MitmModule module, QString text, bool added, bool first);
  std::optional<MitmModule> current(int64_t id) const;
  QCoro::Task<OrderedMap<QString, QString>> download(OrderedSet<QString> urls, std::shared_ptr<QStringList> kept,
                                                    OrderedMap<QString, QString> previous);
  QCoro::Task<QString> storeResource(QString key, QByteArray bytes);
  QCoro::Task<void> sweep();
  void release(const QStringList& names);

  QStringList pendingNames_;
  std::optional<rt::Future<void>> deletions_;  // the last queued sweep
};
inline constexpr sc::NotifierProvider<MitmModulesAction> mitmModulesActionProvider{"mitmModulesActionProvider",
                                                                                   sc::keepAlive};

// A module's content applied: script count and consent; a module that now needs consent and was
// never answered, or whose answer covered other scripts, hosts or network changes, is switched
// off and waits for the user's answer.
MitmModule withMitmContent(MitmModule module, const MitmModuleContent& content);

}  // namespace ks
