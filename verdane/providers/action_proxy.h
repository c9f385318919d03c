#pragma once
// The proxies action: which proxy each group uses (stored in the profile at once, sent with
// "proxy.select", rolled back when the core refuses), the group list read from the core, the
// GLOBAL group kept on a usable proxy, and the delay tests with their batched results.
#include "platform/base/async.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "verdane/core/models/core_state_records.h"
#include "verdane/core/models/selection_records.h"
#include "verdane/models/app/group_view.h"
#include <deque>

namespace ks {

struct ChangeProxyOptions {
  bool resetConnections = true;              // close or reset connections when the pick changed
  std::optional<QString> rollbackName;       // the pick restored when the core refuses
};

// One delay-test request: proxies and the URL they are shown under.
struct DelayTestRequest {
  QList<Proxy> proxies;
  std::optional<QString> testUrl;
};

// One proxy really tested, after following group picks.
struct DelayTestTarget {
  QString proxyName;
  QString testUrl;
  QString key;  // testUrl, U+0000, proxyName
  bool operator==(const DelayTestTarget&) const = default;
};

// The targets of the requests: groups followed through their picks, each proxy and URL once.
// `ossTestUrl` wins over every URL; `fallbackUrl` maps a request's URL to the one in force.
QList<DelayTestTarget> resolveDelayTestTargets(const QList<DelayTestRequest>& requests, const QList<Group>& groups,
                                               const OrderedMap<QString, QString>& selectedMap,
                                               const std::optional<QString>& ossTestUrl,
                                               const std::function<QString(const std::optional<QString>&)>& fallbackUrl);

// GLOBAL never keeps DIRECT or REJECT while it has another member.
QString globalSafePick(const QList<Group>& groups, const QString& group, const QString& proxy);

// Owned by its provider; owns the delay-test slots, the unpublished results and the flush timer.
class ProxiesAction final : public sc::Notifier<Unit> {
 public:
  static constexpr int kDelayTestSlots = 32;
  static constexpr rt::Millis kDelayFlush = 300;
  Unit build(sc::Ref ref) override;

  // Stores the pick, sends it, restores the previous one with a banner when refused. Never throws.
  QCoro::Task<void> changeProxy(QString group, QString proxy, ChangeProxyOptions options = {});
  // A user's click: stored at once, sent 600 ms after the last pick in the group.
  void changeProxyDebounce(const QString& group, const QString& proxy);
  QCoro::Task<void> clearComputedGroupFixedSelection(QString group);
  // The proxy now stored for GLOBAL, or none.
  std::optional<QString> fixGlobalGroupProxySelection();
  // Reads the groups from the core (retrying an empty answer). Never throws.
  QCoro::Task<void> updateGroups(int maxAttempts = 3);
  void updateGroupsDebounce(std::optional<rt::Millis> delay = std::nullopt);
  void updateCurrentGroupName(const QString& name);
  void updateCurrentUnfoldSet(const OrderedSet<QString>& set);
  // Copies a proxy of the running core into the local custom proxies (a free name when taken);
  // throws when the core knows no such proxy.
  QCoro::Task<void> addToLocalProxies(QString name);
  // Refreshes a core provider (a stored remote rule provider is synced instead); the updating
  // mark always ends; failures reach the caller.
  QCoro::Task<void> updateProvider(core::ExternalProvider provider);
  QCoro::Task<void> sideLoadExternalProvider(core::ExternalProvider provider, QString content);

  // ---- delay tests ----
  QCoro::Task<void> delayTestPageGroup(QString group);
  // False when the run was cancelled or could not start.
  QCoro::Task<bool> delayTest(QList<Proxy> proxies, std::optional<QString> testUrl);
  QCoro::Task<bool> proxyDelayTest(Proxy proxy, std::optional<QString> testUrl);
  void cancelDelayTests();
  // A result measured by the core (answered or pushed).
  void setDelay(const core::Delay& delay);
  void pruneStaleDelayCache();
  void onEffectiveTestUrlChanged();

 private:
  struct Job {
    QSet<QString> acquired;
    int64_t timeout = 0;
    QSet<QString> started;
    bool cancelled = false;
  };
  using JobPtr = std::shared_ptr<Job>;
  std::optional<Group> findGroup(const QString& name);
  QString currentSelectedName(const QString& group);
  QString handleGlobalSpecial(const QString& group, const QString& proxy);
  QString select(const QString& group, const QString& proxy);
  void syncRuleGroupProxyToGlobal(const QString& group);
  void ensureGlobalSelection();
  QCoro::Task<bool> runDelayTests(QList<DelayTestRequest> requests);
  QCoro::Task<void> runDelayTest(JobPtr job, DelayTestTarget target);
  QCoro::Task<void> acquireSlot();
  void releaseSlot();
  int idleSlots() const { return waiting_.empty() ? kDelayTestSlots - running_ : 0; }
  void scheduleDelayFlush();
  void flushDelayResults();

  OrderedMap<QString, QString> rollbackSelections_;
  QList<JobPtr> jobs_;
  QList<core::Delay> pendingDelays_;
  QStringList startedKeys_;
  QStringList finishedKeys_;
  rt::Timer flushTimer_;
  int running_ = 0;
  std::deque<rt::Completer<void>> waiting_;
};
inline constexpr sc::NotifierProvider<ProxiesAction> proxiesActionProvider{"proxiesActionProvider", sc::keepAlive};

}  // namespace ks
