#pragma once
// What the account, shop and ticket pages share of the account panel: its services as a page reaches
// them from its build context, and handing a failure that ended the session to the app.
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/providers/account_services.h"
#include <exception>

namespace ks::pages {

// The app's account services; none outside the app (no container, or no panel in it).
inline AccountServices* accountServicesOf(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  if (!c) return nullptr;
  try {
    return dynamic_cast<AccountServices*>(c->read(accountPanelProvider));
  } catch (...) {
    return nullptr;
  }
}

// True when `failure` ended the session: the api has shown the sign-in, and the page shows
// nothing of it. `Api` is a page's panel interface (isSessionInvalid, sessionEnded).
template <class Api>
bool handOverEndedSession(Api* api, const std::exception_ptr& failure) {
  if (!api || !api->isSessionInvalid(failure)) return false;
  api->sessionEnded(failure);
  return true;
}

}  // namespace ks::pages
