#pragma once
// The proxy groups as the proxies views show them: the groups for the outbound mode without
// their picks, and the stored and effective picks per group.
#include "verdane/providers/checks_latest.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/setup_inputs.h"

namespace ks {

// The groups shown for a mode, stripped of their picks: rule mode keeps only groups that report
// they are not hidden (one without the flag is left out), global shows all, direct none.
QList<Group> groupsForMode(Mode mode, const QList<Group>& groups);
GroupsState currentGroupsState(sc::Ref ref);
inline constexpr sc::Provider<GroupsState> currentGroupsStateProvider{"currentGroupsStateProvider", sc::autoDispose,
                                                                      &currentGroupsState};

OrderedMap<QString, QString> selectedMap(sc::Ref ref);
inline constexpr sc::Provider<OrderedMap<QString, QString>> selectedMapProvider{"selectedMapProvider",
                                                                                sc::autoDispose, &selectedMap};
OrderedSet<QString> unfoldSet(sc::Ref ref);
inline constexpr sc::Provider<OrderedSet<QString>> unfoldSetProvider{"unfoldSetProvider", sc::autoDispose, &unfoldSet};

// The stored pick of a group.
std::optional<QString> proxyName(sc::Ref ref, QString group);
inline constexpr sc::ProviderFamily<std::optional<QString>, QString> proxyNameProvider{"proxyNameProvider",
                                                                                       sc::autoDispose, &proxyName};
// The pick in force; none when the core has no group of that name.
std::optional<QString> selectedProxyName(sc::Ref ref, QString group);
inline constexpr sc::ProviderFamily<std::optional<QString>, QString> selectedProxyNameProvider{
    "selectedProxyNameProvider", sc::autoDispose, &selectedProxyName};

// The delays as they were when the last test batch finished (or the data was cleared).
DelayMap delaysAtLastTestBatch(sc::Ref ref);
inline constexpr sc::Provider<DelayMap> delaysAtLastTestBatchProvider{"delaysAtLastTestBatchProvider",
                                                                      sc::autoDispose, &delaysAtLastTestBatch};

// Drops from each shown group the members whose last batch timed out or failed (below 1 ms),
// keeping the pick in force, member groups and the core's built-in exits; a group left with no
// member keeps them all. `groups` are the core's groups with their picks.
QList<Group> computeHideTimeout(const QList<Group>& groups, const QString& defaultTestUrl, const DelayMap& delays,
                                const QList<Group>& shownGroups, const OrderedMap<QString, QString>& selectedMap);

// The inputs of one pass of computeHideTimeout; plain values, so a worker can take a copy.
struct HideTimeoutInput {
  QList<Group> groups;
  QString defaultTestUrl;
  DelayMap delays;
  QList<Group> shownGroups;
  OrderedMap<QString, QString> selectedMap;
};
GroupsState hideTimeoutOf(HideTimeoutInput input);
// Shown groups with fewer members in all than this are filtered on the UI thread.
inline constexpr qsizetype kBackgroundHideWork = 2000;

// The groups for the mode with timed-out members hidden when the style asks for it. A large set
// is filtered in a worker while the previous result stays; only the newest input's answer is
// published. The first result of a new cell is computed at once. Owns its background computation.
class VisibleGroupsCompute final : public sc::Notifier<GroupsState> {
 public:
  GroupsState build(sc::Ref ref) override;

 private:
  std::shared_ptr<LatestCompute<HideTimeoutInput, GroupsState>> check_;
};
inline constexpr sc::NotifierProvider<VisibleGroupsCompute> visibleGroupsComputeProvider{
    "visibleGroupsComputeProvider", sc::autoDispose};

// The groups for the mode with timed-out members hidden when the style asks for it (the
// computation's latest result).
GroupsState visibleGroupsState(sc::Ref ref);
inline constexpr sc::Provider<GroupsState> visibleGroupsStateProvider{"visibleGroupsStateProvider", sc::autoDispose,
                                                                      &visibleGroupsState};
// The members whose name or type holds every search term; empty groups dropped.
GroupsState filterGroupsState(sc::Ref ref, QString text);
inline constexpr sc::ProviderFamily<GroupsState, QString> filterGroupsStateProvider{"filterGroupsStateProvider",
                                                                                    sc::autoDispose, &filterGroupsState};

ProxiesListState proxiesListState(sc::Ref ref);
inline constexpr sc::Provider<ProxiesListState> proxiesListStateProvider{"proxiesListStateProvider", sc::autoDispose,
                                                                         &proxiesListState};
ProxiesTabState proxiesTabState(sc::Ref ref);
inline constexpr sc::Provider<ProxiesTabState> proxiesTabStateProvider{"proxiesTabStateProvider", sc::autoDispose,
                                                                       &proxiesTabState};
// The tab names and the current tab; members changing inside the groups do not count.
ProxiesTabControllerState proxiesTabControllerState(sc::Ref ref);
inline constexpr sc::Provider<ProxiesTabControllerState> proxiesTabControllerStateProvider{
    "proxiesTabControllerStateProvider", sc::autoDispose, &proxiesTabControllerState};
bool currentGroupDelayTesting(sc::Ref ref);
inline constexpr sc::Provider<bool> currentGroupDelayTestingProvider{"currentGroupDelayTestingProvider",
                                                                     sc::autoDispose, &currentGroupDelayTesting};

// The proxy a name finally resolves to through the picks in force, with the operator's test
// URL in place of the groups' when it is set.
SelectedProxyState realSelectedProxyState(sc::Ref ref, QString name);
inline constexpr sc::ProviderFamily<SelectedProxyState, QString> realSelectedProxyStateProvider{
    "realSelectedProxyStateProvider", sc::autoDispose, &realSelectedProxyState};
// The operator's test URL, else the given one when not blank, else the effective one.
QString realTestUrl(sc::Ref ref, std::optional<QString> testUrl);
inline constexpr sc::ProviderFamily<QString, std::optional<QString>> realTestUrlProvider{
    "realTestUrlProvider", sc::autoDispose, &realTestUrl};

// One row's delay lookup: the proxy or group name and the test URL it is shown under.
struct DelayKey {
  static constexpr int ksPositional = 1;
  QString proxyName;
  std::optional<QString> testUrl;
  KS_RECORD(DelayKey, KS_F(proxyName), KS_F(testUrl))
};
std::optional<int64_t> delay(sc::Ref ref, DelayKey key);
inline constexpr sc::ProviderFamily<std::optional<int64_t>, DelayKey> delayProvider{"delayProvider", sc::autoDispose,
                                                                                    &delay};
std::optional<DelayTestPhase> delayTestPhase(sc::Ref ref, DelayKey key);
inline constexpr sc::ProviderFamily<std::optional<DelayTestPhase>, DelayKey> delayTestPhaseProvider{
    "delayTestPhaseProvider", sc::autoDispose, &delayTestPhase};

// What makes the groups be read and sorted again.
struct UpdateGroupsTrigger {
  bool isProxies = false;
  int64_t sortNum = 0;
  ProxiesSortType sortType = ProxiesSortType::none;
  KS_RECORD(UpdateGroupsTrigger, KS_F(isProxies), KS_F(sortNum), KS_F(sortType))
};
UpdateGroupsTrigger needUpdateGroups(sc::Ref ref);
inline constexpr sc::Provider<UpdateGroupsTrigger> needUpdateGroupsProvider{"needUpdateGroupsProvider",
                                                                           sc::autoDispose, &needUpdateGroups};

}  // namespace ks
