#pragma once
// The chain-proxy pages: the list of the user's landing proxies (activate one, add, edit, delete)
// and the form that adds or edits one. The list page owns its copy of the document and writes the
// whole of it through `landingProxySourceProvider` after every change.
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/landing_proxy.h"

#include <QString>
#include <functional>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// The port field's problem: empty, or not a whole number from 1 to 65535 once trimmed.
std::optional<QString> landingPortProblem(const AppLocalizations& l, const QString& text);
// The row's subtitle: protocol, address, "Requires auth" and "In use", joined with " · ".
QString landingProxySubtitle(const AppLocalizations& l, const LandingProxy& item, bool active);

// The list page, titled "Chain proxy". `reapply` runs after the active item changed (default: the
// setup's forced, silent apply of the current profile).
class LandingProxyView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  std::function<void(sc::Container&)> reapply;
};

// The add/edit form; its page closes with the new LandingProxy, or with nothing.
class LandingProxyEditPage : public tk::StatefulView {
 public:
  explicit LandingProxyEditPage(std::optional<LandingProxy> item = std::nullopt) : item(std::move(item)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<LandingProxy> item;
  // Draws a new item's id (the list page passes the document's unique-id rule).
  std::function<QString()> newId;
};

}  // namespace ks::views
