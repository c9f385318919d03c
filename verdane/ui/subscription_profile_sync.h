#pragma once
// The subscription loader's neighbours in the app: the account clients, the remote configuration,
// the profiles state and the setup, core and proxies actions of the container.
#include "verdane/ui/subscription_loader.h"
#include <memory>

namespace ks {
class AccountServices;
}
namespace ks::panel {
class ConfigService;
}

namespace ks::ui {

// Borrows all three; they must outlive the answer. `remoteConfig` may be null (no remote
// configuration: the panel base as configured, no PPanel alternates).
std::unique_ptr<SubscriptionProfileSync> makePanelSubscriptionSync(sc::Container& container, AccountServices& account,
                                                                   panel::ConfigService* remoteConfig);

}  // namespace ks::ui
