/*
 * Collects what the tray shows into one value, watching only the needed fields of the large
 * settings, so that an unrelated setting does not recompute it. The groups arrive without picks,
 * which come beside them in the selected map.
 */
#include "verdane/providers/view_tray.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"

namespace ks {

OrderedMap<HotAction, HotKeyAction> trayHotKeysOf(const QList<HotKeyAction>& bindings,
                                                  const OrderedMap<HotAction, QString>& failures) {
  OrderedMap<HotAction, HotKeyAction> out;
  // A later binding that cannot be bound is passed over and leaves an earlier one in place.
  // Failures are kept by action, so one failure drops each binding of that action.
  for (const auto& b : bindings)
    if (b.isBindable() && !failures.contains(b.action)) out.insert(b.action, b);
  return out;
}

namespace {
struct TrayPatch {
  int64_t port = 0;
  Mode mode = Mode::rule;
  bool tun = false;
  KS_RECORD(TrayPatch, KS_F(port), KS_F(mode), KS_F(tun))
};
struct TrayApp {
  bool autoLaunch = false;
  bool monochrome = false;
  bool title = false;
  KS_RECORD(TrayApp, KS_F(autoLaunch), KS_F(monochrome), KS_F(title))
};
}  // namespace

TrayState trayState(sc::Ref ref) {
  TrayState s;
  s.isStart = ref.watch(isStartProvider);
  s.systemProxy = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& n) { return n.systemProxy; }));
  const TrayPatch patch = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) {
    // Filled by position, so the order must follow the fields of TrayPatch.
    return TrayPatch{p.mixedPort, p.mode, p.tun.enable};
  }));
  s.port = patch.port;
  s.mode = patch.mode;
  s.tunEnable = patch.tun;
  const TrayApp app = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& a) {
    // Three booleans by position: swapping two would still compile and mix up the settings.
    return TrayApp{a.autoLaunch, a.monochromeTrayIcon, a.showTrayTitle};
  }));
  s.autoLaunch = app.autoLaunch;
  s.monochromeTrayIcon = app.monochrome;
  s.showTrayTitle = app.title;
  s.groups = ref.watch(currentGroupsStateProvider).value;
  s.selectedMap = ref.watch(selectedMapProvider);
  s.safeMode = ref.watch(safeModeProvider);
  // Paused only means something while the proxy runs.
  s.suspended = ref.watch(suspendProvider) && s.isStart;
  s.hotKeys = trayHotKeysOf(ref.watch(hotKeyActionsProvider), ref.watch(hotKeyFailuresProvider));
  return s;
}

}  // namespace ks
