#pragma once
// The rule-provider action: keeps each stored provider's cache files in step with its definition
// (the core downloads a remote source under the provider's file name and compiles it; pasted
// content replaces the old file only once the core accepted it), and decides when a change must
// reach the running core: a reload of one provider or a re-apply.
#include "platform/base/async.h"
#include "platform/state/container.h"
#include "verdane/core/models/core_state_records.h"
#include "verdane/models/app/profile.h"
#include "verdane/models/app/stored_items.h"
#include <functional>

namespace ks {

// What these actions ask of the setup action: a debounced re-apply of the current profile and
// switching the proxy off. The setup action itself by default; tests record the calls.
class SetupRequests {
 public:
  virtual ~SetupRequests() = default;
  virtual void applyProfileDebounce(bool force) = 0;
  virtual QCoro::Task<bool> setRunning(bool run) = 0;
};
SetupRequests* setupActionRequests(sc::Ref ref);
inline constexpr sc::Provider<SetupRequests*> setupRequestsProvider{"setupRequestsProvider", sc::keepAlive,
                                                                    &setupActionRequests};

// Owned by its provider; holds no state. Cache files live in the rule-provider cache folder.
class ClashProvidersAction final : public sc::Notifier<Unit> {
 public:
  Unit build(sc::Ref) override { return {}; }

  // Before a setup: compiles a provider whose file the core reads is missing; hands the
  // provider on unchanged when that fails (logged). Never throws.
  QCoro::Task<ClashProvider> prepare(ClashProvider provider);
  // Stores the provider, compiling `content` or having the core (re)download its source first;
  // returns what was stored, or the stored provider a concurrent delete or re-point left.
  // Failures propagate.
  QCoro::Task<ClashProvider> putProvider(ClashProvider provider, std::optional<QByteArray> content = std::nullopt,
                                         std::optional<ClashProvider> previous = std::nullopt, bool refresh = false);
  // Removes the provider, then its cache files once the row is gone (a failed delete keeps them).
  void delProvider(const ClashProvider& provider);
  // The same, completing when done; a failed delete fails the task and the list rolls back.
  QCoro::Task<void> deleteProvider(ClashProvider provider);
  // Has the core re-download a remote provider; true when behavior and format stayed as stored (the caller
  // then reloads it in the core), false when a re-apply has been started instead.
  QCoro::Task<bool> syncRemote(ClashProvider provider);
  // The stored remote provider whose core file the core reports as a local rule provider.
  QCoro::Task<std::optional<ClashProvider>> remoteProviderOf(core::ExternalProvider provider);
  // Re-applies when the current custom profile refers to one of the labels.
  QCoro::Task<void> applyIfReferenced(ProviderKind kind, QSet<QString> labels, bool force);
  // Re-applies when a group of the current custom profile has one of the proxies as a member.
  QCoro::Task<void> applyIfProxiesNamed(QSet<QString> names);
  // The profiles (list order) that refer to the label as a provider of that kind.
  QCoro::Task<QList<Profile>> profilesReferencing(ProviderKind kind, QString label);
  QCoro::Task<QList<Profile>> profilesUsing(ClashProvider provider);

  // Where the core reads the provider's rule set and where its downloaded source is.
  static QString sourcePath(const ClashProvider& provider);
  static QString compiledPath(const ClashProvider& provider);
  static QString corePath(const ClashProvider& provider);

 private:
  QCoro::Task<std::optional<ClashProvider>> stored(int64_t id);
  QCoro::Task<ClashProvider> compile(ClashProvider provider, bool download);
  QCoro::Task<ClashProvider> compileContent(ClashProvider provider, QByteArray bytes);
  QCoro::Task<void> reloadIfReferenced(ClashProvider provider);
  QCoro::Task<bool> isReferenced(int64_t profileId, ProviderKind kind, QSet<QString> labels);
  void reapply(bool force);
};
inline constexpr sc::NotifierProvider<ClashProvidersAction> clashProvidersActionProvider{
    "clashProvidersActionProvider", sc::keepAlive};

// Deletes the provider's cache and compiled files when they exist.
void clearProviderCache(const ClashProvider& provider);

}  // namespace ks
