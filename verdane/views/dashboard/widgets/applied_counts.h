#pragma once
// How many proxy groups, proxies and rules the configuration the core runs holds: the counts the
// setup left in the global state, else a background read of the generated configuration file
// (deciphered, at most 8 MiB) cached under the applied MD5. `ConfigCountsWatch` keeps a view's
// counts current with the proxy groups and lets only the newest read write its result.
#include "platform/state/container.h"
#include "verdane/core/models/core_state_records.h"
#include "verdane/providers/state_global.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace ks::views {

struct ProfileStats {
  int64_t groups = 0, providers = 0, proxies = 0, rules = 0;
  bool operator==(const ProfileStats&) const = default;
};
// Providers of every kind count; proxy providers add their entries to the proxies.
ProfileStats profileStatsOf(const AppliedConfigCounts& counts, const QList<core::ExternalProvider>& providers);

inline constexpr qint64 kConfigCountLimit = 8 * 1024 * 1024;
// The counts of the configuration file at `path` (plain or enciphered); none above 8 MiB.
// Throws when the file cannot be read or is no YAML.
std::optional<AppliedConfigCounts> countConfigFile(const QString& path);

// The generated configuration file the counts are read from ("config.yaml" in the data directory).
QString appliedConfigPath(sc::Ref);
inline constexpr sc::Provider<QString> appliedConfigPathProvider{"appliedConfigPathProvider", sc::keepAlive,
                                                                 &appliedConfigPath};

// The counts known without reading the disk: the applied ones, else the file read cached under
// the applied MD5.
std::optional<AppliedConfigCounts> cachedConfigCounts(const GlobalState& global);
// The counts, read in a background worker from `path` when not known; fills the cache.
QCoro::Task<std::optional<AppliedConfigCounts>> loadConfigCounts(GlobalState& global, QString path);

// A view state's counts: the known ones at creation, a reload when there are none, and again at
// every change of the proxy groups. Owned by the view's state; `changed` is called (inside the
// caller's rebuild) whenever what it holds changes.
class ConfigCountsWatch {
 public:
  ConfigCountsWatch(sc::Container& container, std::function<void()> changed);
  ~ConfigCountsWatch();
  ConfigCountsWatch(const ConfigCountsWatch&) = delete;
  ConfigCountsWatch& operator=(const ConfigCountsWatch&) = delete;

  const std::optional<AppliedConfigCounts>& counts() const { return counts_; }
  bool failed() const { return failed_; }
  // The counts are still being read for the first time.
  bool loading() const { return !counts_ && !failed_; }
  // A reload of the counts; only the newest reload writes its result.
  void reload();

 private:
  QCoro::Task<void> runReload(int64_t generation);
  void onGroups();
  GlobalState* global() const;
  sc::Container& container_;
  std::function<void()> changed_;
  std::optional<AppliedConfigCounts> counts_;
  bool failed_ = false;
  int64_t generation_ = 0;
  sc::Subscription groups_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ks::views
