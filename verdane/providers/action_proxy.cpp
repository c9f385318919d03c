/*
 * Turns proxy picks, group refreshes, provider updates and delay tests into calls to the core, and
 * mirrors the outcome in the app's providers. A pick is written to the current profile first, then
 * sent to the core, and taken back if the core refuses it; rollbackSelections_ carries the value
 * to return to across a debounced burst. Delay tests are reduced to distinct targets, share one
 * pool of slots across all runs, and collect results and progress marks in buffers that one timer
 * flushes. Work that resumes after a wait checks a guard before it touches the notifier again,
 * since the notifier may be gone by then.
 */
#include "verdane/providers/action_proxy.h"

#include "platform/base/logger.h"
#include "platform/runtime/timing.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/database/build/proxy_sort.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/custom_naming.h"
#include "verdane/common/storage/ids.h"
#include "verdane/database/app_database.h"
#include "verdane/database/daos.h"
#include <qcoro/qcorofuture.h>
#include "verdane/providers/core_state.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/probe_route.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_proxies.h"

namespace ks {

namespace {

const QString kGlobal = QStringLiteral("GLOBAL");

bool isSpecialProxy(const QString& name) { return name == QStringLiteral("DIRECT") || name == QStringLiteral("REJECT"); }

// Gives nullopt when the group is empty or holds nothing but DIRECT and REJECT.
std::optional<QString> firstAvailableProxy(const Group& group) {
  for (const auto& p : group.all)
    if (!isSpecialProxy(p.name)) return p.name;
  return std::nullopt;
}

bool hasMember(const Group& g, const QString& name) {
  for (const auto& p : g.all)
    if (p.name == name) return true;
  return false;
}

void logCore(const QString& text, std::exception_ptr error) {
  commonPrint().log(text + core::compactError(error), core::coreFailureLogLevel(error));
}

// True for failures that mean the core can't be reached, where the remaining tests of a run would
// fail the same way. An error about a single proxy, or an exception of another type, gives false
// and the run goes on.
bool cancelsRun(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const core::CoreMethodException& e) {
    return e.code() == core::codes::transportDisconnected || e.code() == core::codes::transportError ||
           e.code() == core::codes::coreUnavailable;
  } catch (...) {
  }
  return false;
}

// The key of a per-group debounced pick.
struct ChangeProxyKey {
  FunctionTag tag = FunctionTag::changeProxy;
  QString group;
  KS_RECORD(ChangeProxyKey, KS_F(tag), KS_F(group))
};

}  // namespace

// Replaces DIRECT or REJECT as a pick for GLOBAL with that group's first ordinary proxy. With
// GLOBAL holding DIRECT, REJECT, A, a pick of DIRECT becomes A, while the same pick in another
// group stays DIRECT. Without a GLOBAL group or an ordinary member the pick is returned as it
// came.
QString globalSafePick(const QList<Group>& groups, const QString& group, const QString& proxy) {
  if (group != kGlobal || !isSpecialProxy(proxy)) return proxy;
  const std::optional<Group> global = GroupsExt::getGroup(groups, kGlobal);
  if (!global) return proxy;
  return firstAvailableProxy(*global).value_or(proxy);
}

// Follows each requested proxy through groups and selections to the proxy that would really be
// measured, and keeps the first target per URL and name. If groups G1 and G2 both resolve to node
// A with the same URL, A is tested once.
QList<DelayTestTarget> resolveDelayTestTargets(const QList<DelayTestRequest>& requests, const QList<Group>& groups,
                                               const OrderedMap<QString, QString>& selectedMap,
                                               const std::optional<QString>& ossTestUrl,
                                               const std::function<QString(const std::optional<QString>&)>& fallbackUrl) {
  QList<DelayTestTarget> out;
  QSet<QString> seen;
  for (const auto& request : requests) {
    const QString fallback = fallbackUrl(request.testUrl);
    for (const auto& proxy : request.proxies) {
      const SelectedProxyState real = build::computeRealSelectedProxyState(proxy.name, groups, selectedMap);
      // A name that resolves to nothing leaves no proxy to measure, so it is skipped without
      // failing the request.
      if (real.proxyName.isEmpty()) continue;
      // ossTestUrl, when set, overrides every other URL; otherwise the URL found while resolving
      // is offered ahead of the request's fallback.
      const QString url = ossTestUrl ? *ossTestUrl : build::takeFirstValid(real.testUrl, {fallback});
      const QString key = delayTestKey(url, real.proxyName);
      if (seen.contains(key)) continue;
      seen.insert(key);
      out << DelayTestTarget{real.proxyName, url, key};
    }
  }
  return out;
}

Unit ProxiesAction::build(sc::Ref ref) {
  // Any status other than connected ends the running tests, so their pending marks don't outlive
  // the connection.
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, const CoreStatus& status) {
    if (status != CoreStatus::connected) cancelDelayTests();
  });
  // The timer's callback points to this object, so it must not stay armed after disposal.
  ref.onDispose([this] { flushTimer_.cancel(); });
  return {};
}

std::optional<Group> ProxiesAction::findGroup(const QString& name) {
  return GroupsExt::getGroup(ref().read(groupsProvider), name);
}

// An empty string stands both for no current profile and for a group without a stored pick.
QString ProxiesAction::currentSelectedName(const QString& group) {
  const std::optional<Profile> p = ref().read(currentProfileProvider);
  return p ? p->selectedMap.value(group) : QString();
}

QString ProxiesAction::handleGlobalSpecial(const QString& group, const QString& proxy) {
  return globalSafePick(ref().read(groupsProvider), group, proxy);
}

// Changes the stored selection only; the core learns of it through changeProxy. The returned name
// is the one stored, which can differ from the one asked for when the group is GLOBAL.
QString ProxiesAction::select(const QString& group, const QString& proxy) {
  const QString picked = handleGlobalSpecial(group, proxy);
  ref().notifier(profilesActionProvider)->updateCurrentSelectedMap(group, picked);
  return picked;
}

// Stores the pick, asks the core to switch, and restores the earlier pick with a banner when that
// fails. Failures end here and are not passed to the caller.
QCoro::Task<void> ProxiesAction::changeProxy(QString group, QString proxy, ChangeProxyOptions options) {
  auto self = guard();
  const QString target = handleGlobalSpecial(group, proxy);
  QString rollback;
  // The remembered value wins because the profile may already hold the new pick by now, which
  // makes currentSelectedName useless for a rollback. It is removed on use, so the next change
  // starts from its own value. This must be read before the map is updated below.
  if (rollbackSelections_.contains(group)) {
    rollback = rollbackSelections_.value(group);
    rollbackSelections_.remove(group);
  } else if (options.rollbackName) {
    rollback = *options.rollbackName;
  } else {
    rollback = currentSelectedName(group);
  }
  ref().notifier(profilesActionProvider)->updateCurrentSelectedMap(group, target);
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  core::ChangeProxyResult result;
  try {
    const core::ChangeProxyParams params{group, target};
    auto call = core->handler().changeProxy(params);
    result = co_await std::move(call);
    // A refusal arrives as a message in a normal result, so it is thrown to share the rollback
    // path with transport errors.
    if (!result.message.isEmpty()) throw AppException(QStringLiteral("message"), result.message);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    logCore(QStringLiteral("changeProxy(%1 -> %2) failed: ").arg(group, target), failure);
    if (!self) co_return;
    ref().notifier(profilesActionProvider)->updateCurrentSelectedMap(group, rollback);
    ref().read(appDialogsProvider)->showBanner(currentAppLocalizations().changeProxyFailedTip(), BannerLevel::error);
    co_return;
  }
  // Open connections are left alone when the core reports that nothing changed or the caller asked
  // for no reset.
  if (!result.changed || !options.resetConnections || !self) co_return;
  try {
    if (ref().read(appSettingProvider).closeConnections) co_await core->handler().closeConnections();
    else co_await core->handler().resetConnections();
  } catch (...) {
    // The switch itself has succeeded at this point, so a failed reset is logged and the selection
    // stays.
    logCore(QStringLiteral("changeProxy(%1 -> %2) connection reset failed: ").arg(group, target),
            std::current_exception());
  }
  if (self) ref().notifier(routeTrackerProvider)->markPicked();
}

// Shows the pick at once and lets the core call wait until the picks settle.
void ProxiesAction::changeProxyDebounce(const QString& group, const QString& proxy) {
  const QString target = handleGlobalSpecial(group, proxy);
  // Only the first pick of a burst records the old value. With A selected and B then C picked
  // quickly, the entry stays A, so a refused C goes back to A and not to B, which the core was
  // never asked for.
  if (!rollbackSelections_.contains(group)) rollbackSelections_.insert(group, currentSelectedName(group));
  ref().notifier(profilesActionProvider)->updateCurrentSelectedMap(group, target);
  // The debouncer drops its function once the step starts: the step's coroutine keeps its own
  // copies (a coroutine lambda's captures would dangle after its first wait).
  auto run = [](ProxiesAction* me, sc::Guard self, QString group, QString target) -> QCoro::Task<> {
    if (!self) co_return;
    auto t = me->changeProxy(group, target);
    co_await std::move(t);
    // The refresh is queued once changeProxy has ended, whether the core took the pick or it was
    // rolled back.
    if (self) me->updateGroupsDebounce();
  };
  rt::ScheduledTask step = [this, self = guard(), group, target, run]() { return run(this, self, group, target); };
  // The group is part of the key, so a pick in one group doesn't replace a waiting pick in
  // another.
  rt::debouncer().call(ChangeProxyKey{FunctionTag::changeProxy, group}, std::move(step));
}

// Drops a manual pick from a group whose type selects its proxy itself. It does nothing for other
// group types or when no pick is stored.
QCoro::Task<void> ProxiesAction::clearComputedGroupFixedSelection(QString group) {
  const std::optional<Group> g = findGroup(group);
  if (!g || !GroupTypeExt::isComputedSelected(g->type) || currentSelectedName(group).isEmpty()) co_return;
  // Must come before select, which overwrites the value; changeProxy then finds it here if the
  // core refuses.
  if (!rollbackSelections_.contains(group)) rollbackSelections_.insert(group, currentSelectedName(group));
  select(group, QString());
  ChangeProxyOptions o;
  o.resetConnections = false;
  // The empty name is what tells the core to give up the fixed choice.
  auto t = changeProxy(group, QString(), std::move(o));
  co_await std::move(t);
}

// Carries the profile's current group over to the given group: the current group itself if it is a
// member, otherwise the proxy picked inside it. With current group Media and Media set to A,
// GLOBAL gets Media when it lists Media, or A when it lists only A. If neither fits, the selection
// is left as it is.
void ProxiesAction::syncRuleGroupProxyToGlobal(const QString& group) {
  const std::optional<Profile> p = ref().read(currentProfileProvider);
  if (!p || !p->currentGroupName || *p->currentGroupName == kGlobal) return;
  const std::optional<Group> g = findGroup(group);
  if (!g) return;
  const QString current = *p->currentGroupName;
  if (hasMember(*g, current)) {
    select(group, current);
    return;
  }
  if (!p->selectedMap.contains(current)) return;
  const QString picked = p->selectedMap.value(current);
  // DIRECT and REJECT are not carried over, because this is meant to give the target group a real
  // proxy.
  if (picked.isEmpty() || isSpecialProxy(picked)) return;
  if (hasMember(*g, picked)) select(group, picked);
}

// Tries the current group's choice first, then keeps what GLOBAL already has, and falls back to
// its first ordinary proxy only when nothing is stored. Returns the name stored, or nullopt when
// there is nothing to choose.
std::optional<QString> ProxiesAction::fixGlobalGroupProxySelection() {
  syncRuleGroupProxyToGlobal(kGlobal);
  QString name = currentSelectedName(kGlobal);
  if (name.isEmpty()) {
    const std::optional<Group> global = findGroup(kGlobal);
    if (!global) return std::nullopt;
    const std::optional<QString> first = firstAvailableProxy(*global);
    if (!first) return std::nullopt;
    name = *first;
  }
  return select(kGlobal, name);
}

// In global mode, repairs a GLOBAL selection that is empty or ends at DIRECT or REJECT. In other
// modes nothing is touched.
void ProxiesAction::ensureGlobalSelection() {
  if (ref().read(patchClashConfigProvider).mode != Mode::global) return;
  const std::optional<Group> global = findGroup(kGlobal);
  if (!global) return;
  const QString stored = currentSelectedName(kGlobal);
  const QString effective = global->currentSelectedName(stored);
  if (!effective.isEmpty() && !isSpecialProxy(effective)) return;
  const std::optional<QString> fixed = fixGlobalGroupProxySelection();
  if (!fixed || fixed->isEmpty() || isSpecialProxy(*fixed)) return;
  // While stopped, the corrected selection in the profile is enough; the core is only told when
  // running.
  if (!ref().read(isStartProvider)) return;
  ChangeProxyOptions o;
  o.resetConnections = false;
  // The repair has already overwritten the profile, so the earlier value must be handed over;
  // changeProxy would otherwise read the repaired name as its own rollback.
  o.rollbackName = stored;
  rt::spawn(changeProxy(kGlobal, *fixed, std::move(o)), QStringLiteral("GLOBAL repair"));
}

// Reads the groups from the core, repeating while the list is empty, and then publishes them.
// Errors are logged and never reach the caller.
QCoro::Task<void> ProxiesAction::updateGroups(int maxAttempts) {
  auto self = guard();
  try {
    // Each attempt reads the settings, delays and picks afresh, so a retry uses what is current at
    // that time. An error is turned into an empty list, which makes it count as one more reason to
    // retry.
    std::function<QCoro::Task<QList<Group>>()> fetch = [this, self]() -> QCoro::Task<QList<Group>> {
      if (!self) co_return QList<Group>{};
      try {
        core::CoreController* core = ref().read(core::coreHandlerProvider);
        const ProxiesSortType sort = ref().read(proxiesStyleSettingProvider).sortType;
        // The group builder runs in a worker while flushes keep writing the live results.
        const DelayMap delays = delaysSnapshot(ref().read(delayDataSourceProvider));
        const QString testUrl = ref().read(effectiveTestUrlProvider);
        const std::optional<Profile> p = ref().read(currentProfileProvider);
        const OrderedMap<QString, QString> picks = p ? p->selectedMap : OrderedMap<QString, QString>{};
        auto read = core->getProxiesGroups(testUrl, delays, picks, sort);
        co_return co_await std::move(read);
      } catch (...) {
        logCore(QStringLiteral("updateGroups error: "), std::current_exception());
      }
      co_return QList<Group>{};
    };
    std::function<bool(const QList<Group>&)> empty = [](const QList<Group>& g) { return g.isEmpty(); };
    auto attempts = rt::retry<QList<Group>>(std::move(fetch), std::move(empty), maxAttempts);
    QList<Group> groups = co_await std::move(attempts);
    if (!self) co_return;
    // The list is stored even if it is still empty after the last attempt. It must be in place
    // before ensureGlobalSelection, which looks up GLOBAL in it.
    ref().notifier(groupsProvider)->setValue(std::move(groups));
    ensureGlobalSelection();
  } catch (...) {
    logCore(QStringLiteral("updateGroups failed: "), std::current_exception());
  }
}

void ProxiesAction::updateGroupsDebounce(std::optional<rt::Millis> delay) {
  auto self = guard();
  rt::ScheduledTask step = [this, self]() -> QCoro::Task<> {
    if (self) co_await updateGroups();
  };
  rt::debouncer().call(FunctionTag::updateGroups, std::move(step), delay.value_or(rt::kDefaultDebounce));
}

void ProxiesAction::updateCurrentGroupName(const QString& name) {
  const std::optional<Profile> p = ref().read(currentProfileProvider);
  // Selecting the group that is already current causes no profile write.
  if (!p || p->currentGroupName == name) return;
  Profile next = *p;
  next.currentGroupName = name;
  ref().notifier(profilesProvider)->put(next);
}

void ProxiesAction::updateCurrentUnfoldSet(const OrderedSet<QString>& set) {
  const std::optional<Profile> p = ref().read(currentProfileProvider);
  if (!p) return;
  Profile next = *p;
  next.unfoldSet = set;
  ref().notifier(profilesProvider)->put(next);
}

// Copies a proxy known to the core into the local list, unless it is there already. Only the
// duplicate case ends with a banner; an unknown name or a database error is thrown to the caller.
QCoro::Task<void> ProxiesAction::addToLocalProxies(QString name) {
  core::CoreController* core = ref().read(core::coreHandlerProvider);
  auto ask = core->handler().getProxyDefinition(name);
  const std::optional<Json> definition = co_await std::move(ask);
  if (!definition) throw AppException(QStringLiteral("message"), currentAppLocalizations().customIssueMissingProxies(name));
  db::AppDatabase* database = ref().read(appDatabaseProvider);
  struct Stored {
    QList<CustomProxy> proxies;
    QStringList groupNames;
  };
  // Proxies and group names are fetched in one database step; both are needed to judge duplicates
  // and names.
  auto read = database->run([](db::Database& d) {
    return Stored{d.customProxiesDao().query(), d.proxyGroupsDao().names()};
  });
  const Stored stored = co_await std::move(read);
  QList<Json> existing;
  for (const auto& p : stored.proxies) existing << p.definition;
  const QStringList names = stored.groupNames;
  const SingleProxyImport imported = importProxy(*definition, existing, QSet<QString>(names.begin(), names.end()));
  AppDialogs* dialogs = ref().read(appDialogsProvider);
  if (!imported.definition) {
    dialogs->showBanner(currentAppLocalizations().alreadyInLocalProxies(imported.name), BannerLevel::info);
    co_return;
  }
  // Keeps the order key of the last proxy in the query that has one; proxies without a key are
  // passed over.
  std::optional<QString> last;
  for (const auto& p : stored.proxies)
    if (p.order) last = p.order;
  CustomProxy proxy = CustomProxy::fromDefinition(*imported.definition);
  // The open upper bound places the new key after the last one, so the proxy is appended without
  // renumbering others. If no key exists yet, both bounds are open.
  proxy.order = Indexing::generateKeyBetween(last, std::nullopt);
  auto write = database->run([proxy](db::Database& d) { d.customProxiesDao().put(proxy); });
  co_await std::move(write);
  dialogs->showBanner(currentAppLocalizations().addedToLocalProxies(imported.name), BannerLevel::info);
}

// A provider that belongs to a stored remote one goes through syncRemote first; the core is asked
// to update it only if that didn't already start a re-apply. Errors reach the caller after the
// updating mark is taken off.
QCoro::Task<void> ProxiesAction::updateProvider(core::ExternalProvider provider) {
  auto self = guard();
  // The same key is used by sideLoadExternalProvider, so both operations show on the same mark: a
  // provider named ads is marked as provider_ads.
  const QString key = QStringLiteral("provider_") + provider.name;
  auto marks = ref().notifier(updatingKeysProvider);
  const int64_t token = marks->start(key, UpdatingScope::core);
  std::exception_ptr failure;
  try {
    auto clash = ref().notifier(clashProvidersActionProvider);
    auto find = clash->remoteProviderOf(provider);
    const std::optional<ClashProvider> remote = co_await std::move(find);
    bool askCore = true;
    if (remote) {
      auto sync = clash->syncRemote(*remote);
      askCore = co_await std::move(sync);  // false: rewritten and re-applied already
    }
    if (askCore) {
      core::CoreController* core = ref().read(core::coreHandlerProvider);
      co_await core->handler().updateExternalProvider(provider.name);
      auto get = core->handler().getExternalProvider(provider.name);
      const std::optional<core::ExternalProvider> fresh = co_await std::move(get);
      if (self) ref().notifier(providersProvider)->setProvider(fresh);
    }
  } catch (...) {
    // Held back instead of passing straight through, so the mark is stopped on failure as well as
    // on success.
    failure = std::current_exception();
  }
  if (self) marks->stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

// Hands the given content to the core, then reads the provider back so the list shows the core's
// state and not an assumed one.
QCoro::Task<void> ProxiesAction::sideLoadExternalProvider(core::ExternalProvider provider, QString content) {
  auto self = guard();
  const QString key = QStringLiteral("provider_") + provider.name;
  auto marks = ref().notifier(updatingKeysProvider);
  const int64_t token = marks->start(key, UpdatingScope::core);
  std::exception_ptr failure;
  try {
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    co_await core->handler().sideLoadExternalProvider(content, provider.name);
    auto get = core->handler().getExternalProvider(provider.name);
    const std::optional<core::ExternalProvider> fresh = co_await std::move(get);
    if (self) ref().notifier(providersProvider)->setProvider(fresh);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) marks->stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

// ---- delay tests ----

QCoro::Task<void> ProxiesAction::delayTestPageGroup(QString group) {
  const std::optional<Group> g = findGroup(group);
  if (!g) co_return;
  auto testing = ref().notifier(delayTestingGroupsProvider);
  // A group whose test is still running is not started again.
  if (!testing->start(group)) co_return;
  const SearchQuery query(ref().read(queryProvider(QueryTag::proxies)));
  QList<Proxy> kept;
  // Only the proxies that match the page's current search are tested, not the whole group.
  for (const auto& p : g->all)
    if (query.matches(p.searchFields())) kept << p;
  try {
    auto t = delayTest(std::move(kept), g->testUrl);
    co_await std::move(t);
  } catch (...) {
    testing->stop(group);
    throw;
  }
  testing->stop(group);
}

// Bumps sortNumProvider once the whole run is over, also when the result is false; proxyDelayTest
// leaves it alone.
QCoro::Task<bool> ProxiesAction::delayTest(QList<Proxy> proxies, std::optional<QString> testUrl) {
  auto self = guard();
  QList<DelayTestRequest> requests{DelayTestRequest{std::move(proxies), std::move(testUrl)}};
  auto run = runDelayTests(std::move(requests));
  const bool result = co_await std::move(run);
  if (self) ref().notifier(sortNumProvider)->add();
  co_return result;
}

QCoro::Task<bool> ProxiesAction::proxyDelayTest(Proxy proxy, std::optional<QString> testUrl) {
  QList<DelayTestRequest> requests{DelayTestRequest{QList<Proxy>{std::move(proxy)}, std::move(testUrl)}};
  auto run = runDelayTests(std::move(requests));
  co_return co_await std::move(run);
}

// Runs one batch of tests as a job and completes when every test has ended. False means the setup
// wasn't ready, this notifier was gone, or the job was cancelled; a single proxy that fails
// doesn't make it false.
QCoro::Task<bool> ProxiesAction::runDelayTests(QList<DelayTestRequest> requests) {
  auto self = guard();
  // A profile change still waiting in the debouncer is started now, so the check below can see it
  // being applied.
  rt::debouncer().flush(FunctionTag::applyProfile);
  auto setup = ref().notifier(setupActionProvider);
  if (setup->isApplyingConfig() || setup->embeddedProxyActive()) {
    auto prepare = setup->prepareForDelayTest();
    const bool ready = co_await std::move(prepare);
    if (!ready) co_return false;
  }
  if (!self) co_return false;
  sc::Ref r = ref();
  // Resolved after the wait above, because preparing may have changed groups and picks.
  const QList<DelayTestTarget> targets = resolveDelayTestTargets(
      requests, r.read(groupsProvider),
      [&] {
        const std::optional<Profile> p = r.read(currentProfileProvider);
        return p ? p->selectedMap : OrderedMap<QString, QString>{};
      }(),
      r.read(ossTestUrlProvider), [r](const std::optional<QString>& url) { return r.read(realTestUrlProvider(url)); });
  if (targets.isEmpty()) co_return true;
  // Shared by jobs_ and by each test coroutine, so cancelDelayTests can reach the job while its
  // tests still hold it.
  auto job = std::make_shared<Job>();
  // acquired holds the keys whose pending mark this job still has to clear.
  for (const auto& t : targets) job->acquired.insert(t.key);
  job->timeout = r.read(appSettingProvider).delayTestTimeout;
  jobs_ << job;
  QStringList all;
  QStringList started;
  // Targets that fit into the free slots are marked as started together with the pending marks.
  // With 3 free slots and 5 targets, the first three are marked here and the other two report
  // their start when they get a slot.
  const int idle = idleSlots();
  for (qsizetype i = 0; i < targets.size(); ++i) {
    all << targets[i].key;
    if (i < idle) {
      started << targets[i].key;
      job->started.insert(targets[i].key);
    }
  }
  r.notifier(pendingDelayTestsProvider)->apply(all, started);
  std::exception_ptr failure;
  try {
    std::vector<rt::Future<void>> running;
    running.reserve(size_t(targets.size()));
    // All tests are launched before the first wait; acquireSlot limits how many talk to the core
    // at once.
    for (const auto& t : targets) running.push_back(rt::toFuture(runDelayTest(job, t)));
    for (auto& f : running) co_await f;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    jobs_.removeAll(job);
    // Flushed without waiting for the timer, so the buffered results are visible before the run
    // reports its end.
    flushDelayResults();
    QStringList finished;
    QStringList released;
    // Keys still here belong to tests that were skipped. Those marked as started up front are
    // finished, the rest are released. After cancelDelayTests the set is empty and no marks are
    // sent.
    for (const auto& key : job->acquired) (job->started.contains(key) ? finished : released) << key;
    job->acquired.clear();
    if (!finished.isEmpty() || !released.isEmpty())
      ref().notifier(pendingDelayTestsProvider)->apply({}, {}, finished, released);
  }
  if (failure) std::rethrow_exception(failure);
  co_return !job->cancelled;
}

// A newcomer queues whenever others wait, even if a slot is free, which keeps the order of
// arrival.
QCoro::Task<void> ProxiesAction::acquireSlot() {
  if (running_ < kDelayTestSlots && waiting_.empty()) {
    ++running_;
    co_return;
  }
  rt::Completer<void> slot;
  auto f = slot.future();
  waiting_.push_back(slot);
  co_await f;  // the finishing test hands its slot over
}

// A handed-over slot stays counted in running_. With a limit of 2 and one waiter, running_ remains
// 2 as the waiter takes over; it drops only when nobody waits.
void ProxiesAction::releaseSlot() {
  if (!waiting_.empty()) {
    rt::Completer<void> next = waiting_.front();
    waiting_.pop_front();
    next.complete();
    return;
  }
  --running_;
}

QCoro::Task<void> ProxiesAction::runDelayTest(JobPtr job, DelayTestTarget target) {
  auto self = guard();
  auto slot = acquireSlot();
  co_await std::move(slot);
  // Gives the slot back on every way out of this coroutine, including the early return below;
  // otherwise the queue would stall. The guard keeps it from touching a notifier that is gone.
  struct Release {
    ProxiesAction* me;
    sc::Guard self;
    ~Release() {
      if (self) me->releaseSlot();
    }
  } release{this, self};
  // The job may have been cancelled while this test queued; it then passes its slot on without
  // calling the core.
  if (job->cancelled || !self) co_return;
  if (!job->started.contains(target.key)) {
    startedKeys_ << target.key;
    scheduleDelayFlush();
  }
  try {
    core::CoreController* core = ref().read(core::coreHandlerProvider);
    const core::TestDelayParams params{target.proxyName, target.testUrl, job->timeout};
    auto call = core->handler().testDelay(params);
    const core::Delay delay = co_await std::move(call);
    if (self && !job->cancelled) setDelay(delay);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Stops only this job: its queued tests return early, and results still on their way are
    // dropped.
    if (cancelsRun(failure)) job->cancelled = true;
    logCore(QStringLiteral("Delay test failed for %1: ").arg(target.proxyName), failure);
  }
  // remove gives false once cancelDelayTests has emptied the set, so a late test can't send a
  // finish mark after the marks were cleared.
  if (self && job->acquired.remove(target.key)) {
    finishedKeys_ << target.key;
    scheduleDelayFlush();
  }
}

// Core calls under way are not interrupted; their results are ignored when they return. Jobs stay
// in jobs_ until their own runDelayTests removes them. The buffers are emptied along with the
// timer, so nothing old is flushed later.
void ProxiesAction::cancelDelayTests() {
  for (auto& job : jobs_) {
    job->cancelled = true;
    job->acquired.clear();
  }
  flushTimer_.cancel();
  pendingDelays_.clear();
  startedKeys_.clear();
  finishedKeys_.clear();
  ref().notifier(pendingDelayTestsProvider)->clear();
}

void ProxiesAction::setDelay(const core::Delay& delay) {
  const std::optional<QString> oss = ref().read(ossTestUrlProvider);
  // With an override URL in force, a result measured against another URL is not comparable and is
  // dropped.
  if (oss && delay.url != *oss) return;
  pendingDelays_ << delay;
  scheduleDelayFlush();
}

void ProxiesAction::scheduleDelayFlush() {
  // An armed timer is not restarted, so a steady stream of results can't postpone the flush: the
  // first entry waits at most about kDelayFlush.
  if (flushTimer_.isActive()) return;
  auto self = guard();
  flushTimer_ = rt::Timer::once(kDelayFlush, [this, self] {
    if (self) flushDelayResults();
  });
}

void ProxiesAction::flushDelayResults() {
  flushTimer_.cancel();
  if (!pendingDelays_.isEmpty()) {
    // Buffers are emptied before the providers are notified, so entries added meanwhile go into
    // the next batch. Delays go out ahead of the finish marks, so a proxy's value is there when
    // its pending mark disappears.
    const QList<core::Delay> delays = std::exchange(pendingDelays_, {});
    ref().notifier(delayDataSourceProvider)->setDelays(delays);
  }
  if (!startedKeys_.isEmpty() || !finishedKeys_.isEmpty()) {
    const QStringList started = std::exchange(startedKeys_, {});
    const QStringList finished = std::exchange(finishedKeys_, {});
    ref().notifier(pendingDelayTestsProvider)->apply({}, started, finished);
  }
}

// Tests are cancelled before the cache is emptied, or late results for the old URL would fill it
// again. The groups are then rebuilt, since they are built from the cached delays.
void ProxiesAction::onEffectiveTestUrlChanged() {
  commonPrint().log(QStringLiteral("effective test url changed, refreshing delay cache"), LogLevel::info);
  cancelDelayTests();
  ref().notifier(delayDataSourceProvider)->setValue(DelayMap{});
  updateGroupsDebounce(300);
}

// Keeps the cache only if its single key is the effective test URL. A cache with entries for two
// URLs is dropped whole, even if one of them is current.
void ProxiesAction::pruneStaleDelayCache() {
  const DelayMap delays = ref().read(delayDataSourceProvider);
  if (delays.isEmpty()) return;
  if (delays.size() == 1 && delays.begin()->first == ref().read(effectiveTestUrlProvider)) return;
  onEffectiveTestUrlChanged();
}

}  // namespace ks
