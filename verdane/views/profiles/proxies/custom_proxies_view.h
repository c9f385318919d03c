#pragma once
// The app-wide custom proxies: the page that lists, searches, selects, reorders and deletes them,
// opens the editor of one, adds one, and edits all of them at once as share-link text. Leaving
// after a change re-applies the current profile when it names one of the proxies seen.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/config/custom_proxy.h"

#include <optional>

namespace ks::views {

class CustomProxiesView : public tk::StatefulView {
 public:
  CustomProxiesView() = default;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// One row: the proxy's name ("-" when empty) and type, its issues and a selection check box; a tap
// toggles while selecting and opens otherwise. Watches only its own id's issues.
class CustomProxyRow : public tk::StatelessView {
 public:
  explicit CustomProxyRow(CustomProxy proxy) : proxy(std::move(proxy)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  CustomProxy proxy;
  bool selecting = false, selected = false;
  tk::Fn<void()> onToggle, onEdit;
};

// The editor sheet of `proxy`, or of a new one ("ss", no name) without it.
void openCustomProxyEditor(tk::BuildContext& ctx, std::optional<CustomProxy> proxy);

// The blank proxy the add action starts from.
CustomProxy newCustomProxy();

}  // namespace ks::views
