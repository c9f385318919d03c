#pragma once
// The system-proxy guard rows of the network settings: the switch, and the interval in seconds
// that shows only while the guard is on. Both read and write the network settings at once.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <optional>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

class ProxyGuardItem : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

class ProxyGuardIntervalItem : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The interval check: a whole number of seconds from 5 to 600 after trimming.
std::optional<QString> validateGuardInterval(const AppLocalizations& texts, const QString& text);

}  // namespace ks::views
