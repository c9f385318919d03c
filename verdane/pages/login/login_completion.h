#pragma once
// What every successful panel sign-in runs once the client holds the new token: the previous
// account's subscription profile cleared, the new account's data fetched in the background, the
// notices and the dashboard's once-per-session checks reset, the tray updated, the login signal
// raised (the home shell's subscription loader answers it) and "/home" shown.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>
#include <qcoro/qcorotask.h>

namespace ks::pages {

enum class PanelLoginNavigation {
  replace,     // the calling page's route becomes "/home"
  resetStack,  // "/home" with every route below it removed
};

// `page` is the calling page's context (its navigator), `mounted` tells whether it is still
// shown. Failures other than the clean-up's propagate to the caller.
QCoro::Task<> completePanelLogin(tk::BuildContext* page, std::function<bool()> mounted, sc::Container& container,
                                 PanelLoginNavigation mode = PanelLoginNavigation::replace);

// The previous account's subscription: the proxy switched off and profile 999999 deleted; every
// failure is logged and swallowed.
QCoro::Task<> clearSubscriptionProfile(sc::Container& container);

// The user information (at most 12 s), then the currency symbol; failures are only logged.
QCoro::Task<> prefetchLoginPanelData(sc::Container* container);

// Replaces the page's route by the named root route without a transition when `instant`.
void replaceWithNamedRoute(tk::BuildContext& page, const QString& name, bool instant);

}  // namespace ks::pages
