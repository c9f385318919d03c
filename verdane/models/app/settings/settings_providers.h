#pragma once
// The settings record while the app runs: one notifier per group, seeded from the record read
// at start-up, and one derived provider that puts the record back together for saving.
#include "platform/state/container.h"
#include "verdane/models/app/app_config.h"
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ks {

// A settings group; a new state reaches the watchers only when it differs by value, a list (hot
// keys, excluded networks) by its items, not by being a new list.
template <class T>
class SettingNotifier : public sc::Notifier<T> {
 public:
  bool updateShouldNotify(const T& previous, const T& next) const override { return !valueEquals(previous, next); }
};

class AppSetting final : public SettingNotifier<AppSettingProps> {
 public:
  AppSettingProps build(sc::Ref) override { return {}; }
};
class WindowSetting final : public SettingNotifier<WindowProps> {
 public:
  WindowProps build(sc::Ref) override { return {}; }
};
class VpnSetting final : public SettingNotifier<VpnProps> {
 public:
  VpnProps build(sc::Ref) override { return {}; }
};
class NetworkSetting final : public SettingNotifier<NetworkProps> {
 public:
  NetworkProps build(sc::Ref) override { return {}; }
};
class ThemeSetting final : public SettingNotifier<ThemeProps> {
 public:
  ThemeProps build(sc::Ref) override;  // the default theme without a primary colour
};
class CurrentProfileId final : public SettingNotifier<std::optional<int64_t>> {
 public:
  std::optional<int64_t> build(sc::Ref) override { return std::nullopt; }
};
class DavSetting final : public SettingNotifier<std::optional<DAVProps>> {
 public:
  std::optional<DAVProps> build(sc::Ref) override { return std::nullopt; }
};
class HotKeyActions final : public SettingNotifier<QList<HotKeyAction>> {
 public:
  QList<HotKeyAction> build(sc::Ref) override { return {}; }
};
class ProxiesStyleSetting final : public SettingNotifier<ProxiesStyleProps> {
 public:
  ProxiesStyleProps build(sc::Ref) override { return {}; }
};
// Refuses a mixed port outside 1..65535 and keeps the current one, taking the other fields.
class PatchClashConfigSetting final : public SettingNotifier<PatchClashConfig> {
 public:
  PatchClashConfig build(sc::Ref) override { return {}; }
  void setValue(PatchClashConfig next) override;
};
class ExcludeSSIDs final : public SettingNotifier<QStringList> {
 public:
  QStringList build(sc::Ref) override { return {}; }
};

inline constexpr sc::NotifierProvider<AppSetting> appSettingProvider{"appSettingProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<WindowSetting> windowSettingProvider{"windowSettingProvider", sc::keepAlive};
inline constexpr sc::NotifierProvider<VpnSetting> vpnSettingProvider{"vpnSettingProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<NetworkSetting> networkSettingProvider{"networkSettingProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<ThemeSetting> themeSettingProvider{"themeSettingProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<CurrentProfileId> currentProfileIdProvider{"currentProfileIdProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<DavSetting> davSettingProvider{"davSettingProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<HotKeyActions> hotKeyActionsProvider{"hotKeyActionsProvider", sc::autoDispose};
inline constexpr sc::NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider{"proxiesStyleSettingProvider",
                                                                                       sc::autoDispose};
inline constexpr sc::NotifierProvider<PatchClashConfigSetting> patchClashConfigProvider{"patchClashConfigProvider",
                                                                                        sc::autoDispose};
inline constexpr sc::NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider{"excludeSSIDsProvider", sc::autoDispose};

// Watches the eleven groups and builds the record.
Config buildConfigFromSettings(sc::Ref ref);
inline constexpr sc::Provider<Config> configProvider{"configProvider", sc::autoDispose, &buildConfigFromSettings};

// The eleven overrides that seed the groups from a record, in provider order.
std::vector<sc::Override> buildConfigOverrides(const Config& config);

// The debouncer key of the settings' delayed save.
inline const QString kSavePreferencesKey = QStringLiteral("savePreferences");

// Saves the record 600 ms after the last change (key "savePreferences"), writing only a text
// that differs from the last one written. `write` stores the text and completes with whether it
// was written: a failed write is not counted, so the next save writes that text again. It is the
// settings' one writer while the app runs (the window's saves come through `save` too), so the
// last text written is what the file holds: a change undone before the debounce is still written.
class ConfigSaver {
 public:
  using Writer = std::function<QCoro::Task<bool>(QString text)>;
  ConfigSaver(sc::Container& container, Writer write);
  ~ConfigSaver();
  // Writes the current record now, without the debouncer; true when it is stored.
  QCoro::Task<bool> saveNow();
  // Writes the given record now unless its text is the one last written; true when it is stored.
  QCoro::Task<bool> save(Config config);
  // While set, nothing is saved and a pending save is dropped (clearing the app's data, after
  // which the file no longer holds the last text written).
  void setClearing(bool clearing);
  int writes() const { return writes_; }

 private:
  QCoro::Task<> debouncedSave();
  sc::Container& container_;
  Writer write_;
  sc::Subscription subscription_;
  QString lastText_;  // the text the file holds, when no write is on its way
  int64_t saves_ = 0;  // writes asked for so far
  int64_t clears_ = 0;  // clearings begun so far
  bool clearing_ = false;
  int writes_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ks
