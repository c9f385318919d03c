#pragma once
// Why the account panel's data must be fetched again: the kind of the latest signal and a tick
// that grows with every signal, so that two signals of one kind are still two changes.
#include "platform/state/container.h"
#include "verdane/models/app/app_enums.h"

namespace ks {

struct PanelRefresh {
  PanelRefreshKind kind = PanelRefreshKind::login;
  int64_t tick = 0;  // 0: nothing raised yet
  KS_RECORD(PanelRefresh, KS_F(kind), KS_F(tick))
};

// Holds the latest panel refresh signal; starts (login, 0).
class PanelRefreshSignal final : public sc::Notifier<PanelRefresh> {
 public:
  PanelRefresh build(sc::Ref) override { return {}; }
  void notifyStartupSessionReady() { raise(PanelRefreshKind::startup); }
  void notifyLoginSuccess() { raise(PanelRefreshKind::login); }
  void notifyPaymentSuccess() { raise(PanelRefreshKind::payment); }
  void notifyNetworkRestored() { raise(PanelRefreshKind::networkRestored); }
  void notifyManualRefresh() { raise(PanelRefreshKind::manual); }

 private:
  void raise(PanelRefreshKind kind) { setValue(PanelRefresh{kind, state().tick + 1}); }
};
inline constexpr sc::NotifierProvider<PanelRefreshSignal> panelRefreshSignalProvider{"panelRefreshSignalProvider",
                                                                                     sc::keepAlive};

// Raised when a sign-in starts a new session: the dashboard's once-per-session prompts start over.
class DashboardSessionReset final : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 0; }
  void reset() { setValue(state() + 1); }
};
inline constexpr sc::NotifierProvider<DashboardSessionReset> dashboardSessionResetProvider{
    "dashboardSessionResetProvider", sc::keepAlive};

}  // namespace ks
