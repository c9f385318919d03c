#pragma once
// The HTTP-capture settings as the requests page reads and changes them: whether capture is on,
// whether any host is set up for interception, and the capture menu (on, off, record limit).
// Stateless; changes go through the patch settings' notifier.
#include "platform/state/container.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/models/config/patch_config.h"

#include <functional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// MITM is on and records exchanges.
bool httpCapturing(const PatchClashConfig& config);
// No MITM module is enabled and every host entry excludes ("-host"), so nothing is intercepted.
bool httpCaptureHasNoHost(const Mitm& mitm, bool anyModuleEnabled);
// The record limits offered: 500 … 20000, with the limit in force added in order when missing.
QList<int64_t> httpCaptureLimitChoices(int64_t inForce);
// "Turn on" (opening the "HTTP capture" section), "Turn off" and the "Maximum records" submenu.
std::vector<tessel::PopupMenuItemPtr> httpCaptureMenuItems(sc::Container& container, const AppLocalizations& l,
                                                           const Mitm& mitm);
// Replaces the MITM settings by `change` of the current ones; every other setting stays.
void updateMitm(sc::Container& container, const std::function<Mitm(Mitm)>& change);

}  // namespace ks::views
