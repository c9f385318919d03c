/*
 * Answers questions about the capture settings and builds the menu that edits them. Each menu
 * action passes a small change function to updateMitm, which applies it to the settings current at
 * that moment and stores the whole configuration back through the notifier.
 */
#include "verdane/views/connection/http_capture.h"

#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"

#include <algorithm>

namespace ks::views {

bool httpCapturing(const PatchClashConfig& config) { return config.mitm.enable && config.mitm.capture; }

bool httpCaptureHasNoHost(const Mitm& mitm, bool anyModuleEnabled) {
  if (anyModuleEnabled) return false;
  // An empty list passes as well, so no entries means no host. A list of "-a" alone gives true;
  // "-a" with "b" gives false.
  return std::all_of(mitm.hostname.cbegin(), mitm.hostname.cend(),
                     [](const QString& h) { return h.startsWith(QLatin1Char('-')); });
}

// Adding the limit in force guarantees the menu an entry to check: 1500 yields 500, 1000, 1500,
// 2000 and so on, while 2000 leaves the list as it is.
QList<int64_t> httpCaptureLimitChoices(int64_t inForce) {
  QList<int64_t> choices{500, 1000, 2000, 5000, 10000, 20000};
  if (!choices.contains(inForce)) {
    choices.append(inForce);
    std::sort(choices.begin(), choices.end());
  }
  return choices;
}

void updateMitm(sc::Container& container, const std::function<Mitm(Mitm)>& change) {
  auto settings = container.notifier(patchClashConfigProvider);
  // Read at the time of the call, not when the menu was built, so settings changed while the menu
  // was open are kept.
  PatchClashConfig next = settings->state();
  next.mitm = change(next.mitm);
  settings->setValue(std::move(next));
}

std::vector<tessel::PopupMenuItemPtr> httpCaptureMenuItems(sc::Container& container, const AppLocalizations& l,
                                                           const Mitm& mitm) {
  // The tap handlers keep this pointer, so the container must outlive the menu items. The check
  // marks, by contrast, are fixed from `mitm` at build time.
  sc::Container* c = &container;
  auto on = std::make_shared<tessel::PopupMenuItem>();
  on->label = l.turnOn();
  on->detail = l.httpCaptureMemoryOnly();
  on->section = tessel::PopupMenuSection{l.httpCapture()};
  on->checked = mitm.capture;
  on->onTap = [c] { updateMitm(*c, [](Mitm m) { m.capture = true; return m; }); };
  auto off = std::make_shared<tessel::PopupMenuItem>();
  off->label = l.turnOff();
  off->checked = !mitm.capture;
  off->onTap = [c] { updateMitm(*c, [](Mitm m) { m.capture = false; return m; }); };
  auto limit = std::make_shared<tessel::PopupMenuItem>();
  limit->label = l.httpCaptureLimit();
  const int64_t inForce = mitm.captureLimit();
  limit->detail = QString::number(inForce);
  for (int64_t n : httpCaptureLimitChoices(inForce)) {
    auto choice = std::make_shared<tessel::PopupMenuItem>();
    choice->label = QString::number(n);
    choice->checked = n == inForce;
    choice->onTap = [c, n] { updateMitm(*c, [n](Mitm m) { m.captureEntries = n; return m; }); };
    limit->children.push_back(std::move(choice));
  }
  return {on, off, limit};
}

}  // namespace ks::views
