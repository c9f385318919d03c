#pragma once
// What the app knows while it runs and never stores: start-up and core status, the window and
// view facts, the core's providers and groups, list searches and selections, the delay results
// and pending delay tests, and the keys of the updates that run.
#include "platform/state/container.h"
#include "verdane/core/models/core_state_records.h"
#include "verdane/common/panel/update_download.h"
#include "verdane/core/models/selection_records.h"
#include "verdane/l10n/app_locale.h"
#include "verdane/models/app/app_state.h"
#include "verdane/models/app/dav_hotkey.h"
#include "verdane/models/app/ip_info.h"
#include "verdane/models/app/vpn_options.h"
#include "verdane/providers/core_state.h"
#include <QHash>

namespace ks {

using HotKeyFailureMap = OrderedMap<HotAction, QString>;

// A notifier over a plain state that starts from a fixed value.
template <class T>
class HeldValue : public sc::Notifier<T> {
 public:
  explicit HeldValue(T start = T{}) : start_(std::move(start)) {}
  T build(sc::Ref) override { return start_; }

 private:
  T start_;
};

#define KS_HELD(Name, Type, ...)                             \
  class Name final : public HeldValue<Type> {                \
   public:                                                   \
    Name() : HeldValue<Type>(__VA_ARGS__) {}                 \
  };

KS_HELD(Init, bool, false)
KS_HELD(CoreCapabilitiesState, CoreCapabilities, CoreCapabilities{})
KS_HELD(RunningVpnOptions, std::optional<VpnOptions>, std::nullopt)
KS_HELD(AuthorizedTunEnable, TunAuthorizationState, TunAuthorizationState::none)
KS_HELD(RunTime, std::optional<int64_t>, std::nullopt)
KS_HELD(Version, int64_t, 0)
KS_HELD(ScreensSeen, bool, true)
class CurrentPageLabel final : public HeldValue<PageLabel> {
 public:
  CurrentPageLabel() : HeldValue<PageLabel>(PageLabel::dashboard) {}
  // Shows the profiles page.
  void toProfiles() { setValue(PageLabel::profiles); }
};
KS_HELD(ViewSizeState, ViewSize, ViewSize{})
KS_HELD(SideWidth, double, 0.0)
KS_HELD(WindowBlur, std::optional<double>, std::nullopt)
KS_HELD(SystemBrightness, Brightness, Brightness::dark)
KS_HELD(LoadedLocale, std::optional<AppLocale>, std::nullopt)
KS_HELD(LocalIp, std::optional<QString>, std::nullopt)
KS_HELD(CurrentSSID, std::optional<QString>, std::nullopt)
KS_HELD(HotKeyFailures, HotKeyFailureMap, HotKeyFailureMap{})
KS_HELD(Groups, QList<Group>, QList<Group>{})
KS_HELD(Query, QString, QString())
KS_HELD(Items, OrderedSet<QString>, OrderedSet<QString>{})
#undef KS_HELD

// Why the core stopped; cleared whenever the status leaves disconnected.
class CoreStopReason final : public sc::Notifier<std::optional<QString>> {
 public:
  std::optional<QString> build(sc::Ref ref) override;
};

// Visible while the window is shown and its screens are seen.
class AppVisible final : public sc::Notifier<bool> {
 public:
  bool build(sc::Ref ref) override;
  bool shown() const { return shown_; }
  void setShown(bool shown);

 private:
  bool shown_ = true;
};

class DesktopWindowFocused final : public sc::Notifier<bool> {
 public:
  bool build(sc::Ref) override { return true; }
  void setFocused(bool focused) {
    if (focused != state()) setValue(focused);
  }
};

// The core's proxy and rule providers.
class Providers final : public sc::Notifier<QList<core::ExternalProvider>> {
 public:
  QList<core::ExternalProvider> build(sc::Ref) override { return {}; }
  // Replaces the list by the core's answer; a failure reaches the caller.
  QCoro::Task<void> syncProviders();
  // Replaces the entry of that name; nothing for an unknown name or none.
  void setProvider(const std::optional<core::ExternalProvider>& provider);
};

inline constexpr sc::NotifierProvider<Init> initProvider{"initProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<CoreStopReason> coreStopReasonProvider{"coreStopReasonProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<CoreCapabilitiesState> coreCapabilitiesStateProvider{
    "coreCapabilitiesStateProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider{"runningVpnOptionsProvider",
                                                                                   sc::keepAlive};
inline constexpr sc::NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider{"authorizedTunEnableProvider",
                                                                                       sc::keepAlive};
inline constexpr sc::NotifierProvider<RunTime> runTimeProvider{"runTimeProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<Version> versionProvider{"versionProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<ScreensSeen> screensSeenProvider{"screensSeenProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<AppVisible> appVisibleProvider{"appVisibleProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<DesktopWindowFocused> desktopWindowFocusedProvider{
    "desktopWindowFocusedProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<CurrentPageLabel> currentPageLabelProvider{"currentPageLabelProvider",
                                                                                 sc::keepAlive};
inline constexpr sc::NotifierProvider<ViewSizeState> viewSizeProvider{"viewSizeProvider", sc::keepAlive};
double viewWidth(sc::Ref ref);
inline constexpr sc::Provider<double> viewWidthProvider{"viewWidthProvider", sc::keepAlive, &viewWidth};
// Up to 600 mobile, up to 840 laptop, above (or not a number) desktop.
ViewMode viewModeOf(double width);
ViewMode viewMode(sc::Ref ref);
inline constexpr sc::Provider<ViewMode> viewModeProvider{"viewModeProvider", sc::keepAlive, &viewMode};
bool isMobileView(sc::Ref ref);
inline constexpr sc::Provider<bool> isMobileViewProvider{"isMobileViewProvider", sc::keepAlive, &isMobileView};
inline constexpr sc::NotifierProvider<SideWidth> sideWidthProvider{"sideWidthProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<WindowBlur> windowBlurProvider{"windowBlurProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<SystemBrightness> systemBrightnessProvider{"systemBrightnessProvider",
                                                                                 sc::keepAlive};
inline constexpr sc::NotifierProvider<LoadedLocale> loadedLocaleProvider{"loadedLocaleProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<LocalIp> localIpProvider{"localIpProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<CurrentSSID> currentSSIDProvider{"currentSSIDProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<HotKeyFailures> hotKeyFailuresProvider{"hotKeyFailuresProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<Providers> providersProvider{"providersProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<Groups> groupsProvider{"groupsProvider", sc::keepAlive};
inline constexpr sc::NotifierFamily<Query, QueryTag> queryProvider{"queryProvider", sc::autoDispose};
inline constexpr sc::NotifierFamily<Items, QString> itemsProvider{"itemsProvider", sc::autoDispose};

// ---- delays ----

// Delay results per test URL and proxy, stored as measured (none: failed or timed out); a
// replaced map always tells its watchers. The results are large and arrive in bursts, so each
// flush writes one owned map in place and publishes a new view of it: a state kept from before
// shows the newer results too.
class DelayDataSource final : public sc::Notifier<DelayMap> {
 public:
  DelayMap build(sc::Ref) override { return {}; }
  // Stores each result; publishes only when one differed from what was stored. A state set from
  // outside is copied once here and never written.
  void setDelays(const QList<core::Delay>& delays);

 private:
  std::optional<DelayMap> owned_;
};

// The delays as they are now, sharing no storage with the live results: what goes to another
// thread, or must stay as it was while later flushes arrive.
DelayMap delaysSnapshot(const DelayMap& delays);

// "url\0name": the key of one pending delay test.
QString delayTestKey(const QString& testUrl, const QString& proxyName);

// The phase of every pending test, counted by the jobs that hold it.
class PendingDelayTests final : public sc::Notifier<QHash<QString, DelayTestPhase>> {
 public:
  QHash<QString, DelayTestPhase> build(sc::Ref) override { return {}; }
  void apply(const QStringList& acquired = {}, const QStringList& started = {}, const QStringList& finished = {},
             const QStringList& released = {});
  void clear();

 private:
  QHash<QString, int> acquired_;
  QHash<QString, int> started_;
  QHash<QString, DelayTestPhase> published_;
};

class DelayTestingGroups final : public sc::Notifier<OrderedSet<QString>> {
 public:
  OrderedSet<QString> build(sc::Ref) override { return {}; }
  bool start(const QString& group);
  void stop(const QString& group);
};

class SortNum final : public sc::Notifier<int64_t> {
 public:
  int64_t build(sc::Ref) override { return 0; }
  // Adds one; answers the value before.
  int64_t add();
};

inline constexpr sc::NotifierProvider<DelayDataSource> delayDataSourceProvider{"delayDataSourceProvider",
                                                                               sc::keepAlive};
inline constexpr sc::NotifierProvider<PendingDelayTests> pendingDelayTestsProvider{"pendingDelayTestsProvider",
                                                                                   sc::keepAlive};
inline constexpr sc::NotifierProvider<DelayTestingGroups> delayTestingGroupsProvider{"delayTestingGroupsProvider",
                                                                                     sc::keepAlive};
inline constexpr sc::NotifierProvider<SortNum> sortNumProvider{"sortNumProvider", sc::keepAlive};

// ---- updating keys ----

// Keys of the items being updated; a key stays while one of its updates runs. Keys of updates
// that run in the core go when the core stops being connected.
class UpdatingKeys final : public sc::Notifier<OrderedSet<QString>> {
 public:
  OrderedSet<QString> build(sc::Ref ref) override;
  int64_t start(const QString& key, UpdatingScope scope = UpdatingScope::local);
  void stop(const QString& key, int64_t token);
  void stopKeys(const QStringList& keys);
  const QHash<QString, UpdatingScope>& scopes() const { return scopes_; }

 private:
  void discard(const QStringList& keys);
  int64_t counter_ = 0;
  QHash<QString, QSet<int64_t>> tokens_;
  QHash<QString, UpdatingScope> scopes_;
};
inline constexpr sc::NotifierProvider<UpdatingKeys> updatingKeysProvider{"updatingKeysProvider", sc::keepAlive};

// The app update's download; none while nothing is downloaded.
class UpdateDownloadState final : public HeldValue<std::optional<panel::UpdateDownload>> {};
inline constexpr sc::NotifierProvider<UpdateDownloadState> updateDownloadStateProvider{"updateDownloadStateProvider",
                                                                                       sc::keepAlive};
bool isUpdating(sc::Ref ref, QString key);
inline constexpr sc::ProviderFamily<bool, QString> isUpdatingProvider{"isUpdatingProvider", sc::autoDispose,
                                                                      &isUpdating};

// The start values of this state from the start-up AppState, in seeding order.
std::vector<sc::Override> buildAppStateOverrides(const AppState& state);

}  // namespace ks
