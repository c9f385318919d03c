/*
 * Declares the enumerations shared across the app and describes each one to KS_ENUM directly below
 * it. That list repeats the members by hand, so adding or renaming a member means editing both
 * places. Some enumerations also carry meaning in their order: viewModeSpacing computes with the
 * number of a ViewMode, and enumAtPosition turns a plain index from native code into a member.
 */
#pragma once
// The app's shared enumerations that no other model file owns.
#include "platform/base/enums.h"
#include <optional>

namespace ks {

// Apart from dns and profile, the member names double as message keys in pageLabelMessageKey, so
// renaming one also changes the key that is looked up.
enum class PageLabel { dashboard, proxies, profiles, tools, logs, requests, resources, dns, plans, profile, more };
KS_ENUM(PageLabel, KS_E(dashboard), KS_E(proxies), KS_E(profiles), KS_E(tools), KS_E(logs), KS_E(requests),
        KS_E(resources), KS_E(dns), KS_E(plans), KS_E(profile), KS_E(more))
// The message key of a page's title.
const char* pageLabelMessageKey(PageLabel p);
// The title text in the current localizations; empty for a value outside the enumeration.
QString pageLabelTitle(PageLabel p);

enum class NavigationItemMode { mobile, desktop, more, moreFull };
KS_ENUM(NavigationItemMode, KS_E(mobile), KS_E(desktop), KS_E(more), KS_E(moreFull))

enum class ViewMode { mobile, laptop, desktop };
// Keep the members from narrow to wide, since viewModeSpacing multiplies the position by 4 and
// adds 8.
KS_ENUM(ViewMode, KS_E(mobile), KS_E(laptop), KS_E(desktop))
// 600 or less: mobile; up to 840: laptop; wider: desktop.
ViewMode viewModeForWidth(double width);
// Spacing between cards before scaling: 8, 12, 16.
double viewModeSpacing(ViewMode m);

// The first member has the value 0, so a value-initialised ConnectionStatus is all. The same holds
// for DnsStatus and HttpRequestStatus below.
enum class ConnectionStatus { all, active, failed };
KS_ENUM(ConnectionStatus, KS_E(all), KS_E(active), KS_E(failed))
enum class DnsStatus { all, failed, cached };
KS_ENUM(DnsStatus, KS_E(all), KS_E(failed), KS_E(cached))
enum class HttpRequestStatus { all, failed, rewritten };
KS_ENUM(HttpRequestStatus, KS_E(all), KS_E(failed), KS_E(rewritten))
enum class DnsField { domain, type, initiator, upstream };
KS_ENUM(DnsField, KS_E(domain), KS_E(type), KS_E(initiator), KS_E(upstream))
enum class HttpField { host, path, method, status, kind, app };
KS_ENUM(HttpField, KS_E(host), KS_E(path), KS_E(method), KS_E(status), KS_E(kind), KS_E(app))

enum class DelayTestPhase { queued, running };
KS_ENUM(DelayTestPhase, KS_E(queued), KS_E(running))
enum class TunAuthorizationState { none, unauthorized, authorized };
KS_ENUM(TunAuthorizationState, KS_E(none), KS_E(unauthorized), KS_E(authorized))
enum class WifiSsidPermission { granted, denied, permanentlyDenied };
// The zero value here is granted, so a variable of this type should be set explicitly and not left
// to value-initialisation.
KS_ENUM(WifiSsidPermission, KS_E(granted), KS_E(denied), KS_E(permanentlyDenied))
enum class UpdatingScope { local, core };
KS_ENUM(UpdatingScope, KS_E(local), KS_E(core))
enum class CoreStatus { connecting, connected, disconnected };
// A value-initialised CoreStatus is connecting, not disconnected.
KS_ENUM(CoreStatus, KS_E(connecting), KS_E(connected), KS_E(disconnected))

enum class RecordTone { neutral, success, warning, error };
KS_ENUM(RecordTone, KS_E(neutral), KS_E(success), KS_E(warning), KS_E(error))
enum class RailMark { step, end, error };
KS_ENUM(RailMark, KS_E(step), KS_E(end), KS_E(error))
enum class TrafficDirection { upload, download };
KS_ENUM(TrafficDirection, KS_E(upload), KS_E(download))
enum class TrafficUnit { B, KB, MB, GB, TB };
// The units run from smallest to largest, so comparing positions compares unit sizes.
KS_ENUM(TrafficUnit, KS_E(B), KS_E(KB), KS_E(MB), KS_E(GB), KS_E(TB))
enum class IpQualityLevel { good, normal, risky };
KS_ENUM(IpQualityLevel, KS_E(good), KS_E(normal), KS_E(risky))

enum class DashboardDensity { mobile, compact, standard };
KS_ENUM(DashboardDensity, KS_E(mobile), KS_E(compact), KS_E(standard))
enum class DashboardFeed { connections, requests, dns };
KS_ENUM(DashboardFeed, KS_E(connections), KS_E(requests), KS_E(dns))
enum class DashboardChipTone { ok, warn, idle };
KS_ENUM(DashboardChipTone, KS_E(ok), KS_E(warn), KS_E(idle))
enum class QueryTag { proxies };
KS_ENUM(QueryTag, KS_E(proxies))
enum class LoadingTag { profiles, proxies, checkUpdate, iconSets, mitm, ruleProviders, scripts, subscription };
KS_ENUM(LoadingTag, KS_E(profiles), KS_E(proxies), KS_E(checkUpdate), KS_E(iconSets), KS_E(mitm), KS_E(ruleProviders),
        KS_E(scripts), KS_E(subscription))
enum class LoadingState { initial, loading, loaded, error };
// Shares its member names with ChatLoadingState below, but the two are separate scoped types and
// do not convert into each other.
KS_ENUM(LoadingState, KS_E(initial), KS_E(loading), KS_E(loaded), KS_E(error))

enum class TakeoverSwitch { systemProxy, tun };
KS_ENUM(TakeoverSwitch, KS_E(systemProxy), KS_E(tun))
// Window events from the native library, by position.
enum class WindowSignal { close, maximize, unmaximize, minimize, restore, geometryChanged, enterFullScreen,
                          // Positions count from 0: close is 0, geometryChanged 5, lifecycleHidden
                          // 10 and screensSeen 14. A member inserted in the middle would shift
                          // every later signal against the numbers the native library sends.
                          leaveFullScreen, shouldTerminate, activate, lifecycleHidden, lifecycleInactive,
                          lifecycleResumed, screensUnseen, screensSeen };
// Keep this list in the same order as the enumeration, because enumAtPosition looks members up by
// index.
KS_ENUM(WindowSignal, KS_E(close), KS_E(maximize), KS_E(unmaximize), KS_E(minimize), KS_E(restore),
        KS_E(geometryChanged), KS_E(enterFullScreen), KS_E(leaveFullScreen), KS_E(shouldTerminate), KS_E(activate),
        KS_E(lifecycleHidden), KS_E(lifecycleInactive), KS_E(lifecycleResumed), KS_E(screensUnseen), KS_E(screensSeen))
// A member by its position, none when out of range (values from the native bridge).
template <DescribedEnum E>
std::optional<E> enumAtPosition(int32_t position) {
  // The range test comes before the indexing, so an unknown number from native code ends as none
  // and not as an invalid member. With the three members of DashboardFeed, position 2 gives dns,
  // while 3 and -1 give none.
  const auto values = enumValues<E>();
  if (position < 0 || size_t(position) >= values.size()) return std::nullopt;
  return values[size_t(position)];
}

// Names such as requests and logs also occur in PageLabel; they do not clash because scoped
// members need their type in front.
enum class FunctionTag { updateConfig, applyProfile, savePreferences, changeProxy, updateDelay, updateGroups,
                         updateLocalIp, networkChange, requests, logs, dnsQueries, loadedProvider, autoLaunch, suspend,
                         coreErrorNotifier, dialerLoopNotifier };
KS_ENUM(FunctionTag, KS_E(updateConfig), KS_E(applyProfile), KS_E(savePreferences), KS_E(changeProxy),
        KS_E(updateDelay), KS_E(updateGroups), KS_E(updateLocalIp), KS_E(networkChange), KS_E(requests), KS_E(logs),
        KS_E(dnsQueries), KS_E(loadedProvider), KS_E(autoLaunch), KS_E(suspend), KS_E(coreErrorNotifier),
        KS_E(dialerLoopNotifier))
enum class AppUpdateDiscoverResult { update, later };
KS_ENUM(AppUpdateDiscoverResult, KS_E(update), KS_E(later))
enum class AuthorizeCode { none, success, error };
// The zero value is none, so a value-initialised code reads as neither success nor error.
KS_ENUM(AuthorizeCode, KS_E(none), KS_E(success), KS_E(error))

enum class InputIssueKind { missingValue, invalidValue, invalidUrl, keyTooLong, valueTooLong };
KS_ENUM(InputIssueKind, KS_E(missingValue), KS_E(invalidValue), KS_E(invalidUrl), KS_E(keyTooLong), KS_E(valueTooLong))
enum class CustomImportIssue { entry, ruleType, unreadable };
KS_ENUM(CustomImportIssue, KS_E(entry), KS_E(ruleType), KS_E(unreadable))

enum class RulePreset { blockQuic, blockStun, blockDot, blockLoopback, lanDirect, systemServicesDirect, bittorrentDirect };
// A new preset also needs a case in rulePresetRules; without one the function falls through to an
// empty list and the preset adds no rules.
KS_ENUM(RulePreset, KS_E(blockQuic), KS_E(blockStun), KS_E(blockDot), KS_E(blockLoopback), KS_E(lanDirect),
        KS_E(systemServicesDirect), KS_E(bittorrentDirect))
// The rule lines a preset adds, in order.
QStringList rulePresetRules(RulePreset p);

enum class PanelRefreshKind { login, payment, startup, networkRestored, manual };
KS_ENUM(PanelRefreshKind, KS_E(login), KS_E(payment), KS_E(startup), KS_E(networkRestored), KS_E(manual))
enum class PanelLoginNavigation { replace, resetStack };
KS_ENUM(PanelLoginNavigation, KS_E(replace), KS_E(resetStack))
enum class ChatLoadingState { initial, loading, loaded, error };
KS_ENUM(ChatLoadingState, KS_E(initial), KS_E(loading), KS_E(loaded), KS_E(error))

}  // namespace ks
