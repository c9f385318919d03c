#pragma once
// The proxies page: the frame around the tab view or the list view (by the proxies style
// setting) with the title, the delay-test, renew and scroll-to-selected buttons, the search and
// the options menu whose choices are written into the proxies style settings at once.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "verdane/models/app/app_settings.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace sc {
class Container;
}

namespace ks::views {

// Opened on `group` (made the current group first) when one is named. While it is open the
// proxies search starts empty; the previous query comes back when it closes.
class ProxiesView : public tk::StatefulView {
 public:
  explicit ProxiesView(std::optional<QString> group = std::nullopt) : group(std::move(group)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<QString> group;
};

// The options menu for the current style: presentation, sort, layout, card size, icon style (list
// only) and the hide-timed-out toggle in a section of its own; each choice writes a copy of
// `style` with one field changed through the proxies style setting.
std::vector<tessel::PopupMenuItemPtr> proxiesOptionsMenu(sc::Container& container, const ProxiesStyleProps& style);

}  // namespace ks::views
