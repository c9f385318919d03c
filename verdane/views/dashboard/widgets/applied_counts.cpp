/*
 * Finds how many groups, proxies and rules the applied configuration holds and keeps a view's copy
 * of them current. A lookup tries the counts in the global state, then one process-wide cache
 * entry keyed by MD5, and only then parses the file on a background worker. ConfigCountsWatch
 * starts such lookups when it is created and when the proxy groups change, and reports through its
 * callback. A generation number discards reads that were overtaken, and a shared flag discards
 * those that outlive the watch.
 */
#include "verdane/views/dashboard/widgets/applied_counts.h"

#include "platform/base/background.h"
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/common/yaml/yaml.h"
#include "verdane/database/build/profile_build.h"
#include "verdane/providers/runtime_state.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <mutex>

namespace ks::views {

// With 10 proxies in the counts, a "Proxy" provider of 5 entries and another kind of 100, the
// result is 2 providers and 15 proxies; the 100 are not added anywhere.
ProfileStats profileStatsOf(const AppliedConfigCounts& counts, const QList<core::ExternalProvider>& providers) {
  ProfileStats s{counts.groups, int64_t(providers.size()), counts.proxies, counts.rules};
  for (const core::ExternalProvider& p : providers)
    if (p.type == QLatin1String("Proxy")) s.proxies += p.count;
  return s;
}

std::optional<AppliedConfigCounts> countConfigFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) throw FormatError(QStringLiteral("no configuration file at ") + path);
  // The size is checked before the file is read, so a large file costs no memory. A file of
  // exactly 8 MiB is still read.
  if (info.size() > kConfigCountLimit) return std::nullopt;
  // The setup writes the file enciphered; the reader also takes plain YAML.
  const QString text = storage::readDecryptedConfigFile(path);
  Json doc = loadPlainYaml(text);
  // An empty document or one whose top level is a list or scalar is counted as an empty object
  // instead of being an error.
  if (!doc.is_object()) doc = Json::object();
  const build::ConfigCounts c = build::configCountsOf(doc);
  return AppliedConfigCounts{c.groups, c.proxies, c.rules};
}

namespace {
// The one file read kept for the process, under the MD5 it belongs to.
struct CountsCache {
  std::optional<AppliedConfigCounts> counts;
  QString md5;
};
CountsCache& countsCache() {
  static CountsCache cache;
  return cache;
}
}  // namespace

std::optional<AppliedConfigCounts> cachedConfigCounts(const GlobalState& g) {
  if (g.appliedConfigCounts) return g.appliedConfigCounts;
  const CountsCache& cache = countsCache();
  // Without an applied MD5 the entry cannot be matched and is ignored, even when it is filled.
  if (g.appliedConfigMd5 && cache.counts && cache.md5 == *g.appliedConfigMd5) return cache.counts;
  return std::nullopt;
}

QCoro::Task<std::optional<AppliedConfigCounts>> loadConfigCounts(GlobalState& g, QString path) {
  if (auto known = cachedConfigCounts(g)) co_return known;
  // The MD5 is taken before the read starts, so the result is filed under the configuration that
  // was applied then. If another one is applied meanwhile, its MD5 does not match this entry.
  // After the await the global state is not touched again.
  const std::optional<QString> md5 = g.appliedConfigMd5;
  if (path.isEmpty()) path = storage::appPath().configFilePath();
  QFuture<std::optional<AppliedConfigCounts>> work = runInBackground([path] { return countConfigFile(path); });
  const std::optional<AppliedConfigCounts> result = co_await work;
  if (md5 && result) countsCache() = {result, *md5};
  co_return result;
}

QString appliedConfigPath(sc::Ref) { return storage::appPath().configFilePath(); }

ConfigCountsWatch::ConfigCountsWatch(sc::Container& container, std::function<void()> changed)
    : container_(container), changed_(std::move(changed)) {
  if (GlobalState* g = global()) counts_ = cachedConfigCounts(*g);
  groups_ = container_.listen(groupsProvider, [this](const auto&, const auto&) { onGroups(); });
  if (!counts_) reload();
}

// A running read holds its own copy of this flag, so it can still look at it after the watch is
// gone.
ConfigCountsWatch::~ConfigCountsWatch() { *alive_ = false; }

GlobalState* ConfigCountsWatch::global() const {
  try {
    return container_.read(globalStateProvider);
  } catch (...) {
    return nullptr;
  }
}

void ConfigCountsWatch::reload() { rt::spawn(runReload(++generation_), QStringLiteral("config counts")); }

QCoro::Task<void> ConfigCountsWatch::runReload(int64_t generation) {
  std::shared_ptr<bool> alive = alive_;
  std::optional<AppliedConfigCounts> result;
  bool error = false;
  try {
    GlobalState* g = global();
    if (!g) throw StateError(QStringLiteral("no global state"));
    auto load = loadConfigCounts(*g, container_.read(appliedConfigPathProvider));
    result = co_await std::move(load);
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("read applied config error: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    error = true;
  }
  // The flag must be tested first: once it is false the watch no longer exists and generation_ may
  // not be read. With reloads 1 and 2 under way, 1 ends here whichever finishes first.
  if (!*alive || generation != generation_) co_return;
  if (result) counts_ = result;
  // A file over the size limit gives no counts without throwing, and that also counts as failed.
  // Counts held from earlier stay in place after a failure.
  failed_ = error || !result;
  if (changed_) changed_();
}

void ConfigCountsWatch::onGroups() {
  GlobalState* g = global();
  const std::optional<AppliedConfigCounts> cached = g ? cachedConfigCounts(*g) : std::nullopt;
  if (!cached) {
    reload();
    return;
  }
  if (cached == counts_) return;
  // Raising the generation makes a read still under way drop its result, which would otherwise
  // overwrite these newer counts.
  ++generation_;
  counts_ = cached;
  failed_ = false;
  if (changed_) changed_();
}

}  // namespace ks::views
